/*
 * Rotates samples in place, run by run: each run's starting phase is computed from its absolute
 * position and combined with a table of the steps inside a run. position_ carries over between
 * calls, so a stream may be mixed in pieces of any size.
 */
#include "recording/Mixer.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

Mixer::Mixer(double frequency, double rate) : frequency_(frequency), rate_(rate), table_(2 * Period)
{
    for (int i = 0; i < Period; ++i) {
        const double phase = -2 * M_PI * std::fmod(frequency * i, rate) / rate;
        table_[size_t(2 * i)] = float(std::cos(phase));
        table_[size_t(2 * i + 1)] = float(std::sin(phase));
    }
}

void Mixer::mix(IqSample* samples, qint64 count)
{
    // At 0 Hz the rotation is 1 and the samples stay as they are, but the position must still
    // advance.
    if (frequency_ == 0 || count <= 0) {
        position_ += count;
        return;
    }
    float* x = reinterpret_cast<float*>(samples);
    const float* t = table_.data();
    for (qint64 done = 0; done < count;) {
        // The run's first rotation, then the table's from where the position is in its run.
        const qint64 offset = (position_ % Period + Period) % Period;
        const qint64 runStart = position_ - offset;
        const double phase = -2 * M_PI * std::fmod(frequency_ * double(runStart), rate_) / rate_;
        const float c = float(std::cos(phase));
        const float s = float(std::sin(phase));
        // Stops at the run's end: 100 samples from position 1000 are mixed as 24, then 76 with a
        // new starting phase.
        const qint64 n = std::min<qint64>(Period - offset, count - done);
        float* at = x + 2 * done;
        const float* rot = t + 2 * offset;
        // Written out: std::complex's product guards against infinities and does not vectorise.
        for (qint64 i = 0; i < n; ++i) {
            // Product of the table's rotation and the run's starting phase, which adds their
            // angles.
            const float rr = rot[2 * i] * c - rot[2 * i + 1] * s;
            const float ri = rot[2 * i] * s + rot[2 * i + 1] * c;
            const float re = at[2 * i];
            const float im = at[2 * i + 1];
            at[2 * i] = re * rr - im * ri;
            at[2 * i + 1] = re * ri + im * rr;
        }
        done += n;
        position_ += n;
    }
}
