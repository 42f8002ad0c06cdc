/*
 * Writes the provisional 44-byte header of a decoded recording and, once the samples are in place,
 * has PcmWavWriter settle the sizes. finishWav() needs no flags: it reads the rate and sample size
 * back from the header that writeWavHeader() put at the start.
 */
#include "recording/WavHeader.h"

#include "recording/PcmWavWriter.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

void put16(uchar* at, quint16 value)
{
    qToLittleEndian(value, at);
}

void put32(uchar* at, quint32 value)
{
    qToLittleEndian(value, at);
}

} // namespace

void writeWavHeader(RecordFlags flags, quint32 announcedLength, uchar* header)
{
    const quint32 sampleRate = quint32(flags.sampleRate());
    const quint16 blockAlign = quint16(flags.frameBytes());
    std::memcpy(header, "RIFF", 4);
    // The 36 is the header's 44 bytes less the 8 that the RIFF id and this field take.
    put32(header + 4, announcedLength * 256u + 36u);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);   // integer PCM
    put16(header + 22, 2);   // channels
    put32(header + 24, sampleRate);
    put32(header + 28, sampleRate * blockAlign);
    put16(header + 32, blockAlign);
    put16(header + 34, quint16(8 * flags.bytesPerSample()));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, 0);
}

bool finishWav(QIODevice& stream, quint64 maxChunkSize)
{
    const qint64 length = stream.size();
    uchar old[WavHeaderSize];
    if (length < WavHeaderSize || !stream.seek(0)
        || stream.read(reinterpret_cast<char*>(old), WavHeaderSize) != WavHeaderSize) {
        return false;
    }
    PcmWavWriter writer(stream, qFromLittleEndian<quint32>(old + 24), qFromLittleEndian<quint16>(old + 34));
    // Everything after the header counts as samples, so nothing else may follow them.
    writer.setDataSize(quint64(length - WavHeaderSize));
    return writer.finish(maxChunkSize);
}
