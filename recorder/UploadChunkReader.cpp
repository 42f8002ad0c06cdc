/*
 * Feeds a file to the upload in chunks and keeps a SHA-256 of the bytes handed out. The order is
 * open(), nextChunk() until atEnd(), then unchangedSinceOpen(), which compares that hash with a
 * second reading of the file. The length taken in open() governs both the loop and the final
 * check.
 */
#include "recorder/UploadChunkReader.h"

#include "recorder/UploadChunks.h"

#include <QFileInfo>

#include <algorithm>

UploadChunkReader::UploadChunkReader(const QString& path)
    : file_(path)
{
}

bool UploadChunkReader::open()
{
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error_ = file_.fileName() + QLatin1String(": ") + file_.errorString();
        return false;
    }
    const qint64 size = file_.size();
    if (size > MaxLength) {
        error_ = file_.fileName()
                 + QStringLiteral(": the file holds %1 bytes; an upload carries at most %2 bytes (4 GiB less one)!")
                       .arg(size)
                       .arg(MaxLength);
        file_.close();
        return false;
    }
    length_ = static_cast<quint32>(size);
    offset_ = 0;
    modified_ = file_.fileTime(QFileDevice::FileModificationTime);
    sent_.reset();
    return true;
}

std::optional<QByteArray> UploadChunkReader::nextChunk()
{
    if (!file_.isOpen() || atEnd())
        return std::nullopt;
    const qint64 wanted = std::min<qint64>(UploadChunkData, qint64(length_) - offset_);
    char buffer[UploadChunkData];
    qint64 got = 0;
    // An unbuffered read may return fewer bytes than asked for, so reading goes on until the chunk
    // is complete or a read gives nothing.
    while (got < wanted) {
        const qint64 n = file_.read(buffer + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got != wanted) {
        error_ = file_.fileName() + QLatin1String(": ")
            + (file_.error() != QFileDevice::NoError ? file_.errorString()
                                                     : QStringLiteral("the file became shorter while it was sent!"));
        return std::nullopt;
    }
    // Hashed in file order, before uploadChunk() reverses the groups and adds filler, so that the
    // result can be compared with a plain reading of the file.
    sent_.addData(QByteArrayView(buffer, got));
    QByteArray chunk = uploadChunk(static_cast<quint32>(offset_), QByteArrayView(buffer, got));
    // Advances by a full chunk even after a short one: with 300 bytes the offsets are 0 and 256,
    // then 512 ends the loop.
    offset_ += UploadChunkData;
    return chunk;
}

bool UploadChunkReader::unchangedSinceOpen()
{
    const QString changed = file_.fileName() + QLatin1String(": the file changed while it was sent; what QVN received is not this file!");
    // Looked at by name: a file replaced by another under the same name has changed too.
    const QFileInfo now(file_.fileName());
    // The cheap checks come first; the bytes are read again only when size and time still match.
    if (!now.exists() || now.size() != qint64(length_) || now.lastModified() != modified_) {
        error_ = changed;
        return false;
    }
    QFile again(file_.fileName());
    if (!again.open(QIODevice::ReadOnly)) {
        error_ = changed;
        return false;
    }
    QCryptographicHash read(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        const qint64 n = again.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        read.addData(QByteArrayView(buffer, n));
        total += n;
    }
    // The loop above stops alike at the end and on an error, so the total and error() tell them
    // apart.
    if (total != qint64(length_) || again.error() != QFileDevice::NoError || read.result() != sent_.result()) {
        error_ = changed;
        return false;
    }
    return true;
}
