/*
 * Writes the 44-byte WAV header and corrects it once the stream's length is known.
 * writeWavHeader() fills in the format with provisional sizes; finishWav() then either patches the
 * two 32-bit sizes or, for a longer stream, moves the samples on and writes an RF64 header with
 * 64-bit sizes. The stream must be seekable, readable and writable.
 */
#include "recorder/WavHeader.h"

#include <QByteArray>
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

void put64(uchar* at, quint64 value)
{
    qToLittleEndian(value, at);
}

// A short write counts as a failure, just like a failed seek.
bool writeAt(QIODevice& stream, qint64 position, const uchar* bytes, qint64 count)
{
    return stream.seek(position) && stream.write(reinterpret_cast<const char*>(bytes), count) == count;
}

bool readAt(QIODevice& stream, qint64 position, uchar* bytes, qint64 count)
{
    return stream.seek(position) && stream.read(reinterpret_cast<char*>(bytes), count) == count;
}

constexpr int Ds64ChunkSize = Rf64HeaderSize - WavHeaderSize;

// Moves everything after the 44-byte header Ds64ChunkSize bytes on, from the end backwards so
// that nothing is overwritten before it has been read; memory stays at one buffer.
bool moveSamples(QIODevice& stream, qint64 length)
{
    constexpr qint64 BufferSize = 1 << 20;
    QByteArray buffer(BufferSize, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uchar*>(buffer.data());
    for (qint64 end = length; end > WavHeaderSize;) {
        const qint64 count = qMin(BufferSize, end - WavHeaderSize);
        const qint64 start = end - count;
        // The target overlaps the bytes from start + 36 on. What it overwrites past the old end
        // belongs to a piece that has already been moved.
        if (!readAt(stream, start, bytes, count) || !writeAt(stream, start + Ds64ChunkSize, bytes, count))
            return false;
        end = start;
    }
    return true;
}

} // namespace

void writeWavHeader(RecordFlags flags, quint32 announcedLength, uchar* header)
{
    const quint32 sampleRate = quint32(flags.sampleRate());
    const quint16 blockAlign = quint16(flags.frameBytes());
    std::memcpy(header, "RIFF", 4);
    // Counts the announced length in units of 256 bytes: 16 gives 4096 + 36 = 4132. finishWav()
    // replaces this value with the real size, and the zero data size below when the file stays
    // RIFF.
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
    if (length < WavHeaderSize)
        return false;

    const quint64 dataSize = quint64(length - WavHeaderSize);
    // The RIFF size is 36 more than the data size, so this one test covers both fields.
    if (quint64(length - 8) <= maxChunkSize) {
        uchar size[4];
        put32(size, quint32(dataSize));
        if (!writeAt(stream, 40, size, 4))
            return false;
        put32(size, quint32(length - 8));
        return writeAt(stream, 4, size, 4);
    }

    // The format chunk is taken from the old header, which the longer one written at the end
    // replaces.
    uchar old[WavHeaderSize];
    if (!readAt(stream, 0, old, WavHeaderSize))
        return false;
    const quint16 blockAlign = qFromLittleEndian<quint16>(old + 32);
    // Must come before the new header, whose bytes 44 to 79 would otherwise overwrite the first
    // samples.
    if (!moveSamples(stream, length))
        return false;

    uchar header[Rf64HeaderSize];
    std::memcpy(header, "RF64", 4);
    put32(header + 4, 0xFFFFFFFFu);
    std::memcpy(header + 8, "WAVEds64", 8);
    put32(header + 16, 28);
    // The file has grown by the ds64 chunk: 100 bytes become 136, so the RIFF size is 128. Its 56
    // data bytes make 14 frames at a block alignment of 4.
    put64(header + 20, quint64(length) + Ds64ChunkSize - 8);   // RIFF size
    put64(header + 28, dataSize);
    put64(header + 36, blockAlign ? dataSize / blockAlign : 0);   // frames
    put32(header + 44, 0);   // no further 64-bit chunk sizes
    std::memcpy(header + 48, old + 12, 24);   // the format chunk as it was
    std::memcpy(header + 72, "data", 4);
    // As in the RIFF size field, all ones sends the reader to the ds64 chunk for the real size.
    put32(header + 76, 0xFFFFFFFFu);
    return writeAt(stream, 0, header, Rf64HeaderSize);
}
