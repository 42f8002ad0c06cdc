/*
 * Cuts a narrow band out of a synthetic wideband recording, writes it as a recording and reads
 * that back. The source holds a wanted tone inside the band and a stronger one just outside it.
 * The cut is opened under the name the writer reports, and a tone fit then weighs the wanted tone
 * against the rest. The same body runs for a SigMF pair and for a WAV with an auxi chunk.
 */
#include "SignalFixtures.h"

#include "files/PlacedFile.h"
#include "recording/NarrowbandCut.h"
#include "recording/RecordingSamples.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CutFormat {
    const char* name;
    RecordingOutput::Format format;
    bool auxi;
    const char* target;
};

class NarrowbandCutFormats : public ::testing::TestWithParam<CutFormat> {};

// A cut reads back as a recording of its own: at the band's centre, at a whole rate between the
// bandwidth and twice it, its signal kept and its neighbour 60 dB down.
TEST_P(NarrowbandCutFormats, KeepsTheSignalAtTheNewCentreAndDropsTheNeighbour)
{
    const CutFormat& c = GetParam();
    constexpr double Rate = 327680;
    constexpr double Centre = 7000000;
    constexpr double Band = 7040000;
    constexpr double Width = 2700;
    // The band lies 40000 Hz above the source's centre, so the tones are at 40300 and 42600 Hz
    // here and would be at +300 and +2600 Hz in the cut. Half the width is 1350 Hz: one is inside,
    // the other outside.
    MemorySource source(Rate, Centre, qint64(0.4 * Rate), [&](double t) {
        return phasor(Band - Centre + 300, t, 0.25) + phasor(Band - Centre + 2600, t, 0.5);
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QLatin1String(c.target));
    PlacedFile primary(RecordingOutput::primaryName(target, c.format));
    ASSERT_TRUE(primary.open());
    RecordingOutput::Settings settings;
    settings.format = c.format;
    settings.auxi = c.auxi;
    const NarrowbandCut::Result result =
        NarrowbandCut::write(source, Band, Width, qint64(0.1 * Rate), qint64(0.3 * Rate), primary, settings);
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    RecordingSamples cut;
    ASSERT_TRUE(cut.open(result.written)) << cut.errorString().toStdString();
    EXPECT_TRUE(cut.hasCentre());
    EXPECT_DOUBLE_EQ(cut.centre(), Band);
    EXPECT_GE(cut.rate(), Width);
    EXPECT_LE(cut.rate(), 2 * Width);
    EXPECT_EQ(cut.rate(), result.sampleRate);
    // The two positions passed to write are a start and an end, 0.1 s and 0.3 s, hence 0.2 s of
    // samples.
    EXPECT_NEAR(double(cut.count()), 0.2 * cut.rate(), 2);
    std::vector<IqSample> samples(size_t(cut.count()));
    ASSERT_EQ(cut.samples(0, cut.count(), samples.data()), cut.count());
    const ToneFit fit = fitTone(samples, 300, cut.rate());
    EXPECT_NEAR(10 * std::log10(fit.tonePower / (0.25 * 0.25)), 0.0, 0.2);
    EXPECT_GT(10 * std::log10(fit.tonePower / fit.restPower), 60.0);
}

INSTANTIATE_TEST_SUITE_P(Engine, NarrowbandCutFormats,
                         ::testing::Values(CutFormat{"sigmf", RecordingOutput::Format::Sigmf, false, "cut.sigmf-meta"},
                                           CutFormat{"wavAuxi", RecordingOutput::Format::Wav, true, "cut.wav"}),
                         [](const ::testing::TestParamInfo<CutFormat>& info) { return std::string(info.param.name); });

} // namespace
