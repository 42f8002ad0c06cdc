/*
 * Widens PCM frames of 2, 3 or 4 bytes a sample to pairs of 32-bit little-endian samples, writes
 * them to the device and hashes the same bytes, chunk by chunk.
 */
#include "recording/SigmfDataWriter.h"

#include "recording/PcmSamples.h"

#include <QIODevice>
#include <QString>
#include <QtEndian>

SigmfDataWriter::SigmfDataWriter(QIODevice& device, int bytesPerSample)
    : device_(device), bytesPerSample_(bytesPerSample), hash_(QCryptographicHash::Sha512)
{
}

bool SigmfDataWriter::append(const uchar* frames, qint64 bytes)
{
    // Converted piecewise, so that the buffer stays small whatever the caller hands over.
    constexpr qint64 ChunkFrames = 4096;
    const qint64 frameBytes = 2 * bytesPerSample_;
    uchar out[ChunkFrames * 8];
    // Goes on while a whole frame is left. 10000 frames go out as chunks of 4096, 4096 and 1808.
    for (qint64 done = 0; done + frameBytes <= bytes;) {
        const qint64 count = qMin(ChunkFrames, (bytes - done) / frameBytes);
        for (qint64 i = 0; i < 2 * count; ++i)
            qToLittleEndian(pcmSampleAtFullScale(frames + done + i * bytesPerSample_, bytesPerSample_), out + 4 * i);
        const auto* chunk = reinterpret_cast<const char*>(out);
        if (device_.write(chunk, count * 8) != count * 8)
            return false;
        // The hash and the frame count advance only once the device took the whole chunk.
        hash_.addData(QByteArrayView(chunk, count * 8));
        done += count * frameBytes;
        frames_ += count;
    }
    return true;
}

QString SigmfDataWriter::sha512() const
{
    return QString::fromLatin1(hash_.result().toHex());
}
