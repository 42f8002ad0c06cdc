/*
 * Checks the demodulator on computed signals whose audio is known beforehand. A MemorySource makes
 * the I/Q samples from a function of time, demodulate reads the audio until none is left, and
 * settled drops its start. fitTone then separates the expected tone from the rest, which gives the
 * figures the tests judge by. The mode and sideband tests are run once per entry of their tables.
 */
#include "SignalFixtures.h"

#include "recording/Demodulator.h"

#include <gtest/gtest.h>

namespace {

// The band reaches 40960 Hz to either side of the centre, so the carrier at 12 kHz and the
// neighbour at 27 kHz both fit without folding over.
constexpr double Rate = 81920;
constexpr double Centre = 7000000;
constexpr double Carrier = 7012000;   // 12 kHz above the centre
constexpr double Seconds = 1.5;

// A bandwidth of zero or less stands for the mode's default.
std::vector<float> demodulate(SampleSource& source, Demodulator::Mode mode, double frequency,
                              double bandwidth = 0)
{
    Demodulator demodulator(source, mode, frequency, bandwidth > 0 ? bandwidth : Demodulator::defaultBandwidth(mode));
    std::vector<float> audio;
    std::vector<float> piece(5000);
    // Only the n values just read are taken, since a piece may come back partly filled.
    for (qint64 n; (n = demodulator.read(piece.data(), qint64(piece.size()))) > 0;)
        audio.insert(audio.end(), piece.begin(), piece.begin() + n);
    return audio;
}

// Without the first fifth, where filters and the carrier follower settle.
std::vector<float> settled(const std::vector<float>& audio)
{
    return std::vector<float>(audio.begin() + qint64(audio.size() / 5), audio.end());
}

// The signal is written as if its carrier were at 0 Hz; the test shifts it to its place in the
// band.
struct ModeCase {
    const char* name;
    Demodulator::Mode mode;
    std::function<IqSample(double)> signal;   // relative to the carrier
    double tone;                              // what the audio should be
    double minRatioDb;
};

class DemodulatorModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DemodulatorModes, TurnTheSignalIntoItsToneAndLeaveItsNeighbourOut)
{
    const ModeCase& c = GetParam();
    // A strong neighbour 15 kHz above: outside every default band.
    MemorySource source(Rate, Centre, qint64(Seconds * Rate), [&](double t) {
        const double offset = Carrier - Centre;
        return c.signal(t) * phasor(offset, t) + phasor(offset + 15000, t, 0.5);
    });
    const std::vector<float> audio = demodulate(source, c.mode, Carrier);
    // One percent is left for samples gained or lost at the ends. It is an ASSERT because a fit on
    // audio of the wrong length would mean nothing.
    ASSERT_NEAR(double(audio.size()), Seconds * Demodulator::AudioRate, 0.01 * Seconds * Demodulator::AudioRate);
    // What is left of the neighbour, hum or distortion counts against the tone here.
    const ToneFit fit = fitTone(settled(audio), c.tone, Demodulator::AudioRate);
    EXPECT_GT(fit.ratioDb(), c.minRatioDb) << c.name;
}

const IqSample Unit(1.0f, 0.0f);

// The AM envelope swings between 0.2 and 0.6 and so never reaches zero. The USB and LSB tones lie
// 1 kHz above and below the carrier but must both sound at 1 kHz. For CW the bare carrier, tuned
// exactly, must be heard at CwTone. FM has the lower bound of 30 dB.
INSTANTIATE_TEST_SUITE_P(
    Engine, DemodulatorModes,
    ::testing::Values(
        // A carrier of 0.4 modulated 50 % by 1 kHz.
        ModeCase{"am", Demodulator::Mode::Am,
                 [](double t) { return Unit * float(0.4 * (1 + 0.5 * std::cos(2 * M_PI * 1000 * t))); }, 1000, 40},
        ModeCase{"usb", Demodulator::Mode::Usb, [](double t) { return phasor(1000, t, 0.3); }, 1000, 40},
        ModeCase{"lsb", Demodulator::Mode::Lsb, [](double t) { return phasor(-1000, t, 0.3); }, 1000, 40},
        ModeCase{"cw", Demodulator::Mode::Cw, [](double) { return IqSample(0.2f, 0.0f); }, Demodulator::CwTone, 40},
        // 1 kHz at 2.5 kHz deviation: the phase is (2500 / 1000) sin(2 pi 1000 t).
        ModeCase{"fm", Demodulator::Mode::Fm,
                 [](double t) {
                     const double phase = 2.5 * std::sin(2 * M_PI * 1000 * t);
                     return IqSample(float(0.3 * std::cos(phase)), float(0.3 * std::sin(phase)));
                 },
                 1000, 30}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The sign of toneOffset places the tone above or below the carrier; the audio is searched at its
// absolute value.
struct SidebandCase {
    const char* name;
    Demodulator::Mode wanted;
    Demodulator::Mode opposite;
    double toneOffset;
};

class OppositeSideband : public ::testing::TestWithParam<SidebandCase> {};

TEST_P(OppositeSideband, IsAtLeastFortyDecibelsDown)
{
    const SidebandCase& c = GetParam();
    MemorySource source(Rate, Centre, qint64(Seconds * Rate),
                        [&](double t) { return phasor(Carrier - Centre + c.toneOffset, t, 0.5); });
    const ToneFit wanted = fitTone(settled(demodulate(source, c.wanted, Carrier)), std::abs(c.toneOffset),
                                   Demodulator::AudioRate);
    const ToneFit opposite = fitTone(settled(demodulate(source, c.opposite, Carrier)), std::abs(c.toneOffset),
                                     Demodulator::AudioRate);
    // Tone and rest are added so that whatever leaks through counts, even when it is not at the
    // expected pitch. 40 dB is a power ratio of 10000.
    const double wantedPower = wanted.tonePower + wanted.restPower;
    const double oppositePower = opposite.tonePower + opposite.restPower;
    EXPECT_GT(10 * std::log10(wantedPower / oppositePower), 40.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Engine, OppositeSideband,
                         ::testing::Values(SidebandCase{"usb", Demodulator::Mode::Usb, Demodulator::Mode::Lsb, 1200},
                                           SidebandCase{"lsb", Demodulator::Mode::Lsb, Demodulator::Mode::Usb, -1200},
                                           // Close to the carrier, where a filter's edge is.
                                           SidebandCase{"usbNear", Demodulator::Mode::Usb, Demodulator::Mode::Lsb, 300}),
                         [](const ::testing::TestParamInfo<SidebandCase>& info) { return std::string(info.param.name); });

TEST(DemodulatorSpan, GivesTheAudioOfTheSpanOnly)
{
    MemorySource source(Rate, Centre, qint64(2 * Rate), [](double t) { return phasor(Carrier - Centre, t, 0.2); });
    Demodulator demodulator(source, Demodulator::Mode::Cw, Carrier, 500);
    // The span is given in source frames, not audio samples, and is set before the first read.
    // From 0.5 s to 1.25 s leaves 0.75 s of audio out of 2 s.
    demodulator.setSpan(qint64(0.5 * Rate), qint64(1.25 * Rate));
    std::vector<float> piece(100000);
    qint64 total = 0;
    for (qint64 n; (n = demodulator.read(piece.data(), qint64(piece.size()))) > 0;)
        total += n;
    EXPECT_NEAR(double(total), 0.75 * Demodulator::AudioRate, 0.01 * Demodulator::AudioRate);
}

} // namespace
