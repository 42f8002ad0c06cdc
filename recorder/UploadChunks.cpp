/*
 * Lays out the upload: which names qualify, how a chunk is built, and in which order chunks and
 * acknowledgements follow each other. The functions keep no state; offsets and lengths are in file
 * bytes, without the four-byte chunk prefix.
 */
#include "recorder/UploadChunks.h"

#include <QFileInfo>

#include <algorithm>

bool isUploadFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && QStringView(name).mid(dot) == QLatin1String(".HEX");
}

QByteArray uploadChunk(quint32 offset, QByteArrayView fileBytes)
{
    QByteArray chunk(UploadChunkLength, static_cast<char>(UploadFiller));
    for (int shift = 0, i = 0; shift < 32; shift += 8, ++i)
        chunk[i] = static_cast<char>((offset >> shift) & 0xFF);
    const qsizetype used = std::min<qsizetype>(fileBytes.size(), UploadChunkData);
    // With five file bytes, bytes 0 to 3 land at positions 7, 6, 5, 4 and byte 4 at 11; positions
    // 8 to 10 keep the filler.
    for (qsizetype i = 0; i < used; ++i)
        chunk[4 + (i ^ 3)] = fileBytes[i];
    return chunk;
}

int uploadProgress(quint32 offset, quint32 length)
{
    if (length == 0)
        return 0;
    return int(100.0 * double(offset) / double(length));
}

std::vector<UploadStep> uploadSteps(quint32 length)
{
    std::vector<UploadStep> steps;
    // Length 300 gives await 0, send 0, send 256, finish 512. The 64-bit counter can pass a length
    // near 4 GiB without wrapping, so the loop ends.
    for (quint64 offset = 0;; offset += UploadChunkData) {
        const auto at = static_cast<quint32>(offset);
        if (offset % UploadGroupBytes == 0)
            steps.push_back({UploadStep::AwaitAcknowledgement, at});
        if (offset >= length) {
            steps.push_back({UploadStep::Finish, at});
            return steps;
        }
        steps.push_back({UploadStep::SendChunk, at});
    }
}
