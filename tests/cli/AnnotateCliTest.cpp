/*
 * Runs the annotate command on small WAV files made in a temporary folder, and checks its exit
 * code, its text and the SigMF metadata it leaves beside the recording. Each test builds its
 * recording with writeWav(), puts a command line together with addArgs() and then reads the
 * metadata back, either through --list or as bytes. A refused command has to leave the folder as
 * it was, which is checked by comparing the contents before and after.
 */
#include "recording/PcmWavWriter.h"
#include "support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Also the width of the band in Hz: 7000000 less and plus 81920 / 2 gives the two edges.
constexpr quint32 Rate = 81920;

// One second of silence, 16 or 32 bits, centre 7 MHz by its name: the band is 6959040 to
// 7040960 Hz.
QString writeWav(const QTemporaryDir& dir, int bits)
{
    const QString name = dir.filePath(QStringLiteral("File%1_81920Spls_7000000Hz.WAV").arg(bits));
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    PcmWavWriter writer(file, Rate, bits);
    const QByteArray bytes(qsizetype(Rate) * 2 * (bits / 8), '\0');
    // The first step that fails ends the chain and gives an empty name, which the tests assert
    // against. The file is closed on return, so the command finds it complete.
    return writer.begin() && writer.append(bytes.constData(), bytes.size()) && writer.finish() ? name : QString();
}

// A file that can't be opened reads as empty, so a comparison of contents alone doesn't tell a
// missing file from an empty one.
QByteArray contents(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList addArgs(const QString& rec, const char* from, const char* to, const char* low, const char* high, const char* label)
{
    return {QStringLiteral("annotate"), rec, QStringLiteral("--from"), QLatin1String(from), QStringLiteral("--to"),
            QLatin1String(to), QStringLiteral("--low"), QLatin1String(low), QStringLiteral("--high"), QLatin1String(high),
            QStringLiteral("--label"), QLatin1String(label)};
}

TEST(AnnotateCli, AddsListsInStartOrderAndRemovesByNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = writeWav(dir, 32);
    ASSERT_FALSE(wav.isEmpty());
    // Only the last suffix is dropped, which gives File32_81920Spls_7000000Hz.sigmf-meta in the
    // same folder.
    const QString meta = dir.filePath(QFileInfo(wav).completeBaseName() + QStringLiteral(".sigmf-meta"));

    CliRun run = runCli(addArgs(wav, "0.5", "0.75", "7010000", "7012000", "AM station"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, meta + QStringLiteral(": annotation 1 of 1, the metadata made for it\n"));
    // The second one is added through the metadata and starts earlier.
    run = runCli(addArgs(meta, "0.25", "1", "6990000", "6990500", "CW"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, meta + QStringLiteral(": annotation 1 of 2\n"));

    run = runCli({QStringLiteral("annotate"), wav, QStringLiteral("--list")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("1\t0.250000 s to 1.000000 s\t6990000 to 6990500 Hz\tCW\n"
                                      "2\t0.500000 s to 0.750000 s\t7010000 to 7012000 Hz\tAM station\n"));
    const QJsonArray written = QJsonDocument::fromJson(contents(meta)).object().value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(written.size(), 2);
    // Times are stored as samples: 0.25 s * 81920 = 20480 for the start, and 0.75 s gives a count
    // of 61440. The annotation added last is at index 0 because it starts first.
    EXPECT_EQ(written.at(0).toObject().value(QStringLiteral("core:sample_start")).toInteger(), Rate / 4);
    EXPECT_EQ(written.at(0).toObject().value(QStringLiteral("core:sample_count")).toInteger(), Rate * 3 / 4);

    // The number is the place in the list, not the order of adding: 1 is "CW", added second. "AM
    // station" then moves up from 2 to 1.
    run = runCli({QStringLiteral("annotate"), wav, QStringLiteral("--remove"), QStringLiteral("1")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = runCli({QStringLiteral("annotate"), meta, QStringLiteral("--list")});
    EXPECT_EQ(run.out, QStringLiteral("1\t0.500000 s to 0.750000 s\t7010000 to 7012000 Hz\tAM station\n"));
}

TEST(AnnotateCli, RefusesASelectionOutsideTheRecordingAndChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = writeWav(dir, 16);
    ASSERT_FALSE(wav.isEmpty());
    const QString meta = dir.filePath(QFileInfo(wav).completeBaseName() + QStringLiteral(".sigmf-meta"));
    struct Case {
        const char* from;
        const char* to;
        const char* low;
        const char* high;
        const char* says;
    };
    // In turn: an end past the one second, a start before zero, an empty span, a low edge under
    // the band, a high edge 40 Hz over it, and edges the wrong way round.
    const Case cases[] = {
        {"0.5", "1.01", "6990000", "7000000", "which is 0 to 1.000000 s"},
        {"-0.1", "0.5", "6990000", "7000000", "which is 0 to 1.000000 s"},
        {"0.5", "0.5", "6990000", "7000000", "not a span"},
        {"0.5", "0.6", "6950000", "7000000", "which is 6959040 to 7040960 Hz"},
        {"0.5", "0.6", "7000000", "7041000", "which is 6959040 to 7040960 Hz"},
        {"0.5", "0.6", "7000000", "6990000", "not a band"},
    };
    // Without metadata first, then with the metadata one annotation made.
    for (const bool withMeta : {false, true}) {
        // The pass without metadata has to run first, since the annotation made here stays in the
        // folder.
        if (withMeta) {
            ASSERT_EQ(runCli(addArgs(wav, "0", "0.1", "6990000", "7000000", "kept")).exitCode, 0);
        }
        // Taken after the "kept" annotation is added, so it is the state that every refusal must
        // preserve.
        const QByteArray before = contents(meta);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.low + " " + c.high);
            const CliRun run = runCli(addArgs(withMeta ? meta : wav, c.from, c.to, c.low, c.high, "x"));
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
            // Needed beside the comparison of contents: in the first pass a refusal must not even
            // create an empty metadata file.
            EXPECT_EQ(QFile::exists(meta), withMeta);
            EXPECT_EQ(contents(meta), before);
        }
    }
    // The two are the WAV and the metadata of the second pass.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);   // no temporary file left behind
}

TEST(AnnotateCli, Refuses24BitsNamingConvert)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = writeWav(dir, 24);
    ASSERT_FALSE(wav.isEmpty());
    // The selection itself lies inside the recording, so only the sample width can be the reason.
    // That ends with 1, where a bad selection ends with 2.
    const CliRun run = runCli(addArgs(wav, "0", "0.5", "6990000", "7000000", "x"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("24-bit"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("qvnlink-cli convert"))) << run.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(wav).fileName()});
}

} // namespace
