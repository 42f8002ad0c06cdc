/*
 * Checks how a conversion or cut is planned, run, cancelled and refused. Conversion::plan takes a
 * request and an input path and settles the kind, target, files and fault; Conversion::run takes
 * the same request with that plan and does the writing. A fault may come from either step, so the
 * tests look at both. Raw input is made by rawTone, and the WAV files used as input for cuts are
 * themselves the result of a first conversion.
 */
#include "recording/Conversion.h"
#include "recording/RecordFlags.h"
#include "recording/RecordingEncoder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Format = RecordingOutput::Format;

// A tone recorded at 40 960 samples/s in pieces of 2048 bytes, as raw recorder data.
QByteArray rawTone(int pairCount)
{
    // The pair holds the sine and cosine of one angle, which advances 0.2 radians per sample: 0.2
    // / (2 pi) * 40960 is about 1304 Hz. 5000 pairs last about 0.12 s.
    std::vector<SamplePair> pairs;
    for (int n = 0; n < pairCount; ++n)
        pairs.push_back({qint32(std::lround(30000 * std::sin(0.2 * n))), qint32(std::lround(30000 * std::cos(0.2 * n)))});
    return RecordingEncoder(RecordFlags::recording(0, 2048)).encode(pairs);
}

// The window's cut and the command's batch name a file alike: the rate and centre parts of a
// download's name carry the new rate and centre, wherever they stand; a name without them gets
// them at its end.
TEST(Conversion, NamesInAFolder)
{
    // A cutRate of 0 means no cut: the 7084000 passed with each row is then ignored and the name
    // keeps its own rate and centre. A missing rate goes in ahead of the centre, as in the fourth
    // row. The _16 is added for the uncut Wav16 but not for the cut to Sigmf16, and one already in
    // the name stays.
    const struct {
        const char* input;
        qint64 cutRate;
        Format format;
        const char* target;
    } cases[] = {
        {"File3_327680Spls_7074000Hz.HEX", 20480, Format::Wav, "File3_20480Spls_7084000Hz.WAV"},
        {"File3_327680Spls_7074000Hz.HEX", 0, Format::Wav16, "File3_327680Spls_7074000Hz_16.WAV"},
        {"tone.sigmf-meta", 2560, Format::Sigmf16, "tone_2560Spls_7084000Hz.sigmf-meta"},
        {"rec_7074000Hz_16.WAV", 2560, Format::Wav, "rec_2560Spls_7084000Hz_16.WAV"},
        {"File3_327680Spls_7074000Hz.WAV", 0, Format::Sigmf, "File3_327680Spls_7074000Hz.sigmf-meta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Conversion::targetInFolder(QStringLiteral("/out"), QStringLiteral("/in/") + QLatin1String(c.input),
                                             c.cutRate, 7084000, c.format),
                  QStringLiteral("/out/") + QLatin1String(c.target));
    }
}

// What is known before anything is converted: the kind read from the first bytes, the rate from
// the name, the target, and a cut's band checked against the recording's.
TEST(Conversion, PlansKindRateTargetAndBand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The three inputs hold the same raw bytes, so differences in their plans come from the names
    // alone. The .wav one must still be seen as raw data, and the nameless one offers no rate.
    const QString hex = writeFile(dir.filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")), rawTone(5000));
    const QString rawAsWav = writeFile(dir.filePath(QStringLiteral("File2_40960Spls_7074000Hz.wav")), rawTone(5000));
    const QString nameless = writeFile(dir.filePath(QStringLiteral("nameless.HEX")), rawTone(5000));
    Conversion::Request toWav;
    toWav.folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(toWav.folder));
    // This conversion is really run, because the cuts below need a WAV as input. The first row of
    // the table then plans it once more and must still find no fault.
    const Conversion::Plan wavPlan = Conversion::plan(toWav, hex);
    ASSERT_EQ(wavPlan.fault, Conversion::Fault::None) << wavPlan.faultText.toStdString();
    const Conversion::Result converted = Conversion::run(toWav, wavPlan);
    ASSERT_TRUE(converted.written) << converted.error.toStdString();
    const QString wav = converted.mainName;
    EXPECT_EQ(converted.files, QStringList{wav});

    Conversion::Request cut = toWav;
    cut.format = Format::Sigmf;
    // The recording spans 7074000 Hz plus and minus half its rate of 40960, so from 7053520 to
    // 7094480 Hz. A cut 2000 Hz wide at 7084000 fits in; one at 7100000 lies beyond the upper
    // edge.
    cut.frequency = 7084000;
    cut.bandwidth = 2000;
    Conversion::Request outside = cut;
    outside.frequency = 7100000;
    const struct {
        const Conversion::Request* request;
        QString input;
        Conversion::InputKind kind;
        Conversion::Fault fault;
        const char* target;   // in the folder
        int files;
    } cases[] = {
        {&toWav, hex, Conversion::InputKind::Raw, Conversion::Fault::None, "File1_40960Spls_7074000Hz.WAV", 1},
        {&toWav, rawAsWav, Conversion::InputKind::Raw, Conversion::Fault::None, "File2_40960Spls_7074000Hz.WAV", 1},
        {&toWav, nameless, Conversion::InputKind::Raw, Conversion::Fault::Usage, "nameless.WAV", 1},
        {&cut, wav, Conversion::InputKind::Wav, Conversion::Fault::None, "File1_2560Spls_7084000Hz.sigmf-meta", 2},
        {&outside, wav, Conversion::InputKind::Wav, Conversion::Fault::Refused, nullptr, 0},
    };
    for (const auto& c : cases) {
        // The suffix tells the cuts apart from whole conversions in a failure's trace.
        SCOPED_TRACE(c.input.toStdString() + (c.request->frequency ? " cut" : ""));
        const Conversion::Plan plan = Conversion::plan(*c.request, c.input);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.fault, c.fault) << plan.faultText.toStdString();
        // Only a refusal sets stopsAll. The Usage fault for the missing rate does not, and its
        // target is planned all the same.
        EXPECT_EQ(plan.stopsAll, c.fault == Conversion::Fault::Refused);
        if (c.fault == Conversion::Fault::None && c.kind == Conversion::InputKind::Raw) {
            EXPECT_EQ(plan.rate.value_or(0), 40960);
        }
        // A refused cut has no target to compare. SigMF counts two files, meta and data, where WAV
        // counts one.
        if (c.target) {
            EXPECT_EQ(plan.target, QDir(toWav.folder).filePath(QLatin1String(c.target)));
            EXPECT_EQ(plan.files.size(), c.files);
        }
    }
}

// A run stopped by its cancel flag leaves nothing behind, on each of the three paths.
TEST(Conversion, ACancelledRunLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex = writeFile(dir.filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")), rawTone(20000));
    Conversion::Request toWav;
    // The WAV is written beside its source, while each cancelled run below gets a folder of its
    // own, so that whatever lies there came from that run.
    toWav.folder = dir.path();
    const Conversion::Result converted = Conversion::run(toWav, Conversion::plan(toWav, hex));
    ASSERT_TRUE(converted.written) << converted.error.toStdString();

    Conversion::Request raw;
    raw.format = Format::Wav16;
    Conversion::Request frames;
    frames.format = Format::Sigmf;
    Conversion::Request cut;
    cut.format = Format::Sigmf16;
    cut.frequency = 7080000;
    cut.bandwidth = 3000;
    const struct {
        Conversion::Request* request;
        QString input;
    } cases[] = {{&raw, hex}, {&frames, converted.mainName}, {&cut, converted.mainName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(RecordingOutput::formatName(c.request->format).toStdString());
        QTemporaryDir out;
        // The folder is set through the pointer, which is why the table holds pointers to requests
        // that can be changed.
        c.request->folder = out.path();
        // Already set when the run begins, so the run has to end through its cancel check rather
        // than by finishing its work first.
        const std::atomic<bool> stop{true};
        const Conversion::Result result =
            Conversion::run(*c.request, Conversion::plan(*c.request, c.input), {}, &stop);
        EXPECT_FALSE(result.written);
        // A cancelled run reports the Failed fault as well; stopped is what tells it from a real
        // failure.
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.fault, Conversion::Fault::Failed);
        // Hidden entries are listed too, so a leftover working file under a hidden name would also
        // fail the test.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

} // namespace

// Refusals name the command's options for the command, and what the user chose for the window,
// whose user has no options to give: each case once each way.
TEST(Conversion, RefusalsNameOptionsOnlyForTheCommand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex = writeFile(dir.filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")), rawTone(5000));
    const QString rateless = writeFile(dir.filePath(QStringLiteral("rateless.HEX")), rawTone(5000));
    // The rate is in place but the centre is not, so whole conversions have what they need and
    // just the cut lacks something.
    const QString centreless = writeFile(dir.filePath(QStringLiteral("File3_40960Spls_x.HEX")), rawTone(5000));
    // The name is complete, so the refusal has to come from the content.
    const QString text = writeFile(dir.filePath(QStringLiteral("File4_40960Spls_7074000Hz.HEX")),
                                   QByteArray(3 * 4096, 'x'));

    Conversion::Request plain;
    plain.folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(plain.folder));
    Conversion::Request late = plain;
    // 100 s is far past the end of a recording that lasts about 0.12 s.
    late.from = 100;
    Conversion::Request cut = plain;
    cut.frequency = 7074000;
    cut.bandwidth = 2000;
    Conversion::Request outside = cut;
    // Far above the recording's upper edge at 7094480 Hz.
    outside.frequency = 7200000;
    Conversion::Request wide = cut;
    // Wider than the 40960 Hz that the recording covers, so it fits at no frequency.
    wide.bandwidth = 50000;
    const struct {
        const Conversion::Request* request;
        QString input;
        const char* option;   // in the command's text
        const char* chosen;   // in the window's instead
    } cases[] = {
        {&plain, rateless, "--rate", "its name must hold"},
        {&plain, text, "--layout", "it may be a text"},
        {&late, hex, "--from 100", "the start at 100 s"},
        {&cut, centreless, "--freq", "the cut cannot be placed"},
        {&outside, hex, "--freq 7200000 Hz", "The cut's frequency 7200000 Hz"},
        {&wide, hex, "--bandwidth 50000 Hz", "The cut's bandwidth 50000 Hz"},
    };
    for (const auto& c : cases) {
        for (const bool command : {true, false}) {
            SCOPED_TRACE(std::string(c.option) + (command ? " command" : " window"));
            // A copy, because the table's requests are shared between rows and commandWords
            // differs in each round.
            Conversion::Request request = *c.request;
            request.commandWords = command;
            const Conversion::Plan plan = Conversion::plan(request, c.input);
            // Some refusals are known when planning, others only once the data is read. A plan
            // with a fault is not run; its own text is taken.
            const QString said = plan.fault != Conversion::Fault::None ? plan.faultText
                                                                       : Conversion::run(request, plan).error;
            EXPECT_TRUE(said.contains(c.input)) << said.toStdString();
            if (command) {
                EXPECT_TRUE(said.contains(QLatin1String(c.option))) << said.toStdString();
            } else {
                EXPECT_TRUE(said.contains(QLatin1String(c.chosen))) << said.toStdString();
                // Looking for the bare dashes catches any option in the window's text, not just
                // the one listed in this row.
                EXPECT_FALSE(said.contains(QLatin1String("--"))) << said.toStdString();
            }
        }
    }
}
