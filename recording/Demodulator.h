#pragma once

#include "recording/Mixer.h"
#include "recording/SampleSource.h"
#include "recording/Tuner.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct msresamp_crcf_s;
struct msresamp_rrrf_s;
struct freqdem_s;

// The audio of one signal of a recording, at 48 000 samples per second, read on in pieces:
//  - AM: the envelope, its mean (the carrier) taken off;
//  - USB, LSB: the band on the chosen side of the carrier (the other side is outside the tuner's
//    band, so it is as far down as the tuner's stop band), moved to start at 0 Hz;
//  - CW: the band around the carrier, the carrier heard as a 700 Hz tone;
//  - FM: the change of phase from sample to sample, full deviation (half the bandwidth) at 1.0;
//    no de-emphasis, which narrow FM is sent without.
// The tuner hands the band over at one to two times its width. AM and FM are demodulated there
// and the audio resampled to 48 kHz; a sideband is brought to the audio rate before it is moved
// into place. Levels are the signal's own: a caller normalises.
class Demodulator {
public:
    enum class Mode { Am, Usb, Lsb, Cw, Fm };

    static constexpr double AudioRate = 48000;
    static constexpr double CwTone = 700;

    static std::optional<Mode> modeFromName(const QString& name);
    static QString modeName(Mode mode);
    static double defaultBandwidth(Mode mode);
    // The band the tuner keeps for a signal at frequency (offset from the recording's centre).
    static double bandOffset(Mode mode, double signalOffset, double bandwidth);

    // frequency: the signal's absolute frequency in Hz (the carrier; for SSB the suppressed one).
    Demodulator(SampleSource& recording, Mode mode, double frequency, double bandwidth);
    ~Demodulator();
    Demodulator(const Demodulator&) = delete;
    Demodulator& operator=(const Demodulator&) = delete;

    // Audio of the recording's samples [first, end); from the start to the end without a call.
    void setSpan(qint64 first, qint64 end);
    // Audio samples in all for the span (about; the resampler may give one more or less).
    qint64 expectedAudio() const;

    // The next up to `max` audio samples: how many, 0 at the end, -1 when reading failed.
    qint64 read(float* out, qint64 max);
    QString errorString() const { return tuner_.errorString(); }

    const Tuner& tuner() const { return tuner_; }

private:
    void demodulate(IqSample* samples, qint64 count, float* out);

    Mode mode_;
    double bandwidth_;
    Tuner tuner_;
    double demodRate_;
    msresamp_crcf_s* toDemodRate_ = nullptr;
    msresamp_rrrf_s* toAudioRate_ = nullptr;
    std::unique_ptr<Mixer> shift_;
    freqdem_s* fm_ = nullptr;
    float dcLevel_ = 0;
    bool dcStarted_ = false;
    float dcAlpha_ = 0;
    qint64 next_ = 0;
    qint64 end_ = 0;
    std::vector<IqSample> tuned_;
    std::vector<IqSample> resampled_;
    std::vector<float> demodulated_;
    std::vector<float> pending_;   // audio made but not yet read
    size_t pendingAt_ = 0;
};
