#pragma once

#include "update/UpdateTarget.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The bytes of one firmware transfer: the begin command and the blocks that follow it, one block
// per acknowledgement of the device, with the running byte count behind the byte counter and the
// progress bar. The controller owns the conversation; this only says what to send next.
//
// Every block or group carries a sequence byte: the low seven bits of the counter n, top bit set.
//  - Device software: three 5-byte name blocks (n = 1, 2, 3) with the 12-byte name field, then
//    320-byte data blocks of 64 groups, each group its own n and 4 image bytes.
//  - LAN driver: 257-byte blocks, n then 256 image bytes; the first block has n = 1.
//  - KCU/KCM firmware: 1437-byte blocks, 23, n, then 1435 image bytes; n is advanced before each
//    block, so the first block has n = 2.
// Image positions past the end are sent as 0xFF.
class FirmwareBlocks {
public:
    // The name field's first two bytes, sent ahead of the file name's first ten characters in the
    // first name block. The name proper starts at the third byte and nothing about the image
    // gives these two a meaning; they are a fixed zero so that what the device receives depends
    // on the file name alone and is the same on every run.
    static constexpr quint8 QvnNameFieldPrefix[2] = {0x00, 0x00};
    static constexpr int QvnNameFieldLength = 12;
    static constexpr int QvnNameBlocks = 3;
    static constexpr int QvnGroupsPerBlock = 64;
    static constexpr quint8 Filler = 0xFF;

    // `fileName` (without folder) is used by the device software's name blocks only. The image's
    // size S is taken modulo 2^32, as the begin command carries it.
    FirmwareBlocks(UpdateTarget target, QByteArray image, const QString& fileName);

    UpdateTarget target() const { return target_; }

    // The begin command of the target, carrying S.
    QByteArray beginCommand() const;

    // Whether the transfer is complete (B >= S): the acknowledgement that finds this true ends it
    // with success. True from the start for an empty image.
    bool atEnd() const;

    // Whether building the next block puts "Bytes sent:" back into the counter's label (it reads
    // "Clearing memory:" since the erase): from the first KCU/KCM block, the second LAN driver
    // block and the second device software data block on.
    bool nextBlockRestoresSendLabel() const;

    // The next block to send, and the state advanced past it. Empty once `atEnd()`.
    QByteArray nextBlock();

    // B: image bytes sent so far, counting whole blocks, so it ends at S rounded up to a whole
    // block. The byte counter shows it on every acknowledgement.
    qint64 bytesSent() const { return bytesSent_; }
    // S.
    qint64 totalBytes() const { return totalBytes_; }
    // The progress bar on an acknowledgement: 100 * B / S, truncated, at most 100; 0 for an empty
    // image, where no progress is computed.
    int progress() const { return progressPercent(bytesSent_, totalBytes_); }

    qint64 blocksSent() const { return blocksSent_; }
    qint64 totalBlocks() const { return blockCount(target_, totalBytes_); }
    // n as the next block will start from (before the KCU/KCM advance).
    qint64 sequenceCounter() const { return counter_; }

    // --- The builders, pure functions of the target, the image and the counter ---------------
    static quint8 sequenceByte(qint64 n);
    static QByteArray beginCommand(UpdateTarget target, quint32 size);
    // Prefix, then the first ten characters of the name in the single-byte code page (Latin-1;
    // characters outside it become '?'); a shorter name is padded with zero bytes.
    static QByteArray qvnNameField(const QString& fileName);
    // Name block n (1..3): sequence byte, then bytes 4n-3 .. 4n of the name field.
    static QByteArray qvnNameBlock(const QByteArray& nameField, int n);
    // 64 groups from image offset `offset`, the first group numbered `firstN`.
    static QByteArray qvnDataBlock(const QByteArray& image, qint64 offset, qint64 firstN);
    static QByteArray lanDataBlock(const QByteArray& image, qint64 offset, qint64 n);
    static QByteArray kcuDataBlock(const QByteArray& image, qint64 offset, qint64 n);

    // Blocks a transfer of `size` image bytes sends after the begin command.
    static qint64 blockCount(UpdateTarget target, qint64 size);
    static int progressPercent(qint64 sent, qint64 total);

private:
    UpdateTarget target_;
    QByteArray image_;
    QByteArray nameField_;
    qint64 totalBytes_ = 0;
    qint64 bytesSent_ = 0;
    qint64 blocksSent_ = 0;
    qint64 counter_ = 1;
};
