#pragma once

#include <QString>
#include <QtGlobal>

#include <complex>

using IqSample = std::complex<float>;

// One stage of the recording engine: complex samples read by range. A file is one, a tuner over
// it another, so a picture, a player or a cut reads whichever stage it needs the same way, and a
// range is found without going through everything before it. Full scale is 1.0 in each part.
class SampleSource {
public:
    virtual ~SampleSource() = default;

    // Samples in all, and samples per second.
    virtual qint64 count() const = 0;
    virtual double rate() const = 0;
    // The absolute frequency at 0 Hz of the samples, in Hz; 0 where nobody said.
    virtual double centre() const = 0;

    // Reads up to `count` samples from `start` into out: how many (fewer only at the end), or -1
    // when reading failed (errorString() says why).
    virtual qint64 samples(qint64 start, qint64 count, IqSample* out) = 0;
    virtual QString errorString() const = 0;
};
