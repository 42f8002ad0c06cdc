#pragma once

#include <QtGlobal>

// Samples of integer PCM frames as WAV files and the decoder store them: little-endian, 2, 3 or
// 4 bytes, two's complement.

// The sample at `at` as a signed number of its own width.
inline qint32 pcmSample(const uchar* at, int bytesPerSample)
{
    quint32 bits = 0;
    for (int i = 0; i < bytesPerSample; ++i)
        bits |= quint32(at[i]) << (8 * i);
    const int unused = 32 - 8 * bytesPerSample;
    // Up to the top and back down again, so that the sign bit is repeated above the sample.
    return qint32(bits << unused) >> unused;
}

// The same sample moved to the top of 32 bits, where full scale is the same whatever the width.
inline qint32 pcmSampleAtFullScale(const uchar* at, int bytesPerSample)
{
    return qint32(quint32(pcmSample(at, bytesPerSample)) << (32 - 8 * bytesPerSample));
}
