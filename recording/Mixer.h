#pragma once

#include "recording/SampleSource.h"

#include <vector>

// Moves a frequency to 0 Hz: multiplies each sample by exp(-j 2 pi f n / rate), n counted from
// the source's first sample, so the phase depends only on the position. The phase of each run of
// Period samples is computed afresh in double precision and the run is multiplied by one table
// of the rotations within a run: spurs stay below -100 dB (the table oscillator of the DSP
// library has them at about -50 dB, inside a cut's stop band), and the loop vectorises.
class Mixer {
public:
    static constexpr int Period = 1024;

    Mixer(double frequency, double rate);

    // The position (sample index) of the next sample mixed.
    void setPosition(qint64 position) { position_ = position; }
    qint64 position() const { return position_; }

    // Mixes count samples in place and moves the position on by count.
    void mix(IqSample* samples, qint64 count);

private:
    double frequency_;
    double rate_;
    qint64 position_ = 0;
    std::vector<float> table_;   // Period rotations, real and imaginary parts in turn
};
