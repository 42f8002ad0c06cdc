#pragma once

#include <QtGlobal>

// The power-of-two scale that turns a recording's 24- or 32-bit samples into 16-bit ones (for SDR
// programs that read nothing else) without clipping: every sample shifted right by the same
// number of bits, the fewest that bring the loudest sample into 16 bits. Never a left shift: a
// quiet recording keeps its level rather than gaining noise-free bits it does not have. The
// samples are seen twice, once to find the shift and once to apply it.
class Wav16Scale {
public:
    // bytesPerSample: 2, 3 or 4.
    explicit Wav16Scale(int bytesPerSample) : bytesPerSample_(bytesPerSample) {}

    // Takes in the samples of `bytes` bytes (whole samples, any channel).
    void add(const uchar* samples, qint64 bytes);

    qint32 highest() const { return highest_; }
    qint32 lowest() const { return lowest_; }
    // The right shift after which every sample added lies in -32768 .. 32767.
    int shift() const;

    // Writes `count` samples shifted right by `shift` as 16-bit little-endian into out
    // (2 x count bytes).
    static void apply(const uchar* samples, qint64 count, int bytesPerSample, int shift, uchar* out);

private:
    int bytesPerSample_;
    qint32 highest_ = 0;
    qint32 lowest_ = 0;
};
