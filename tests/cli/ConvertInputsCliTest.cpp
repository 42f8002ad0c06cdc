/*
 * Converts generated recordings with the convert command and reads the results back through
 * RecordingSamples. A plain conversion or a span of time must give equal samples; a cut with
 * --freq and --bandwidth must move its band to 0 Hz, keep the signal there and remove the stronger
 * one beside it. The input holds two tones placed relative to the band, and its name carries the
 * rate and the centre, as do the names given to the outputs. The last tests cover the names and
 * folders of the output, and refusals that must write nothing.
 */
#include "recording/PcmWavWriter.h"
#include "recording/RecordingSamples.h"
#include "recording/SignalFixtures.h"
#include "recording/Tuner.h"
#include "support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr qint64 Rate = 81920;
constexpr qint64 Centre = 7000000;
// 10 kHz above the centre, well inside the recorded band, which reaches 40960 Hz to either side.
constexpr qint64 Band = 7010000;   // the band cut out
// That is 7011000 Hz in the recording and 1000 Hz in a cut, where the band's centre becomes zero.
constexpr double Wanted = 1000;    // the signal kept, above the band's centre
// At 7020000 Hz it is outside the 5 kHz cut, which ends at 7012500 Hz. At 8192 samples per second
// it would fold to 10000 - 8192 = 1808 Hz if the filters let it through.
constexpr double Neighbour = 10000; // a stronger one beside the band

// A 32-bit WAV of one second: the wanted signal and its stronger neighbour, I in the left sample.
bool writeWav(const QString& name, qint64 rate = Rate)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Eight bytes per frame, two samples of 32 bits; they can stay uninitialized because the loop
    // fills each of them.
    QByteArray frames(rate * 8, Qt::Uninitialized);
    for (qint64 n = 0; n < rate; ++n) {
        const double t = double(n) / double(rate);
        const IqSample x = phasor(double(Band - Centre) + Wanted, t, 0.2) + phasor(double(Band - Centre) + Neighbour, t, 0.6);
        // The two amplitudes add up to at most 0.8, and 0.8 * 2e9 = 1.6e9 stays below the
        // 2147483647 that a qint32 can hold.
        qToLittleEndian<qint32>(qint32(std::lround(x.real() * 2e9)), frames.data() + 8 * n);
        qToLittleEndian<qint32>(qint32(std::lround(x.imag() * 2e9)), frames.data() + 8 * n + 4);
    }
    PcmWavWriter writer(file, quint32(rate), 32);
    return writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish();
}

std::vector<IqSample> allSamples(RecordingSamples& recording)
{
    std::vector<IqSample> samples(size_t(recording.count()));
    // A short read gives an empty vector, so that the size checks in the tests fail instead of
    // stale zeros being compared.
    return recording.samples(0, recording.count(), samples.data()) == recording.count() ? samples
                                                                                        : std::vector<IqSample>{};
}

// A file that is missing or isn't JSON gives an empty object, in which each lookup fails to match.
QJsonObject metaOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject{};
}

TEST(ConvertInputs, AWavBecomesAnotherFormatWithEqualSamples)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("File2_81920Spls_7000000Hz.wav"));
    ASSERT_TRUE(writeWav(wav));
    RecordingSamples original;
    ASSERT_TRUE(original.open(wav));
    // The original is read by the same class as the results, so the samples can be compared
    // exactly, without a tolerance.
    const std::vector<IqSample> expected = allSamples(original);
    ASSERT_EQ(expected.size(), size_t(Rate));
    struct Case {
        QString format;
        QString out;
        QStringList more;
        qint64 first;
        qint64 count;
    };
    // Times become frames: 0.25 s is frame 20480, and the span up to 0.5 s has 20480 frames, the
    // end not included.
    const Case cases[] = {
        {QStringLiteral("sigmf"), QStringLiteral("whole.sigmf-meta"), {}, 0, Rate},
        {QStringLiteral("wav"), QStringLiteral("span_7000000Hz.wav"), {QStringLiteral("--from"), QStringLiteral("0.25"), QStringLiteral("--to"), QStringLiteral("0.5")}, Rate / 4, Rate / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const QString out = dir.filePath(c.out);
        const CliRun run = runCli(QStringList{QStringLiteral("convert"), wav, QStringLiteral("--format"), c.format,
                                              QStringLiteral("--out"), out} + c.more);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(out + QStringLiteral(": ") + QString::number(c.count) + QStringLiteral(" frames")))
            << run.out.toStdString();
        RecordingSamples converted;
        ASSERT_TRUE(converted.open(out)) << converted.errorString().toStdString();
        EXPECT_EQ(converted.rate(), Rate);
        EXPECT_EQ(converted.centre(), Centre);
        const std::vector<IqSample> samples = allSamples(converted);
        // The size has to be settled first: std::equal goes by the length of the converted
        // samples, so a result that is too short, or empty, would pass it.
        ASSERT_EQ(samples.size(), size_t(c.count));
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin() + c.first));
    }
}

TEST(ConvertInputs, ACutKeepsItsSignalDropsItsNeighbourAndCarriesItsCentreAndRate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("File2_81920Spls_7000000Hz.wav"));
    ASSERT_TRUE(writeWav(wav));
    // The cut rate is the recording's rate divided by a whole number: 81920 / 10 = 8192, which
    // makes the name File2_8192Spls_7010000Hz.
    const qint64 cutRate = Rate / Tuner::decimationFor(Rate, 5000, Tuner::Rate::Whole);
    const QString named = QStringLiteral("File2_%1Spls_%2Hz").arg(cutRate).arg(Band);
    struct Case {
        QStringList args;
        QString written;   // the file to open
    };
    // Without --format the result is a WAV, so the second case expects the .WAV suffix.
    const Case cases[] = {
        {{QStringLiteral("--dir"), dir.path(), QStringLiteral("--format"), QStringLiteral("sigmf")},
         dir.filePath(named + QStringLiteral(".sigmf-meta"))},
        {{QStringLiteral("--dir"), dir.path()}, dir.filePath(named + QStringLiteral(".WAV"))},
        // Without a name that says it, the auxi chunk carries the centre.
        {{QStringLiteral("--out"), dir.filePath(QStringLiteral("cut.wav")), QStringLiteral("--auxi")},
         dir.filePath(QStringLiteral("cut.wav"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const CliRun run = runCli(QStringList{QStringLiteral("convert"), wav, QStringLiteral("--freq"),
                                              QString::number(Band), QStringLiteral("--bandwidth"),
                                              QStringLiteral("5000")} + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(c.written + QStringLiteral(": "))) << run.out.toStdString();
        RecordingSamples cut;
        ASSERT_TRUE(cut.open(c.written)) << cut.errorString().toStdString();
        // The rate must hold the 5 kHz asked for but not be more than twice that; 8192 lies
        // between.
        EXPECT_GE(cutRate, 5000);
        EXPECT_LE(cutRate, 10000);
        EXPECT_EQ(cut.rate(), cutRate);
        // A recording may have no centre, so this is settled before the value is compared.
        ASSERT_TRUE(cut.hasCentre());
        EXPECT_EQ(cut.centre(), Band);
        std::vector<IqSample> samples = allSamples(cut);
        ASSERT_NEAR(double(samples.size()), double(cutRate), 2);
        // The filters' run-in at either end left out.
        samples = std::vector<IqSample>(samples.begin() + cutRate / 10, samples.end() - cutRate / 10);
        const ToneFit fit = fitTone(samples, Wanted, double(cutRate));
        // The power of a complex tone is its amplitude squared, so the root is compared with the
        // 0.2 that writeWav() used.
        EXPECT_NEAR(std::sqrt(fit.tonePower), 0.2, 0.02);
        // The neighbour has three times the amplitude, about 9.5 dB more than the wanted tone, so
        // this margin can't be reached unless the filters remove it.
        EXPECT_GT(fit.ratioDb(), 55);
    }
    // Written by the first of the cases; the rate must be in the metadata itself and not only in
    // the file's name.
    const QJsonObject meta = metaOf(dir.filePath(named + QStringLiteral(".sigmf-meta")));
    EXPECT_EQ(meta[QStringLiteral("global")][QStringLiteral("core:sample_rate")].toDouble(), double(cutRate));
}

TEST(ConvertInputs, ACutOutsideTheRecordingIsRefusedSayingTheBand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("File2_81920Spls_7000000Hz.wav"));
    ASSERT_TRUE(writeWav(wav));
    const QString out = dir.filePath(QStringLiteral("cut.wav"));
    // A cut of 3000 Hz around 7050000 starts at 7048500, above the upper edge of 7040960, so no
    // part of it was recorded.
    const CliRun run = runCli({QStringLiteral("convert"), wav, QStringLiteral("--freq"), QStringLiteral("7050000"),
                               QStringLiteral("--bandwidth"), QStringLiteral("3000"), QStringLiteral("--out"), out});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("outside the band of \"%1\", 6959040 to 7040960 Hz").arg(wav)))
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ConvertInputs, AMissingFolderIsMadeAndEachFormatGetsANameOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("File2_81920Spls_7000000Hz.wav"));
    ASSERT_TRUE(writeWav(wav));
    const QString folder = dir.filePath(QStringLiteral("made/deeper"));
    // The first word of each list is the value of --format and any others are further options,
    // which is why the list goes last on the command line.
    for (const QStringList& format : {QStringList{QStringLiteral("wav")}, QStringList{QStringLiteral("wav16"), QStringLiteral("--auxi")},
                                      QStringList{QStringLiteral("sigmf16")}}) {
        const CliRun run = runCli(QStringList{QStringLiteral("convert"), wav, QStringLiteral("--dir"), folder,
                                              QStringLiteral("--format")} + format);
        ASSERT_EQ(run.exitCode, 0) << format.join(' ').toStdString() << run.err.toStdString();
    }
    const QString base = QStringLiteral("File2_81920Spls_7000000Hz");
    // The order is that of the character codes: "." comes before "_", and "W" before "s". The _16
    // keeps the 16-bit WAV from landing on the name of the 32-bit one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({base + QStringLiteral(".WAV"), base + QStringLiteral(".sigmf-data"),
                           base + QStringLiteral(".sigmf-meta"), base + QStringLiteral("_16.WAV")}));
    QFile sixteen(QDir(folder).filePath(base + QStringLiteral("_16.WAV")));
    ASSERT_TRUE(sixteen.open(QIODevice::ReadOnly));
    // The RIFF header takes 12 bytes and a plain fmt chunk 24, so the name of the next chunk is at
    // byte 36.
    EXPECT_EQ(sixteen.read(40).mid(36), QByteArray("auxi"));
    EXPECT_EQ(metaOf(QDir(folder).filePath(base + QStringLiteral(".sigmf-meta")))[QStringLiteral("global")]
                  [QStringLiteral("core:datatype")].toString(),
              QStringLiteral("ci16_le"));
}

TEST(ConvertInputs, ABatchOfCutsIsCheckedByTheNamesTheCutsGet)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two names, one cut name: both rates cut 5 kHz wide give 8192 samples per second.
    const QString fast = dir.filePath(QStringLiteral("x_81920Spls_7000000Hz.wav"));
    // 81920 / 10 and 40960 / 5 are both 8192, and the rest of the name is the same, so the two
    // results would share one file.
    const QString slow = dir.filePath(QStringLiteral("x_40960Spls_7000000Hz.wav"));
    ASSERT_TRUE(writeWav(fast) && writeWav(slow, 40960));
    const QString folder = dir.filePath(QStringLiteral("cuts"));
    // Made beforehand, so that the check at the end speaks of files not written and not of a
    // folder that isn't there.
    ASSERT_TRUE(QDir().mkpath(folder));
    const CliRun run = runCli({QStringLiteral("convert"), fast, slow, QStringLiteral("--freq"), QString::number(Band),
                               QStringLiteral("--bandwidth"), QStringLiteral("5000"), QStringLiteral("--dir"), folder});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("would both be written as \"%1\"")
                                     .arg(QDir(folder).filePath(QStringLiteral("x_8192Spls_7010000Hz.WAV")))))
        << run.err.toStdString();
    // Not even the first cut may be written: the names of the whole batch are compared before any
    // work starts.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

} // namespace
