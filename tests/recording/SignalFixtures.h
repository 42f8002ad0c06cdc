/*
 * Supplies a sample source held in a vector, a generator of complex tones, and least-squares power
 * measures for real and complex signals. A test typically sums phasor() values into a
 * MemorySource, reads it through the code under test, and hands the output to fitTone(). The
 * resulting ToneFit splits the mean power into the tone and the remainder.
 */
#pragma once

// Synthetic recordings held in memory, and the measure the engine's tests judge audio and cuts
// by: how much of a signal's power is the one tone it should be.

#include "recording/SampleSource.h"

#include <QtMath>

#include <cmath>
#include <functional>
#include <vector>

class MemorySource : public SampleSource {
public:
    MemorySource(double rate, double centre, std::vector<IqSample> samples)
        : rate_(rate), centre_(centre), samples_(std::move(samples))
    {
    }
    // `count` samples of signal(t), t in seconds from the start.
    MemorySource(double rate, double centre, qint64 count, const std::function<IqSample(double)>& signal)
        : rate_(rate), centre_(centre)
    {
        samples_.reserve(size_t(count));
        for (qint64 n = 0; n < count; ++n)
            samples_.push_back(signal(double(n) / rate));
    }

    qint64 count() const override { return qint64(samples_.size()); }
    double rate() const override { return rate_; }
    double centre() const override { return centre_; }
    qint64 samples(qint64 start, qint64 count, IqSample* out) override
    {
        // A start outside the recording gives 0, and a range running past the end is cut short: 10
        // samples asked for at 95 of 100 give 5. The parameter hides the method of the same name,
        // hence this->.
        if (start < 0 || start >= this->count())
            return 0;
        count = std::min(count, this->count() - start);
        std::copy(samples_.begin() + start, samples_.begin() + start + count, out);
        return count;
    }
    QString errorString() const override { return {}; }

private:
    double rate_;
    double centre_;
    std::vector<IqSample> samples_;
};

inline IqSample phasor(double hz, double t, double amplitude = 1.0)
{
    const double phase = 2 * M_PI * hz * t;
    return IqSample(float(amplitude * std::cos(phase)), float(amplitude * std::sin(phase)));
}

// Least-squares fit of one tone: its power against the power of everything else in x.
struct ToneFit {
    double tonePower = 0;
    double restPower = 0;
    double ratioDb() const { return 10 * std::log10(tonePower / std::max(restPower, 1e-30)); }
};

inline ToneFit fitTone(const std::vector<float>& x, double hz, double rate)
{
    double c = 0, s = 0, total = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double phase = 2 * M_PI * hz * double(n) / rate;
        c += x[n] * std::cos(phase);
        s += x[n] * std::sin(phase);
        total += double(x[n]) * x[n];
    }
    const double count = double(x.size());
    ToneFit fit;
    // Over whole periods a real tone of amplitude A gives c * c + s * s = (A * count / 2)^2, so
    // the factor 2 yields its mean power: 0.5 for A = 1.
    fit.tonePower = 2 * (c * c + s * s) / (count * count);
    // Rounding can push the difference just below zero for a pure tone.
    fit.restPower = std::max(total / count - fit.tonePower, 0.0);
    return fit;
}

inline ToneFit fitTone(const std::vector<IqSample>& x, double hz, double rate)
{
    std::complex<double> sum = 0;
    double total = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        // The opposite rotation brings the wanted tone to a standstill, so its samples add up
        // while others largely cancel.
        const double phase = -2 * M_PI * hz * double(n) / rate;
        sum += std::complex<double>(x[n]) * std::complex<double>(std::cos(phase), std::sin(phase));
        total += std::norm(x[n]);
    }
    const double count = double(x.size());
    ToneFit fit;
    // A complex tone sums to A * count, so this is A^2 with no factor 2: 0.0625 for A = 0.25.
    fit.tonePower = std::norm(sum) / (count * count);
    fit.restPower = std::max(total / count - fit.tonePower, 0.0);
    return fit;
}
