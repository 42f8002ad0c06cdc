#include "recording/Tuner.h"

#include <complex>
// After <complex>: liquid-dsp then takes std::complex<float> as its complex type.
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace {

// Designed for more than the 60 dB promised: the estimate of the length is not exact.
constexpr float StopBandDb = 70.0f;
constexpr unsigned MaxTaps = 16383;
constexpr qint64 ChunkInputs = 8192;

// A low-pass filter from pass to stop (both as fractions of the rate), its gain at 0 Hz 1.
std::vector<float> lowPass(double pass, double stop)
{
    const float df = float(std::max(stop - pass, 1e-5));
    unsigned n = std::min(MaxTaps, std::max(3u, estimate_req_filter_len(df, StopBandDb)));
    n |= 1;   // odd: the delay is a whole number of samples
    std::vector<float> h(n);
    liquid_firdes_kaiser(n, float((pass + stop) / 2), StopBandDb, 0.0f, h.data());
    double sum = 0;
    for (float c : h)
        sum += c;
    for (float& c : h)
        c = float(c / sum);
    return h;
}

} // namespace

int Tuner::decimationFor(double inputRate, double bandwidth, Rate rate)
{
    if (!(bandwidth > 0) || bandwidth >= inputRate)
        return 1;
    const int smallest = std::max(1, int(std::ceil(inputRate / (2 * bandwidth) - 1e-9)));
    if (rate == Rate::Any)
        return smallest;
    const int largest = std::max(smallest, int(std::floor(inputRate / bandwidth + 1e-9)));
    // A factor that divides the rate gives a whole output rate, which a WAV file needs; the
    // recorder's rates (2^k x 5) always have one in the range (a power of two).
    const qint64 whole = qint64(std::llround(inputRate));
    if (double(whole) == inputRate) {
        for (int d = smallest; d <= largest; ++d) {
            if (whole % d == 0)
                return d;
        }
    }
    return smallest;
}

Tuner::Tuner(SampleSource& input, double offsetHz, double bandwidth, Rate rate)
    : input_(input), offset_(offsetHz), bandwidth_(std::min(bandwidth, input.rate())),
      decimation_(decimationFor(input.rate(), bandwidth, rate)),
      mixer_(offsetHz, input.rate())
{
    const double inRate = input.rate();
    const double outRate = inRate / decimation_;
    const double half = bandwidth_ / 2;
    // The steep filter's edge: an eighth of the room the output rate leaves beside the band,
    // which gives the first stage the rest of it.
    transition_ = std::max((outRate - bandwidth_) / 8, 0.005 * outRate);
    const double edge = half + transition_;
    qint64 delayIn = 0;
    if (decimation_ > 1) {
        // A frequency above outRate - edge folds to beyond -edge, where the steep filter stops it.
        const double stop = std::max(outRate - edge, edge + 0.005 * outRate);
        std::vector<float> h = lowPass(edge / inRate, stop / inRate);
        decimator_ = firdecim_crcf_create(unsigned(decimation_), h.data(), unsigned(h.size()));
        delayIn = qint64(h.size() - 1) / 2;
    }
    qint64 steepTaps = 0;
    if (edge < outRate / 2) {
        std::vector<float> h = lowPass(half / outRate, edge / outRate);
        steep_ = firfilt_crcf_create(h.data(), unsigned(h.size()));
        steepTaps = qint64(h.size());
    }
    // The first stage's output m ends at input m x D + D - 1.
    delay_ = qint64(std::llround(double(delayIn - (decimation_ - 1)) / decimation_)) + (steepTaps - 1) / 2;
    delay_ = std::max<qint64>(delay_, 0);
    runIn_ = (delayIn * 2 + decimation_ - 1) / decimation_ + steepTaps + 1;
    in_.resize(size_t(std::max<qint64>(ChunkInputs / decimation_, 1) * decimation_));
    mid_.resize(in_.size() / size_t(decimation_));
}

Tuner::~Tuner()
{
    if (decimator_)
        firdecim_crcf_destroy(decimator_);
    if (steep_)
        firfilt_crcf_destroy(steep_);
}

void Tuner::restart(qint64 raw)
{
    if (decimator_)
        firdecim_crcf_reset(decimator_);
    if (steep_)
        firfilt_crcf_reset(steep_);
    rawNext_ = raw;
    mixer_.setPosition(raw * decimation_);
}

bool Tuner::produce(qint64 count, IqSample* out)
{
    const qint64 perChunk = qint64(mid_.size());
    while (count > 0) {
        const qint64 n = std::min(count, perChunk);
        const qint64 first = rawNext_ * decimation_;
        const qint64 inputs = n * decimation_;
        // Before the start and after the end the input is silence.
        std::fill(in_.begin(), in_.begin() + inputs, IqSample());
        const qint64 from = std::max<qint64>(first, 0);
        const qint64 to = std::min(first + inputs, input_.count());
        if (to > from) {
            const qint64 got = input_.samples(from, to - from, in_.data() + (from - first));
            if (got < 0) {
                error_ = input_.errorString();
                return false;
            }
        }
        mixer_.mix(in_.data(), inputs);
        IqSample* decimated = steep_ ? mid_.data() : out;
        if (decimator_)
            firdecim_crcf_execute_block(decimator_, in_.data(), unsigned(n), decimated);
        else
            std::copy(in_.begin(), in_.begin() + n, decimated);
        if (steep_)
            firfilt_crcf_execute_block(steep_, mid_.data(), unsigned(n), out);
        out += n;
        count -= n;
        rawNext_ += n;
    }
    return true;
}

qint64 Tuner::samples(qint64 start, qint64 count, IqSample* out)
{
    if (start < 0 || count <= 0 || start >= this->count())
        return 0;
    count = std::min(count, this->count() - start);
    const qint64 raw = start + delay_;
    if (raw != rawNext_) {
        restart(raw - runIn_);
        discard_.resize(size_t(runIn_));
        if (!produce(runIn_, discard_.data()))
            return -1;
    }
    return produce(count, out) ? count : -1;
}
