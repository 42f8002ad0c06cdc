#include "recorder/UploadChunkReader.h"

#include "recorder/UploadChunks.h"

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
        error_ = file_.fileName() + QLatin1String(": the file is larger than 4 GiB!");
        file_.close();
        return false;
    }
    length_ = static_cast<quint32>(size);
    offset_ = 0;
    return true;
}

std::optional<QByteArray> UploadChunkReader::nextChunk()
{
    if (!file_.isOpen() || atEnd())
        return std::nullopt;
    const qint64 wanted = std::min<qint64>(UploadChunkData, qint64(length_) - offset_);
    char buffer[UploadChunkData];
    qint64 got = 0;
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
    QByteArray chunk = uploadChunk(static_cast<quint32>(offset_), QByteArrayView(buffer, got));
    offset_ += UploadChunkData;
    return chunk;
}
