/*
 * Checks that a tuner keeps one band of a recording at its level and suppresses a tone beside it,
 * that a range read alone matches the same range read in sequence, and that output positions line
 * up with input positions. The tests build a synthetic MemorySource, put a Tuner on it and pull
 * the output through samples(), mostly by way of readAll().
 */
#include "SignalFixtures.h"

#include "recording/Tuner.h"

#include <gtest/gtest.h>

namespace {

constexpr double Rate = 327680;

std::vector<IqSample> readAll(SampleSource& source, qint64 first = 0, qint64 piece = 3000)
{
    std::vector<IqSample> out(size_t(source.count() - first));
    // Moves on by the number of samples received, so short reads are fine. A read that gives
    // nothing ends the loop and leaves the remainder of the vector at zero.
    for (qint64 done = 0; done < qint64(out.size());) {
        const qint64 n = source.samples(first + done, std::min(piece, qint64(out.size()) - done), out.data() + done);
        if (n <= 0)
            break;
        done += n;
    }
    return out;
}

struct CutCase {
    const char* name;
    double bandwidth;
    double inBand;       // offset of the kept tone from the band's centre
    double neighbour;    // offset of the neighbour from the band's centre
};

class TunerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TunerCut, KeepsItsSignalAndDropsItsNeighbourSixtyDecibelsDown)
{
    const CutCase& c = GetParam();
    const double band = 40000;   // the band's centre, from the recording's centre
    // The neighbour is 0.7 / 0.25 = 2.8 times as strong, about 9 dB, so a remainder 60 dB below
    // the kept tone means the neighbour itself fell by about 69 dB.
    MemorySource source(Rate, 7000000, qint64(0.5 * Rate), [&](double t) {
        return phasor(band + c.inBand, t, 0.25) + phasor(band + c.neighbour, t, 0.7);
    });
    Tuner tuner(source, band, c.bandwidth);
    EXPECT_GE(tuner.rate(), c.bandwidth);
    EXPECT_LE(tuner.rate(), 2 * c.bandwidth);
    EXPECT_DOUBLE_EQ(tuner.centre(), 7000000 + band);
    std::vector<IqSample> out = readAll(tuner);
    // Past the run-in at both ends.
    out = std::vector<IqSample>(out.begin() + qint64(out.size() / 5), out.end() - qint64(out.size() / 5));
    // The band's centre has moved to 0 Hz in the output, so the tone is sought at inBand without
    // the 40 kHz offset.
    const ToneFit fit = fitTone(out, c.inBand, tuner.rate());
    EXPECT_NEAR(10 * std::log10(fit.tonePower / (0.25 * 0.25)), 0.0, 0.2) << c.name;
    EXPECT_GT(10 * std::log10(fit.tonePower / fit.restPower), 60.0) << c.name;
}

// The kept tone lies within half the bandwidth of the centre and the neighbour beyond it. In the
// folding case, an output rate of 20480 would turn 20000 Hz into -480 Hz, close to the kept tone
// at 0.
INSTANTIATE_TEST_SUITE_P(Engine, TunerCut,
                         ::testing::Values(CutCase{"narrow", 500, 150, 700}, CutCase{"ssb", 2700, -1000, -2500},
                                           CutCase{"am", 9000, 3000, 9500}, CutCase{"wide", 50000, -20000, 45000},
                                           // A neighbour whose image after decimation falls next to the band.
                                           CutCase{"folding", 12500, 0, 20000}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(TunerRanges, ReadTheSameOnTheirOwnAsReadOnInSequence)
{
    MemorySource source(Rate, 0, qint64(0.3 * Rate), [](double t) {
        return phasor(21000, t, 0.3) + phasor(23500 + 2000 * std::sin(2 * M_PI * 3 * t), t, 0.2);
    });
    Tuner tuner(source, 22000, 5000);
    const std::vector<IqSample> whole = readAll(tuner);
    const qint64 start = tuner.count() / 2 + 17;
    std::vector<IqSample> alone(200);
    ASSERT_EQ(tuner.samples(start, 200, alone.data()), 200);
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_LT(std::abs(alone[i] - whole[size_t(start) + i]), 1e-4) << i;
}

TEST(TunerRanges, PutOutputSampleKAtInputSampleKTimesTheDecimation)
{
    // A click: the filtered click peaks where it was.
    std::vector<IqSample> samples(size_t(Rate / 10));
    const qint64 click = 20000;
    samples[size_t(click)] = IqSample(1, 0);
    MemorySource source(Rate, 0, samples);
    Tuner tuner(source, 0, 10000);
    const std::vector<IqSample> out = readAll(tuner);
    const auto peak = std::max_element(out.begin(), out.end(), [](IqSample a, IqSample b) { return std::abs(a) < std::abs(b); });
    // With a decimation of 32, for example, input sample 20000 belongs at output sample 625; one
    // output sample of error is allowed.
    EXPECT_NEAR(double(peak - out.begin()), double(click) / tuner.decimation(), 1.0);
}

} // namespace
