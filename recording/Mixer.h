#pragma once

#include "recording/SampleSource.h"

// Moves a frequency to 0 Hz: multiplies each sample by exp(-j 2 pi f n / rate), n counted from
// the source's first sample, so the phase depends only on the position. The phase of each buffer's
// first sample is computed afresh and the rest follow by a rotation in double precision: spurs
// stay below -100 dB (a table oscillator's lie at about -50 dB, inside a cut's stop band).
class Mixer {
public:
    Mixer(double frequency, double rate) : frequency_(frequency), rate_(rate) {}

    // The position (sample index) of the next sample mixed.
    void setPosition(qint64 position) { position_ = position; }
    qint64 position() const { return position_; }

    // Mixes count samples in place and moves the position on by count.
    void mix(IqSample* samples, qint64 count);

private:
    double frequency_;
    double rate_;
    qint64 position_ = 0;
};
