#pragma once

// The device's wire vocabulary: command bytes, reply codes, message sizes and the little-endian
// helpers. The link, the features, the simulator and the tests all take them from here, so the
// two sides of the conversation cannot drift apart.
//
// How a feature plugs in: a new command byte or reply code goes into the namespace below with
// the size of its message; the feature's operation sends it, registers its reply handler under
// the same constant (see ReplyRouting.h) and the simulator answers it under the same constant.
// Pure header: no Qt object, no I/O, nothing to link.

#include <QByteArray>
#include <QtGlobal>

namespace Wire {

// --- Framing -----------------------------------------------------------------------------------
// Every frame from the device: a length word that counts itself, then the payload.
constexpr int LengthWordSize = 4;
constexpr int WordSize = 4;
constexpr int MinPayload = 4;
constexpr int MaxPayload = 8200;

// --- Commands (first byte of what we send) ---------------------------------------------------------
namespace Command {
constexpr quint8 Status = 85;                // which program runs
constexpr quint8 Identity = 18;              // LAN driver version, device number, software version
constexpr quint8 Scan = 8;                   // display copy of a rectangle
constexpr int ScanLength = 10;               // code, X, Y, W, H as 16-bit words, a closing 0
constexpr quint8 BeginQvnSoftware = 12;      // firmware begin commands, one per target
constexpr quint8 BeginLanDriver = 9;
constexpr quint8 BeginKcuFirmware = 23;
constexpr int ShortBeginLength = 5;          // code and the image size
constexpr int KcuBeginLength = 9;            // code, four routing bytes, the image size
constexpr quint8 KcuRouting[4] = {13, 179, 1, 9};
constexpr quint8 KcuBlock = 0x17;            // first byte of every KCU/KCM data block
constexpr char ColumnAcknowledge = 0;        // one per scan column received
constexpr quint8 SlotRead = 16;              // the byte alone: the next slot's record, please
constexpr quint8 SlotWrite = 17;             // write and clear: code, slot, 0, 0, 256 record bytes
constexpr int SlotWriteLength = 260;
}  // namespace Command

// --- Replies in the common table (code = bits 0-7 of the first word) -----------------------------
namespace Reply {
constexpr qint32 Acknowledge = 0;           // acknowledged / step done
constexpr qint32 NoEffect = 2;              // passes without touching the reply state
constexpr qint32 SlotRecord = 16;           // a memory-slot record: the rest of the frame
constexpr qint32 Identity = 18;             // two words
constexpr qint32 DeviceSoftware = 85;       // device software runs; "still erasing" during an update
constexpr qint32 FactoryImage = 90;         // factory image runs; go-ahead for the erase
constexpr qint32 Skipped = 192;             // two words, skipped
constexpr qint32 StillErasing = DeviceSoftware;
constexpr qint32 GoAhead = FactoryImage;
// Negative acknowledgements the device sends and the program sets itself.
constexpr qint32 NotLoaded = 4;             // also: the erase wait ran out
constexpr qint32 NoReply = 5;               // set by the reply timer and a failed send
constexpr qint32 DataFailure = 6;           // also: a malformed scan column
constexpr int IdentitySize = 8;
constexpr int SkippedSize = 8;
constexpr int SlotRecordSize = 264;         // code word, slot number, 256 record bytes
}  // namespace Reply

// --- Replies in the recorder table (code = bits 0-15 of the first word) ---------------------------
namespace Recorder {
constexpr quint32 Grip = 0x0002;             // bits 16-31: the grip step of the live page
constexpr quint32 ListRow = 0x010D;          // one entry of the device's file list
constexpr quint32 FileHeader = 0x020D;       // header of a file being downloaded
constexpr quint32 DataBlock = 0x030D;        // one data block of that file
constexpr int GripSize = 4;
constexpr int ListRowSize = 32;
constexpr int FileHeaderSize = 8;
constexpr int DataBlockSize = 4100;
constexpr int DataBlockBytes = 4096;
}  // namespace Recorder

// --- Values of the reply state that are not device codes ------------------------------------------
constexpr qint32 NothingYet = -1;            // set before a wait: nothing received yet

// --- Little-endian helpers ------------------------------------------------------------------------
constexpr quint32 wordAt(const quint8* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint32 wordAt(const QByteArray& bytes, qsizetype offset)
{
    return wordAt(reinterpret_cast<const quint8*>(bytes.constData()) + offset);
}

constexpr quint16 halfAt(const quint8* p)
{
    return quint16(p[0] | p[1] << 8);
}

inline quint16 halfAt(const QByteArray& bytes, qsizetype offset)
{
    return halfAt(reinterpret_cast<const quint8*>(bytes.constData()) + offset);
}

inline void appendWord(QByteArray& bytes, quint32 word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((word >> shift) & 0xFF));
}

inline void appendHalf(QByteArray& bytes, quint16 half)
{
    bytes.append(static_cast<char>(half & 0xFF));
    bytes.append(static_cast<char>(half >> 8));
}

inline QByteArray wordBytes(quint32 word)
{
    QByteArray bytes;
    bytes.reserve(WordSize);
    appendWord(bytes, word);
    return bytes;
}

}  // namespace Wire
