#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <optional>

// Reads a file for the upload one chunk at a time, so that a file of any size costs no more
// memory than a chunk. The length is fixed when the file is opened: it is what the start command
// announces, and a file that no longer holds that many bytes while it is read is an error, never
// a chunk of filler presented as file data.
class UploadChunkReader {
public:
    // The start command carries the length as a 32-bit number: 4 GiB less one byte at most.
    static constexpr qint64 MaxLength = 0xFFFFFFFFLL;

    explicit UploadChunkReader(const QString& path);

    // Opens the file (unbuffered: one chunk is read at a time anyway) and takes its length; false with errorString() when it cannot be read or
    // is longer than MaxLength.
    bool open();
    quint32 length() const { return length_; }
    // The offset of the next chunk.
    quint32 offset() const { return static_cast<quint32>(offset_); }
    bool atEnd() const { return offset_ >= length_; }

    // The 260-byte chunk at offset(), the offset then advanced by 256; nothing at the end or when
    // the read fails (errorString() says why).
    std::optional<QByteArray> nextChunk();

    // After the last chunk: the file still is what was sent, its size and modification time
    // as at the start and its bytes those that went out (read once more, a piece at a time);
    // false with errorString() for a file that changed meanwhile.
    bool unchangedSinceOpen();

    QString errorString() const { return error_; }

private:
    QFile file_;
    QDateTime modified_;
    QCryptographicHash sent_{QCryptographicHash::Sha256};
    quint32 length_ = 0;
    qint64 offset_ = 0;
    QString error_;
};
