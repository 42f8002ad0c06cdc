/*
 * Fits PCM samples into 16 bits: add() gathers the extremes, shift() derives one shift from them,
 * and apply() writes the shifted samples out.
 */
#include "recording/Wav16Scale.h"

#include "recording/PcmSamples.h"

#include <QtEndian>

void Wav16Scale::add(const uchar* samples, qint64 bytes)
{
    for (qint64 at = 0; at + bytesPerSample_ <= bytes; at += bytesPerSample_) {
        const qint32 sample = pcmSample(samples + at, bytesPerSample_);
        highest_ = qMax(highest_, sample);
        lowest_ = qMin(lowest_, sample);
    }
}

int Wav16Scale::shift() const
{
    // An arithmetic shift rounds down, so both ends are checked after shifting.
    int shift = 0;
    // Highest 65535 fits after one shift (32767), but lowest -65537 gives -32769 and needs a
    // second.
    while ((highest_ >> shift) > 32767 || (lowest_ >> shift) < -32768)
        ++shift;
    return shift;
}

void Wav16Scale::apply(const uchar* samples, qint64 count, int bytesPerSample, int shift, uchar* out)
{
    for (qint64 i = 0; i < count; ++i)
        qToLittleEndian(qint16(pcmSample(samples + i * bytesPerSample, bytesPerSample) >> shift), out + 2 * i);
}
