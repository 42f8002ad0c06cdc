#include "recording/Mixer.h"

#include <QtMath>

#include <cmath>

void Mixer::mix(IqSample* samples, qint64 count)
{
    if (frequency_ == 0 || count <= 0) {
        position_ += count;
        return;
    }
    const double cycles = std::fmod(frequency_ * double(position_), rate_) / rate_;
    std::complex<double> turn = std::polar(1.0, -2 * M_PI * cycles);
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * frequency_ / rate_);
    for (qint64 i = 0; i < count; ++i) {
        samples[i] *= std::complex<float>(turn);
        turn *= step;
    }
    position_ += count;
}
