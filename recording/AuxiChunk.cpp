/*
 * Converts between the auxi chunk's bytes and its five numeric fields. write() produces the whole
 * chunk with its id and size, while parse() expects only the body, so the same numbers start at
 * byte 40 for one and byte 32 for the other.
 */
#include "recording/AuxiChunk.h"

#include <QtEndian>

#include <cstring>

namespace {

// The two SYSTEMTIME records in front of the numbers.
constexpr int TimesSize = 32;

} // namespace

AuxiChunk AuxiChunk::forRecording(quint32 centreFrequency, quint32 sampleRate)
{
    AuxiChunk chunk;
    chunk.centreFrequency = centreFrequency;
    chunk.adcFrequency = sampleRate;
    return chunk;
}

void AuxiChunk::write(uchar* out) const
{
    // Zeroes the times, the unused fields and the file name; out must have room for Size bytes.
    std::memset(out, 0, Size);
    std::memcpy(out, "auxi", 4);
    qToLittleEndian<quint32>(BodySize, out + 4);
    uchar* numbers = out + 8 + TimesSize;
    // This order is the layout in the file and must match the offsets in parse().
    const quint32 fields[] = {centreFrequency, adcFrequency, ifFrequency, bandwidth, iqOffset};
    for (const quint32 field : fields) {
        qToLittleEndian(field, numbers);
        numbers += 4;
    }
}

std::optional<AuxiChunk> AuxiChunk::parse(const uchar* body, qint64 size)
{
    // 52 bytes reach the end of the I/Q offset; a body cut off after that is still accepted.
    if (size < TimesSize + 20)
        return std::nullopt;
    const uchar* numbers = body + TimesSize;
    AuxiChunk chunk;
    chunk.centreFrequency = qFromLittleEndian<quint32>(numbers);
    chunk.adcFrequency = qFromLittleEndian<quint32>(numbers + 4);
    chunk.ifFrequency = qFromLittleEndian<quint32>(numbers + 8);
    chunk.bandwidth = qFromLittleEndian<quint32>(numbers + 12);
    chunk.iqOffset = qFromLittleEndian<quint32>(numbers + 16);
    return chunk;
}
