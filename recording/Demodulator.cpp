/*
 * Turns one band of a recording into 48 kHz audio that the caller pulls with read(). Each turn of
 * the loop there takes a chunk from the tuner, raises its rate if a sideband needs it, demodulates
 * it and brings the result to the audio rate; what the caller has no room for waits in pending_.
 * Carrier level, mixer position and resampler state carry on from chunk to chunk, so the audio has
 * no seams. setSpan() moves only the tuner positions and leaves that state and the waiting audio
 * alone, so it belongs before the first read().
 */
#include "recording/Demodulator.h"

#include <complex>
// After <complex>: liquid-dsp then takes std::complex<float> as its complex type.
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float ResamplerStopBandDb = 70.0f;
constexpr qint64 TunedChunk = 4096;
// A single sideband wider than this would not fit beside 0 Hz at the audio rate.
constexpr double MaxSidebandWidth = 20000;
// The carrier an AM envelope rides on is followed this slowly (Hz): below speech and music.
constexpr double CarrierFollowHz = 20;

} // namespace

std::optional<Demodulator::Mode> Demodulator::modeFromName(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("am"))
        return Mode::Am;
    if (lower == QLatin1String("usb"))
        return Mode::Usb;
    if (lower == QLatin1String("lsb"))
        return Mode::Lsb;
    if (lower == QLatin1String("cw"))
        return Mode::Cw;
    if (lower == QLatin1String("fm"))
        return Mode::Fm;
    return std::nullopt;
}

QString Demodulator::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Am:
        return QStringLiteral("am");
    case Mode::Usb:
        return QStringLiteral("usb");
    case Mode::Lsb:
        return QStringLiteral("lsb");
    case Mode::Cw:
        return QStringLiteral("cw");
    case Mode::Fm:
        return QStringLiteral("fm");
    }
    return {};
}

double Demodulator::defaultBandwidth(Mode mode)
{
    switch (mode) {
    case Mode::Am:
        return 9000;
    case Mode::Usb:
    case Mode::Lsb:
        return 2700;
    case Mode::Cw:
        return 500;
    case Mode::Fm:
        return 12500;
    }
    return 9000;
}

// The tuner is centred on the band, not on the carrier: with the carrier at 10000 Hz and a width
// of 2700 Hz, USB gives 11350 and LSB 8650.
double Demodulator::bandOffset(Mode mode, double signalOffset, double bandwidth)
{
    if (mode == Mode::Usb)
        return signalOffset + bandwidth / 2;
    if (mode == Mode::Lsb)
        return signalOffset - bandwidth / 2;
    return signalOffset;
}

namespace {

// The constructor hands the capped width to bandOffset() as well as to the tuner, so a narrowed
// sideband still has its edge on the carrier.
double usableBandwidth(Demodulator::Mode mode, double bandwidth)
{
    const bool sideband = mode == Demodulator::Mode::Usb || mode == Demodulator::Mode::Lsb || mode == Demodulator::Mode::Cw;
    return sideband ? std::min(bandwidth, MaxSidebandWidth) : bandwidth;
}

// AM and FM are demodulated at the rate the tuner gives, and the audio is brought to 48 kHz: a
// real resampler at the end costs less than a complex one in front. A sideband has to be moved
// beside 0 Hz first, which needs a rate of twice its width: the audio rate, or the tuner's.
double demodulationRate(Demodulator::Mode mode, double tunedRate)
{
    if (mode == Demodulator::Mode::Am || mode == Demodulator::Mode::Fm)
        return tunedRate;
    return std::max(Demodulator::AudioRate, tunedRate);
}

} // namespace

// Initialisers run in the order the class declares its members: bandwidth_ must stay ahead of
// tuner_, and tuner_ ahead of demodRate_ and end_, which are taken from it.
Demodulator::Demodulator(SampleSource& recording, Mode mode, double frequency, double bandwidth)
    : mode_(mode),
      bandwidth_(usableBandwidth(mode, bandwidth)),
      tuner_(recording, bandOffset(mode, frequency - recording.centre(), bandwidth_), bandwidth_),
      demodRate_(demodulationRate(mode, tuner_.rate())),
      end_(tuner_.count())
{
    if (demodRate_ != tuner_.rate())
        toDemodRate_ = msresamp_crcf_create(float(demodRate_ / tuner_.rate()), ResamplerStopBandDb);
    if (demodRate_ != AudioRate)
        toAudioRate_ = msresamp_rrrf_create(float(AudioRate / demodRate_), ResamplerStopBandDb);
    // Where the band's lower edge (USB), upper edge (LSB) or carrier (CW) goes in the audio.
    double shift = 0;
    if (mode == Mode::Usb)
        shift = bandwidth_ / 2;
    else if (mode == Mode::Lsb)
        shift = -bandwidth_ / 2;
    else if (mode == Mode::Cw)
        shift = CwTone;
    // The tuner leaves the band centred on 0 Hz: USB at 2700 Hz spans -1350 to 1350 and moves up
    // by 1350, to 0 to 2700. Mixer subtracts its frequency, hence the minus sign.
    shift_ = std::make_unique<Mixer>(-shift, demodRate_);
    // Half the bandwidth as a fraction of a cycle per sample, the deviation that comes out as 1.0:
    // 12500 Hz at a rate of 20000 gives 0.3125.
    if (mode == Mode::Fm)
        fm_ = freqdem_create(float(bandwidth_ / 2 / demodRate_));
    // One-pole smoothing factor, tied to the rate so that the corner stays at 20 Hz: at 12000 Hz
    // it is about 0.0104.
    dcAlpha_ = float(1 - std::exp(-2 * M_PI * CarrierFollowHz / demodRate_));
}

Demodulator::~Demodulator()
{
    if (toDemodRate_)
        msresamp_crcf_destroy(toDemodRate_);
    if (toAudioRate_)
        msresamp_rrrf_destroy(toAudioRate_);
    if (fm_)
        freqdem_destroy(fm_);
}

void Demodulator::setSpan(qint64 first, qint64 end)
{
    const int d = tuner_.decimation();
    // Tuner positions count decimated samples. The start rounds down and the end up, so the span
    // is covered whole: with d = 10, [25, 101) becomes [2, 11). Using next_ as the lower bound
    // makes a reversed span empty.
    next_ = std::clamp<qint64>(first / d, 0, tuner_.count());
    end_ = std::clamp<qint64>((end + d - 1) / d, next_, tuner_.count());
}

qint64 Demodulator::expectedAudio() const
{
    // Counted from next_, which read() moves on, so the figure for the whole span is only there
    // before reading starts.
    return qint64(std::llround(double(end_ - next_) * AudioRate / tuner_.rate()));
}

void Demodulator::demodulate(IqSample* samples, qint64 count, float* out)
{
    switch (mode_) {
    case Mode::Am:
        for (qint64 i = 0; i < count; ++i) {
            const float envelope = std::abs(samples[i]);
            // Starting from the first envelope instead of 0 keeps the carrier's full level from
            // being heard as a thump while the average climbs.
            if (!dcStarted_) {
                dcLevel_ = envelope;
                dcStarted_ = true;
            }
            dcLevel_ += dcAlpha_ * (envelope - dcLevel_);
            out[i] = envelope - dcLevel_;
        }
        break;
    case Mode::Usb:
    case Mode::Lsb:
    case Mode::Cw:
        shift_->mix(samples, count);
        // The real part folds negative frequencies onto positive ones, so an LSB band moved to
        // -2700 to 0 Hz is heard at 0 to 2700.
        for (qint64 i = 0; i < count; ++i)
            out[i] = samples[i].real();
        break;
    case Mode::Fm:
        freqdem_demodulate_block(fm_, samples, unsigned(count), out);
        break;
    }
}

qint64 Demodulator::read(float* out, qint64 max)
{
    // A loop, because a resampler may give nothing for a short chunk; returning 0 then would tell
    // the caller that the audio has ended.
    while (pendingAt_ >= pending_.size()) {
        if (next_ >= end_)
            return 0;
        const qint64 n = std::min(TunedChunk, end_ - next_);
        tuned_.resize(size_t(n));
        const qint64 got = tuner_.samples(next_, n, tuned_.data());
        if (got < 0)
            return -1;
        if (got == 0) {
            end_ = next_;
            return 0;
        }
        next_ += got;
        IqSample* at = tuned_.data();
        qint64 count = got;
        if (toDemodRate_) {
            // The resampler is not told how much room there is, so the buffer holds twice the
            // nominal output and 64 more: 4096 samples going from 4800 to 48000 Hz get 81984.
            resampled_.resize(size_t(std::ceil(2 * double(got) * demodRate_ / tuner_.rate())) + 64);
            unsigned made = 0;
            msresamp_crcf_execute(toDemodRate_, tuned_.data(), unsigned(got), resampled_.data(), &made);
            at = resampled_.data();
            count = made;
        }
        demodulated_.resize(size_t(count));
        demodulate(at, count, demodulated_.data());
        if (toAudioRate_) {
            pending_.resize(size_t(std::ceil(2 * double(count) * AudioRate / demodRate_)) + 64);
            unsigned made = 0;
            msresamp_rrrf_execute(toAudioRate_, demodulated_.data(), unsigned(count), pending_.data(), &made);
            // Cut to what was really made, since read() takes the size of pending_ as the amount
            // of audio waiting.
            pending_.resize(made);
        } else {
            pending_.swap(demodulated_);
        }
        pendingAt_ = 0;
    }
    const qint64 take = std::min<qint64>(max, qint64(pending_.size() - pendingAt_));
    std::copy(pending_.begin() + qint64(pendingAt_), pending_.begin() + qint64(pendingAt_) + take, out);
    pendingAt_ += size_t(take);
    return take;
}
