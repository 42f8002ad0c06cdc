/*
 * Writes a WAV in three steps that must come in order: begin() puts down a header with provisional
 * sizes, append() adds samples and counts their bytes, and finish() writes the header again with
 * the real sizes. The plain header has the same length both times, so it can be replaced where it
 * stands; only RF64 needs the samples moved first.
 */
#include "recording/PcmWavWriter.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr int Ds64ChunkSize = Rf64HeaderSize - WavHeaderSize;

// The type argument sets the width of the field in the file, so callers spell it out.
template <typename T>
void putLittleEndian(QByteArray& out, T value)
{
    uchar bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

bool writeAt(QIODevice& device, qint64 position, const char* bytes, qint64 count)
{
    return device.seek(position) && device.write(bytes, count) == count;
}

// Moves the bytes from `from` to the end `by` bytes on, from the end backwards so that nothing
// is overwritten before it has been read; one buffer of memory whatever the size.
bool moveTail(QIODevice& device, qint64 from, qint64 by)
{
    constexpr qint64 BufferSize = 1 << 20;
    QByteArray buffer(BufferSize, Qt::Uninitialized);
    // The size is read once, before the copies make the device longer. Each block is read whole
    // before it is written, so it may overlap its own new place, as it does with a move of 36
    // bytes.
    for (qint64 end = device.size(); end > from;) {
        const qint64 count = qMin(BufferSize, end - from);
        const qint64 start = end - count;
        if (!device.seek(start) || device.read(buffer.data(), count) != count
            || !writeAt(device, start + by, buffer.constData(), count)) {
            return false;
        }
        end = start;
    }
    return true;
}

} // namespace

PcmWavWriter::PcmWavWriter(QIODevice& device, quint32 sampleRate, int bitsPerSample, std::optional<AuxiChunk> auxi)
    : device_(device), sampleRate_(sampleRate), bitsPerSample_(bitsPerSample), auxi_(auxi)
{
}

int PcmWavWriter::headerSize() const
{
    return WavHeaderSize + (auxi_ ? AuxiChunk::Size : 0);
}

QByteArray PcmWavWriter::header(quint64 dataSize, bool rf64) const
{
    const quint16 blockAlign = quint16(frameBytes());
    // RIFF sizes leave out the first 8 bytes: 1000 bytes of samples behind a 44-byte header give
    // 1036, or 1072 with the ds64 chunk.
    const quint64 riffSize = quint64(headerSize()) + (rf64 ? Ds64ChunkSize : 0) + dataSize - 8;
    QByteArray out;
    out.reserve(headerSize() + Ds64ChunkSize);
    out.append(rf64 ? "RF64" : "RIFF");
    // In RF64 the 32-bit sizes are all ones, which sends a reader to the ds64 chunk for the real
    // ones.
    putLittleEndian<quint32>(out, rf64 ? 0xFFFFFFFFu : quint32(riffSize));
    out.append("WAVE");
    if (rf64) {
        out.append("ds64");
        // A chunk's size leaves out its own name and size fields: 28 here, for three 64-bit values
        // and one of 32 bits.
        putLittleEndian<quint32>(out, Ds64ChunkSize - 8);
        putLittleEndian<quint64>(out, riffSize);
        putLittleEndian<quint64>(out, dataSize);
        putLittleEndian<quint64>(out, dataSize / blockAlign);   // frames
        putLittleEndian<quint32>(out, 0);                        // no further 64-bit chunk sizes
    }
    out.append("fmt ");
    putLittleEndian<quint32>(out, 16);
    putLittleEndian<quint16>(out, 1);   // integer PCM
    putLittleEndian<quint16>(out, 2);   // channels
    putLittleEndian<quint32>(out, sampleRate_);
    putLittleEndian<quint32>(out, sampleRate_ * blockAlign);
    putLittleEndian<quint16>(out, blockAlign);
    putLittleEndian<quint16>(out, quint16(bitsPerSample_));
    if (auxi_) {
        uchar chunk[AuxiChunk::Size];
        auxi_->write(chunk);
        out.append(reinterpret_cast<const char*>(chunk), AuxiChunk::Size);
    }
    out.append("data");
    putLittleEndian<quint32>(out, rf64 ? 0xFFFFFFFFu : quint32(dataSize));
    return out;
}

bool PcmWavWriter::begin()
{
    dataSize_ = 0;
    QByteArray bytes = header(0, false);
    if (device_.isSequential()) {
        // Nothing can go back to set the sizes: both say "unknown", as in a WAV sent down a pipe.
        qToLittleEndian<quint32>(0xFFFFFFFFu, bytes.data() + 4);
        // The header ends with the data chunk's size, so its last four bytes are that field, with
        // or without an auxi chunk.
        qToLittleEndian<quint32>(0xFFFFFFFFu, bytes.data() + bytes.size() - 4);
    }
    return device_.write(bytes) == bytes.size();
}

bool PcmWavWriter::append(const char* bytes, qint64 size)
{
    if (device_.write(bytes, size) != size)
        return false;
    // Counted only after a complete write, so a failed piece never enters the sizes.
    dataSize_ += quint64(size);
    return true;
}

bool PcmWavWriter::finish(quint64 maxChunkSize)
{
    if (device_.isSequential())
        return true;
    // Judged by the size as plain RIFF. With a limit of 1000 and a 44-byte header, 964 bytes of
    // samples stay RIFF and 968 become RF64.
    const bool rf64 = quint64(headerSize()) + dataSize_ - 8 > maxChunkSize;
    // The samples have to move before the header is written, because the longer header would
    // overwrite the first 36 bytes of them.
    if (rf64 && !moveTail(device_, headerSize(), Ds64ChunkSize))
        return false;
    const QByteArray bytes = header(dataSize_, rf64);
    return writeAt(device_, 0, bytes.constData(), bytes.size()) && device_.seek(device_.size());
}
