#pragma once

#include "recording/Mixer.h"
#include "recording/SampleSource.h"

#include <vector>

struct firdecim_crcf_s;
struct firfilt_crcf_s;

// One band of a source brought to 0 Hz, filtered and decimated by a whole factor, itself a
// source read by range. The band [offset - bandwidth/2, offset + bandwidth/2] (offset from the
// input's centre) comes out at a rate between the bandwidth and twice it; everything more than a
// narrow transition outside the band is at least 60 dB down, and nothing folds into the band.
//
// Two stages keep that cheap: a mixer and a decimating filter at the input's rate whose wide
// transition ends where a frequency would fold into the kept band plus its transition, then a
// steep filter at the low rate that takes off what the first let through or folded next to the
// band. Sample k of the output lies at input sample k x decimation (the filters' delay is taken
// out), and the mixer's phase follows from the input's position, so a range reads the same
// whether it is read on from the previous one or on its own (after a short run-in).
class Tuner : public SampleSource {
public:
    // Any: the highest output rate up to twice the bandwidth, which leaves the filters the most
    // room. Whole: a factor that divides the input's rate, so the output rate is a whole number of
    // samples per second as a WAV file states it (the recorder's rates, 2^k x 5, always have one).
    enum class Rate { Any, Whole };

    Tuner(SampleSource& input, double offsetHz, double bandwidth, Rate rate = Rate::Any);
    ~Tuner() override;
    Tuner(const Tuner&) = delete;
    Tuner& operator=(const Tuner&) = delete;

    // The factor for a band of this width: the largest output rate up to twice the bandwidth (of
    // those that are whole with Rate::Whole, where the input's rate has one).
    static int decimationFor(double inputRate, double bandwidth, Rate rate = Rate::Any);

    int decimation() const { return decimation_; }
    double bandwidth() const { return bandwidth_; }
    // Width of the edge beyond each side of the band where the filter falls to its stop band.
    double transition() const { return transition_; }

    qint64 count() const override { return input_.count() / decimation_; }
    double rate() const override { return input_.rate() / decimation_; }
    double centre() const override { return input_.centre() + offset_; }
    qint64 samples(qint64 start, qint64 count, IqSample* out) override;
    QString errorString() const override { return error_; }

private:
    void restart(qint64 raw);
    // The next `count` outputs of the filters, counted from rawNext_, into out.
    bool produce(qint64 count, IqSample* out);

    SampleSource& input_;
    double offset_;
    double bandwidth_;
    int decimation_;
    Mixer mixer_;
    double transition_ = 0;
    firdecim_crcf_s* decimator_ = nullptr;
    firfilt_crcf_s* steep_ = nullptr;
    qint64 delay_ = 0;     // outputs between an input and its filtered output
    qint64 runIn_ = 0;     // outputs that fill the filters
    qint64 rawNext_ = -1;  // the uncompensated index of the next output the filters give
    std::vector<IqSample> in_;
    std::vector<IqSample> mid_;
    std::vector<IqSample> discard_;
    QString error_;
};
