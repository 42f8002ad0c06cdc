/*
 * Checks the conversion of raw recorder data to WAV and SigMF, mostly by running the command line
 * on files in a temporary folder and comparing exit code, stderr and the bytes written. The
 * expected bytes mostly come from makeRecording, which encodes random pairs and works out the
 * matching WAV without the converter; namedRecording stores such data under a name that carries
 * the rate and the centre frequency. Two tests call the library directly, for the rate in a file
 * name and for progress. Exit code 2 stands for a request refused as given, 1 for a run without a
 * good result.
 */
#include "recording/AuxiChunk.h"
#include "recorder/DeviceRecords.h"
#include "recording/RecordingConverter.h"
#include "recording/RecordingDecoder.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include "support/SndfileReader.h"
#include "support/TestEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

#include <vector>

using namespace testcodec;

namespace {

// EXPECT rather than ASSERT: GoogleTest's ASSERT macros return without a value, which a function
// returning QByteArray cannot do. A file that does not open marks the test as failed, and the
// caller goes on with an empty array.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// Raw recorder data from the test's own encoder, and the WAV an independent reading of the
// same pairs gives: the header as its table says, then every block's pairs and the repeats
// that fill the last block (zero differences).
struct Recording {
    // Whole blocks of 4096 bytes. Neither the rate nor the swap enters the encoding, so the same
    // raw data can be held against more than one WAV.
    QByteArray raw;
    // The complete file expected, header included. Rate code and swap show only here.
    QByteArray wav;
};

// Encodes pairCount random pairs block by block and builds the WAV from the pairs themselves, so
// the expected bytes do not depend on the program's decoder. encodeBlock moves next past the pairs
// it took; the replay then works out how they fall into pieces. piece is a size in bytes and has
// to divide 4096. The tests rely on the same count and seed giving the same pairs.
Recording makeRecording(int rateCode, int piece, bool swap, size_t pairCount, unsigned seed)
{
    const std::vector<Pair> pairs = randomPairs(pairCount, seed);
    Recording r;
    std::vector<Pair> decoded;
    size_t next = 0;
    // The body runs before the test, so even an empty list of pairs gives one block. The loop ends
    // with the block that took the last pair.
    do {
        const size_t before = next;
        r.raw += encodeBlock(pairs, next, piece);
        // Pieces: each starts from 0; a piece coded after the pairs ran out holds zeros only.
        // Replaying the encoder's budget gives the pairs each piece holds.
        size_t taken = before;
        // 2048 gives two rounds, 256 gives sixteen. taken runs on across them, from the block's
        // first pair up to next, where encodeBlock stopped.
        for (int offset = 0; offset < 4096; offset += piece) {
            Bits budget;
            Pair last{0, 0};
            // Another pair goes in only while at least 74 of the piece's bits are free. budget
            // collects the codes just to measure their length. The condition has to match the
            // encoder's, or the expected pairs would be off from the first piece that differs. A
            // 256-byte piece has 2048 bits, so the loop stops once more than 1974 are used.
            while (8 * piece - budget.size() >= 74) {
                Pair p = last;
                qint32 d1 = 0;
                qint32 d2 = 0;
                if (taken < next) {
                    p = pairs[taken++];
                    // Subtracting as unsigned wraps modulo 2^32, where a signed overflow would be
                    // undefined. From -2000000000 to 2000000000 the step is 4000000000, which
                    // becomes -294967296 as qint32.
                    d1 = qint32(quint32(p.c1) - quint32(last.c1));
                    d2 = qint32(quint32(p.c2) - quint32(last.c2));
                }
                codeDifference(budget, d1);
                codeDifference(budget, d2);
                decoded.push_back(p);
                last = p;
            }
        }
    } while (next < pairs.size());
    const QByteArray samples = frames(decoded, rateCode, swap);
    // The RIFF size counts what follows its own first 8 bytes, so a 44-byte header adds 36 to the
    // samples. With 3536 bytes of samples the two sizes are 3572 and 3536.
    r.wav = wavHeader(rateCode, quint32(samples.size() + 36), quint32(samples.size())) + samples;
    return r;
}

// Three rates, three piece sizes and both swap settings, compared as whole files. The first case
// leaves out --layout, so the converter has to find the 4096 itself.
TEST(ConvertCli, ConvertsByteForByte)
{
    struct Case {
        QStringList options;
        // Has to agree with the --rate in options: 0 goes with 40960, 1 with 81920 and 3 with
        // 327680. piece and swap pair up with --layout and --swap in the same way.
        int rateCode;
        int piece;
        bool swap;
    };
    const Case cases[] = {
        {{QStringLiteral("--rate"), QStringLiteral("40960")}, 0, 4096, false},
        {{QStringLiteral("--rate"), QStringLiteral("327680"), QStringLiteral("--layout"), QStringLiteral("2048")}, 3, 2048, false},
        {{QStringLiteral("--swap"), QStringLiteral("--rate"), QStringLiteral("81920"), QStringLiteral("--layout"),
          QStringLiteral("256")},
         1, 256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The piece size doubles as the seed, so the cases differ in their pairs but a repeated
        // run gets the same ones.
        const Recording recording = makeRecording(c.rateCode, c.piece, c.swap, 5000, unsigned(c.piece));
        const QString in = writeFile(dir.filePath(QStringLiteral("rec.HEX")), recording.raw);
        const QString out = dir.filePath(QStringLiteral("rec.wav"));

        const CliRun run = runCli(QStringList{QStringLiteral("convert"), in, QStringLiteral("--out"), out} + c.options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QString());   // not a terminal: no progress, and no short piece
        EXPECT_EQ(readAll(out), recording.wav);
        // The input and the output. A temporary file left in the folder would be counted too, even
        // a hidden one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

// The 163840 in the name belongs to rate code 2, so the first run needs no --rate.
TEST(ConvertCli, RateFromTheFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Recording recording = makeRecording(2, 4096, false, 1000, 5);
    const QString in = writeFile(dir.filePath(QStringLiteral("File3_163840Spls_7074000Hz.HEX")), recording.raw);
    const QString out = dir.filePath(QStringLiteral("File3.wav"));
    const CliRun run = runCli({QStringLiteral("convert"), in, QStringLiteral("--out"), out});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readAll(out), recording.wav);

    // --rate wins over the name.
    const Recording slower = makeRecording(0, 4096, false, 1000, 5);
    // The input is still the first recording's raw data. Both recordings come from 1000 pairs with
    // seed 5 and the rate does not enter the encoding, so only the expected WAV differs. --yes is
    // needed because the first run left a file at out.
    const CliRun given = runCli({QStringLiteral("--yes"), QStringLiteral("convert"), in, QStringLiteral("--out"), out,
                                 QStringLiteral("--rate"), QStringLiteral("40960")});
    EXPECT_EQ(given.exitCode, 0) << given.err.toStdString();
    EXPECT_EQ(readAll(out), slower.wav);
}

TEST(ConvertCli, ShortLastPieceIsReportedAndLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Recording recording = makeRecording(1, 4096, false, 1000, 9);
    // The 1000 extra bytes are less than a block and stand after whole ones, so the WAV has to
    // equal that of the blocks alone. Such a rest is only reported: the exit code stays 0, unlike
    // for whole blocks that do not decode.
    const QString in = writeFile(dir.filePath(QStringLiteral("rec.HEX")), recording.raw + QByteArray(1000, '\x55'));
    const QString out = dir.filePath(QStringLiteral("rec.wav"));
    const CliRun run = runCli({QStringLiteral("convert"), in, QStringLiteral("--out"), out, QStringLiteral("--rate"),
                               QStringLiteral("81920")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("1000 bytes"))) << run.err.toStdString();
    EXPECT_EQ(readAll(out), recording.wav);
}

// Every case has to stop without leaving an output and say on stderr what was wrong. Exit code 2
// is for the request itself, such as a missing or unsupported rate, 1 for a file that cannot be
// read or written.
TEST(ConvertCli, Refusals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = writeFile(dir.filePath(QStringLiteral("plain.HEX")), QByteArray(4096, '\0'));
    // The name has the right form but 12345 is not an accepted rate: a rate taken from a name is
    // checked just like one given with --rate.
    const QString named = writeFile(dir.filePath(QStringLiteral("File1_12345Spls_0Hz.HEX")), QByteArray(4096, '\0'));
    // Not created here. Its name holds a good rate, so the refusal has to be about the absent file
    // and not about the rate.
    const QString missing = dir.filePath(QStringLiteral("File9_40960Spls_0Hz.HEX"));
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    const QString convert = QStringLiteral("convert");
    const QString outOption = QStringLiteral("--out");
    const QString rate = QStringLiteral("--rate");

    struct Case {
        QStringList args;
        int exitCode;
        QString said;
    };
    const Case cases[] = {
        {{convert, in, outOption, out}, 2, QStringLiteral("sample rate is missing")},
        {{convert, missing, outOption, out}, 1, missing},
        {{convert, named, outOption, out}, 2, QStringLiteral("12345")},
        {{convert, in, outOption, out, rate, QStringLiteral("44100")}, 2, QStringLiteral("44100")},
        {{convert, in, outOption, out, rate, QStringLiteral("fast")}, 2, QStringLiteral("fast")},
        {{convert, in, outOption, out, rate, QStringLiteral("40960"), QStringLiteral("--layout"), QStringLiteral("1024")},
         2, QStringLiteral("1024")},
        {{convert, in, rate, QStringLiteral("40960")}, 2, QStringLiteral("--out")},
        {{convert, outOption, out, rate, QStringLiteral("40960")}, 2, QStringLiteral("IN")},
        {{convert, in, outOption, dir.filePath(QStringLiteral("no/such/folder.wav")), rate, QStringLiteral("40960"),
          QStringLiteral("--layout"), QStringLiteral("4096")},
         1,
         dir.filePath(QStringLiteral("no/such/folder.wav"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // The two inputs written above are all the folder may hold after nine refusals, hidden files
    // included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Only digits directly before Spls count, and a part with the frequency has to follow:
// File1_81920Spls.HEX gives no rate. Folders are ignored and the extension may be WAV as well as
// HEX. No rate is compared as 0, through value_or.
TEST(RecordingConverter, SampleRateFromFileName)
{
    struct Case {
        const char* name;
        qint64 rate;   // 0: none
    };
    const Case cases[] = {
        {"D:/Rec/File3_81920Spls_7074000Hz.HEX", 81920},
        {"/tmp/File12_327680Spls_145500000Hz.HEX", 327680},
        {"File1_40960Spls_0Hz.WAV", 40960},
        {"/tmp/x_81920Spls_/File1_0Hz.HEX", 0},   // only the name's last part counts
        {"File1_0Hz.TXT", 0},
        {"File1_Spls_0Hz.HEX", 0},
        {"File1_81920Spls.HEX", 0},
    };
    for (const Case& c : cases) {
        const std::optional<qint64> rate = sampleRateFromFileName(QString::fromLatin1(c.name));
        EXPECT_EQ(rate.value_or(0), c.rate) << c.name;
    }
}

TEST(RecordingConverter, ProgressCountsBlocks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 70 blocks: more than one read's worth.
    const QString in = writeFile(dir.filePath(QStringLiteral("rec.HEX")), QByteArray(70 * 4096, '\0'));
    RecordingConverter converter(in, dir.filePath(QStringLiteral("rec.wav")), RecordFlags(0x40), false);
    std::vector<std::pair<qint64, qint64>> calls;
    // The callback has to be set before run, which calls it. It holds calls by reference, so calls
    // has to live until run has returned.
    converter.setProgress([&calls](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    const RecordingConverter::Result result = converter.run();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.blocks, 70);
    EXPECT_EQ(result.trailingBytes, 0);
    // 442 pairs a block at eight bytes each. 74 bits, the room makeRecording asks for before
    // another pair, go 442 times into a block's 32768 bits (442 x 74 = 32708). For 70 blocks that
    // makes 247520 bytes.
    EXPECT_EQ(result.dataSize, 70u * 442u * 8u);
    ASSERT_FALSE(calls.empty());
    // Only the last call is pinned down, so the steps in between may be of any size as long as the
    // count ends at 70 of 70.
    EXPECT_EQ(calls.back(), std::make_pair(qint64(70), qint64(70)));
}

const QString Convert = QStringLiteral("convert");
const QString Out = QStringLiteral("--out");

// A recording of 5000 pairs at 40960 pairs per second under a name a download gives it.
struct NamedRecording {
    QString hex;
    Recording recording;
};

// Writes the raw data into folder and returns its path together with the expected WAV. Rate code 0
// has to stay in step with the 40960 in the name, since the tests using it convert without --rate.
// 7074000 is the centre frequency that the auxi and SigMF checks look for.
NamedRecording namedRecording(const QString& folder, int piece = 4096, unsigned seed = 3)
{
    NamedRecording r{QDir(folder).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")),
                     makeRecording(0, piece, false, 5000, seed)};
    writeFile(r.hex, r.recording.raw);
    return r;
}

// Fetches the simulator's files twice, once raw and once converted by the download, then converts
// the raw ones here and expects the same bytes. Both ways to a WAV are thereby held to one result.
// No --layout is given, so the block layout has to be found from the data.
TEST(ConvertCli, EveryDemoRecordingConvertsToItsDownloadWithoutOptionsAndNothingElseConverts)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString raw = dir.filePath(QStringLiteral("raw"));
    const QString converted = dir.filePath(QStringLiteral("converted"));
    ASSERT_TRUE(QDir().mkdir(raw) && QDir().mkdir(converted));
    const QStringList port{QStringLiteral("--port"), QString::number(sim.port())};
    ASSERT_EQ(runCli(port + QStringList{QStringLiteral("download"), QStringLiteral("--all"), QStringLiteral("--raw"),
                                        QStringLiteral("--dir"), raw}, "0.5").exitCode, 0);
    ASSERT_EQ(runCli(port + QStringList{QStringLiteral("download"), QStringLiteral("--all"), QStringLiteral("--dir"),
                                        converted}, "0.5").exitCode, 0);

    // The simulator's own records tell which files are recordings. Their order has to match the
    // numbers in the downloaded names: index 0 is File1.
    const std::vector<SimRecorder::File> files = SimRecorder::demoFiles();
    std::set<int> layouts;
    for (size_t i = 0; i < files.size(); ++i) {
        // The underscore after the number keeps the pattern for File1 from matching File10 as
        // well. Exactly one match is required before it is used.
        const QStringList found =
            QDir(raw).entryList({QStringLiteral("File%1_*.HEX").arg(i + 1)}, QDir::Files);
        ASSERT_EQ(found.size(), 1) << i;
        const QString hex = QDir(raw).filePath(found.first());
        SCOPED_TRACE(found.first().toStdString());
        const QString out = dir.filePath(QStringLiteral("out.WAV"));
        // Removed in each round, so that no question about overwriting comes up and a file found
        // afterwards is from this round.
        QFile::remove(out);
        const RecordFlags flags(files[i].record.flags);
        if (flags.kind() == RecordFlags::Kind::Recording) {
            layouts.insert(flags.subBlockSize());
            const CliRun run = runCli({Convert, hex, Out, out});
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.err, QString());
            // completeBaseName drops only the last suffix, so the raw name ending in .HEX leads to
            // the download's .WAV in the other folder.
            const QString download = QDir(converted).filePath(QFileInfo(hex).completeBaseName() + QStringLiteral(".WAV"));
            EXPECT_EQ(readAll(out), readAll(download));
        } else {
            // A text, a picture, data of no known kind: the rate given, still nothing to decode.
            const CliRun run = runCli({Convert, hex, Out, out, QStringLiteral("--rate"), QStringLiteral("40960")});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QStringLiteral("does not decode as a recording with any block layout")))
                << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(out));
        }
    }
    // The demo holds more than the layout a guess would take.
    EXPECT_GT(layouts.size(), 1u);
}

// Without --layout the data decides: 2048 is found for the recording, and noise that fits no
// layout is refused before a file is written. With --layout the option is followed and the file
// written even if nothing in it decodes, but then the run exits with 1 and warns.
TEST(ConvertCli, LayoutFoundRefusedOrWarnedAbout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Recording halves = makeRecording(0, 2048, false, 5000, 11);
    const QString recording = writeFile(dir.filePath(QStringLiteral("File1_40960Spls_0Hz.HEX")), halves.raw);
    // Eight blocks of bytes that are no recording, hence the 8 of 8 expected below.
    const QString noise =
        writeFile(dir.filePath(QStringLiteral("File2_40960Spls_0Hz.HEX")), DeviceRecords::demoBytes(8 * 4096, 5));
    const QString out = dir.filePath(QStringLiteral("out.WAV"));
    const QString layout = QStringLiteral("--layout");
    struct Case {
        QStringList args;
        int exitCode;
        QString said;      // on stderr; empty: nothing at all
        bool written;
    };
    const Case cases[] = {
        {{recording}, 0, QString(), true},
        {{recording, layout, QStringLiteral("2048")}, 0, QString(), true},
        // Written as asked, but no block of it decodes as recorded data: the run fails.
        {{recording, layout, QStringLiteral("4096")}, 1, QStringLiteral("warning: \"%1\" does not decode as a recording with --layout 4096").arg(recording), true},
        {{recording, layout, QStringLiteral("256")}, 1, QStringLiteral("It decodes with --layout 2048."), true},
        {{noise}, 1, QStringLiteral("does not decode as a recording with any block layout"), false},
        {{noise, layout, QStringLiteral("256")}, 1, QStringLiteral("8 of 8 blocks do not decode as recorded data"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QFile::remove(out);
        const CliRun run = runCli(QStringList{Convert} + c.args + QStringList{Out, out});
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.said.isEmpty()) {
            EXPECT_EQ(run.err, QString());
        } else {
            EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        }
        EXPECT_EQ(QFile::exists(out), c.written);
        // A single argument means that no --layout was given. Of those runs only the first case
        // writes a file, and its bytes show that the layout found was the right one.
        if (c.args.size() == 1 && c.written) {
            EXPECT_EQ(readAll(out), halves.wav);
        }
    }
}

// Converts one recording into each format and compares the samples, not the file bytes, with those
// libsndfile reads from makeRecording's WAV. The recording has 24-bit samples, which libsndfile
// returns in the upper bits of a 32-bit int; the shifts by 8 below undo that.
TEST(ConvertCli, FormatsAsIndependentReadersSeeThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const NamedRecording named = namedRecording(dir.path());
    const QString wav = writeFile(dir.filePath(QStringLiteral("reference.WAV")), named.recording.wav);
    const sndfile::ReadBack reference = sndfile::read(wav);
    ASSERT_TRUE(reference.opened);
    const QString format = QStringLiteral("--format");

    // wav with auxi: the samples, and the centre frequency from the input's name.
    const QString auxiOut = dir.filePath(QStringLiteral("auxi.WAV"));
    const CliRun auxi = runCli({Convert, named.hex, Out, auxiOut, QStringLiteral("--auxi")});
    ASSERT_EQ(auxi.exitCode, 0) << auxi.err.toStdString();
    const sndfile::ReadBack withAuxi = sndfile::read(auxiOut);
    EXPECT_EQ(withAuxi.samples, reference.samples);
    // The chunk is parsed from the bytes libsndfile found in the file, not from anything the
    // converter reports. Its ADC frequency is expected to be the sample rate.
    const std::optional<AuxiChunk> chunk =
        AuxiChunk::parse(reinterpret_cast<const uchar*>(withAuxi.auxi.constData()), withAuxi.auxi.size());
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->centreFrequency, 7074000u);
    EXPECT_EQ(chunk->adcFrequency, 40960u);

    // wav16: 16 bits, the shift said on stderr, every sample the reference's shifted.
    const QString out16 = dir.filePath(QStringLiteral("16.WAV"));
    const CliRun wav16 = runCli({Convert, named.hex, Out, out16, format, QStringLiteral("wav16")});
    ASSERT_EQ(wav16.exitCode, 0) << wav16.err.toStdString();
    const sndfile::ReadBack back16 = sndfile::read(out16);
    EXPECT_EQ(back16.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    ASSERT_EQ(back16.samples.size(), reference.samples.size());
    // Works out independently the smallest shift that brings the loudest sample into 16 bits. A
    // loudest of 100000 is 50000 after one bit and 25000 after two, so the shift is 2; full scale,
    // 8388607, needs 8. One shift serves the whole file, so the levels between samples are kept.
    qint32 loudest = 0;
    for (const int sample : reference.samples)
        loudest = qMax(loudest, qAbs(sample >> 8));   // back to 24 bits
    int shift = 0;
    while ((loudest >> shift) > 32767)
        ++shift;
    EXPECT_TRUE(wav16.err.contains(QStringLiteral("shifted right by %1 bits").arg(shift))) << wav16.err.toStdString();
    // libsndfile returns 16-bit samples in the upper half of an int, hence the << 16. It is done
    // unsigned because shifting a negative signed value left was undefined before C++20. With a
    // shift of 2, 100000 becomes 25000 and is read back as 1638400000.
    for (size_t i = 0; i < reference.samples.size(); ++i)
        ASSERT_EQ(back16.samples[i], int(quint32((reference.samples[i] >> 8) >> shift) << 16)) << i;

    // sigmf: both files, the data the reference's samples at full scale.
    const CliRun sigmf = runCli({Convert, named.hex, Out, dir.filePath(QStringLiteral("set")), format, QStringLiteral("sigmf")});
    // The output was given as set, without a suffix. The program adds .sigmf-meta and .sigmf-data
    // itself and reports the metadata file on stdout.
    ASSERT_EQ(sigmf.exitCode, 0) << sigmf.err.toStdString();
    EXPECT_TRUE(sigmf.out.startsWith(dir.filePath(QStringLiteral("set.sigmf-meta")))) << sigmf.out.toStdString();
    const QByteArray data = readAll(dir.filePath(QStringLiteral("set.sigmf-data")));
    // Four bytes a sample: the values are stored as 32-bit little-endian integers at the scale
    // libsndfile uses, so they are compared without any shift.
    ASSERT_EQ(size_t(data.size()), 4 * reference.samples.size());
    for (size_t i = 0; i < reference.samples.size(); ++i)
        ASSERT_EQ(qFromLittleEndian<qint32>(data.constData() + 4 * i), reference.samples[i]) << i;
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("set.sigmf-meta"))).contains("\"core:frequency\": 7074000"));

    // An auxi chunk goes into a WAV, 16 bits or not, and into nothing else.
    const CliRun auxi16 = runCli({Convert, named.hex, Out, dir.filePath(QStringLiteral("a16.WAV")), format,
                                  QStringLiteral("wav16"), QStringLiteral("--auxi")});
    ASSERT_EQ(auxi16.exitCode, 0) << auxi16.err.toStdString();
    const QByteArray with = readAll(dir.filePath(QStringLiteral("a16.WAV")));
    // The RIFF header and the format chunk take 36 bytes. The auxi chunk follows directly, where
    // the data chunk would otherwise begin.
    EXPECT_EQ(with.mid(36, 4), QByteArray("auxi"));
    // The auxi chunk moves the samples back by its body and its own 8-byte header. From there on
    // they have to equal those of the 16-bit file without it, which start at byte 44.
    EXPECT_EQ(with.mid(44 + AuxiChunk::BodySize + 8), readAll(out16).mid(44));
    const CliRun refused = runCli({Convert, named.hex, Out, dir.filePath(QStringLiteral("x")), format,
                                   QStringLiteral("sigmf16"), QStringLiteral("--auxi")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--auxi"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.sigmf-data"))));
}

// A span is half open: the pair at --from is written, the one at --to is not, so 0 to 1000 holds
// 1000 pairs. The expected samples are cut out of the whole recording and get a header with their
// own size.
TEST(ConvertCli, SpanBoundaries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const NamedRecording named = namedRecording(dir.path());
    const QByteArray samples = named.recording.wav.mid(WavHeaderSize);
    // At rate code 0 a pair is two samples of three bytes.
    constexpr qint64 FrameBytes = 6;
    const qint64 total = samples.size() / FrameBytes;
    uchar decoded[MaxDecodedBlockBytes];
    // The decoder tells how many pairs the first block holds, since that depends on how many bits
    // the random pairs took. It sets the cases that start, end or cross at a block's edge.
    const qint64 perBlock = decodeRecordingBlock(reinterpret_cast<const uchar*>(named.recording.raw.constData()),
                                                 RecordFlags::recording(0, 4096), false, decoded)
                            / FrameBytes;
    // 17 significant digits carry a double through text unchanged, so the program can read the
    // very quotient computed here. Frame 1000 is 0.0244140625 s; with fewer digits some times
    // could land on a neighbouring frame.
    const auto seconds = [](qint64 frame) { return QString::number(double(frame) / 40960.0, 'g', 17); };
    struct Case {
        std::optional<qint64> from;
        std::optional<qint64> to;
        qint64 first;
        qint64 end;
    };
    const Case cases[] = {
        {0, 1000, 0, 1000},
        {perBlock - 1, perBlock + 1, perBlock - 1, perBlock + 1},   // across a block's end
        {perBlock, 2 * perBlock, perBlock, 2 * perBlock},           // one whole block
        {total - 5, {}, total - 5, total},
        {{}, 3, 0, 3},
        {10, total + 1000, 10, total},                               // past the end: up to the end
    };
    const QString out = dir.filePath(QStringLiteral("span.WAV"));
    for (const Case& c : cases) {
        // --yes because out exists from the second case on.
        QStringList args{QStringLiteral("--yes"), Convert, named.hex, Out, out};
        if (c.from)
            args << QStringLiteral("--from") << seconds(*c.from);
        if (c.to)
            args << QStringLiteral("--to") << seconds(*c.to);
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun run = runCli(args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // With --to at frame 3 and no --from this is 18 bytes, and the header's sizes are 54 and
        // 18.
        const QByteArray expected = samples.mid(c.first * FrameBytes, (c.end - c.first) * FrameBytes);
        EXPECT_EQ(readAll(out), wavHeader(0, quint32(expected.size() + 36), quint32(expected.size())) + expected);
    }

    // Without the last span's file the folder holds just the input, which is what has to be there
    // after each refusal.
    QFile::remove(out);
    // A start past the end is a run with nothing to write, exit code 1. A span that ends before it
    // starts, or a negative time, is wrong as a request and gives 2.
    const struct {
        QStringList span;
        int exitCode;
        const char* said;
    } refusals[] = {
        {{QStringLiteral("--from"), seconds(total + 1)}, 1, "Nothing to write"},
        {{QStringLiteral("--from"), QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("1")}, 2, "--to 1"},
        {{QStringLiteral("--from"), QStringLiteral("-1")}, 2, "--from"},
    };
    for (const auto& r : refusals) {
        const CliRun run = runCli(QStringList{Convert, named.hex, Out, out} + r.span);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.said;
        EXPECT_TRUE(run.err.contains(QLatin1String(r.said))) << run.err.toStdString();
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QFileInfo(named.hex).fileName()});
    }
}

// An input that does not decode does not stop the batch: the one after it is still written, the
// bad one gets its own line on stdout and the exit code becomes 1. The lines keep the order of the
// inputs.
TEST(ConvertCli, BatchWritesEveryGoodInputAndFailsForTheBadOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in"));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(in) && QDir().mkdir(out));
    // Made without swap although the run uses --swap, as only its raw data is used. Its expected
    // WAV is built again further down with the same count and seed and swap on; third has swap on
    // from the start.
    const Recording first = makeRecording(1, 256, false, 3000, 1);
    const Recording third = makeRecording(3, 4096, true, 3000, 2);
    const QStringList inputs{
        writeFile(QDir(in).filePath(QStringLiteral("File1_81920Spls_7074000Hz.HEX")), first.raw),
        writeFile(QDir(in).filePath(QStringLiteral("File2_81920Spls_0Hz.HEX")), DeviceRecords::demoBytes(4 * 4096, 2)),
        writeFile(QDir(in).filePath(QStringLiteral("File3_327680Spls_0Hz.HEX")), third.raw),
    };
    const CliRun run = runCli(QStringList{Convert} + inputs
                              + QStringList{QStringLiteral("--dir"), out, QStringLiteral("--swap")});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QDir(out).filePath(QStringLiteral("File1_81920Spls_7074000Hz.WAV: "))));
    EXPECT_EQ(lines[1], inputs[1] + QStringLiteral(": not converted"));
    EXPECT_TRUE(lines[2].startsWith(QDir(out).filePath(QStringLiteral("File3_327680Spls_0Hz.WAV: "))));
    EXPECT_EQ(readAll(QDir(out).filePath(QStringLiteral("File1_81920Spls_7074000Hz.WAV"))),
              makeRecording(1, 256, true, 3000, 1).wav);
    EXPECT_EQ(readAll(QDir(out).filePath(QStringLiteral("File3_327680Spls_0Hz.WAV"))), third.wav);
    // Two files for three inputs: the one that did not decode leaves nothing behind.
    EXPECT_EQ(folderEntries(out).size(), 2);

    // One --out cannot serve two inputs. The run is refused as a usage error that points to --dir.
    const CliRun outAndMore = runCli({Convert, inputs[0], inputs[2], Out, dir.filePath(QStringLiteral("x.WAV"))});
    EXPECT_EQ(outAndMore.exitCode, 2);
    EXPECT_TRUE(outAndMore.err.contains(QStringLiteral("--dir"))) << outAndMore.err.toStdString();
}

// An output that is the input would destroy the data to be converted. It has to be recognised
// under its own path, through a detour, through a symbolic link and through a hard link; comparing
// the path texts would catch only the first.
TEST(ConvertCli, NeverItsOwnInputNorAnInputWithoutAWholeBlock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const NamedRecording named = namedRecording(dir.path());
    const QString hex = named.hex;
    const QString name = QFileInfo(hex).fileName();
    // sub has to exist, or the path through sub/.. would not lead back to the folder.
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(QFile::link(hex, dir.filePath(QStringLiteral("symbolic.HEX"))));
    // A hard link is a second name for the same inode. Resolving the path does not reveal it, so
    // the files themselves have to be compared.
    ASSERT_EQ(::link(QFile::encodeName(hex).constData(), QFile::encodeName(dir.filePath(QStringLiteral("hard.HEX"))).constData()), 0);
    const QStringList before = folderEntries(dir.path());
    const QString sameOutputs[] = {
        hex,
        dir.filePath(QStringLiteral("sub/../") + name),
        dir.filePath(QStringLiteral("symbolic.HEX")),
        dir.filePath(QStringLiteral("hard.HEX")),
    };
    for (const QString& out : sameOutputs) {
        // Both answers, because --yes agrees to replacing an older output and must not carry the
        // run past this check.
        for (const char* answer : {"--no", "--yes"}) {
            SCOPED_TRACE(out.toStdString() + " " + answer);
            const CliRun run = runCli({QLatin1String(answer), Convert, hex, Out, out});
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(run.err.contains(QStringLiteral("is the input"))) << run.err.toStdString();
            EXPECT_EQ(readAll(hex), named.recording.raw);
            EXPECT_EQ(folderEntries(dir.path()), before);
        }
    }

    // Nothing at all, and one byte less than a block of 4096.
    const QByteArray tooShort[] = {QByteArray(), named.recording.raw.left(4095)};
    for (const QByteArray& bytes : tooShort) {
        SCOPED_TRACE(bytes.size());
        const QString in = writeFile(dir.filePath(QStringLiteral("short_40960Spls_0Hz.HEX")), bytes);
        const QString out = dir.filePath(QStringLiteral("short.WAV"));
        // Without --layout the converter would have to search for one, with it there is no search.
        // Both ways have to end with the same message and no output.
        for (const QStringList& layout : {QStringList(), QStringList{QStringLiteral("--layout"), QStringLiteral("4096")}}) {
            const CliRun run = runCli(QStringList{Convert, in, Out, out} + layout);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains(QStringLiteral("no whole block"))) << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

// The question goes to stderr with the file's name, even when --yes answers it in advance. With
// nobody to ask the answer counts as no: exit code 1, and the old files keep their bytes.
TEST(ConvertCli, AsksBeforeReplacingAnyOfItsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const NamedRecording named = namedRecording(dir.path());
    const QString wav = dir.filePath(QStringLiteral("rec.WAV"));
    const QString data = dir.filePath(QStringLiteral("rec.sigmf-data"));
    const QString meta = dir.filePath(QStringLiteral("rec.sigmf-meta"));
    const QByteArray old("an earlier conversion");
    struct Case {
        const char* name;
        QStringList existing;
        QStringList args;
        int exitCode;
        QString asked;   // the file the question names
    };
    const QStringList sigmf{QStringLiteral("--format"), QStringLiteral("sigmf")};
    // The SigMF cases give the metadata file as --out, but an existing dataset beside it is
    // protected too. If both exist, the question expected is the one naming the dataset.
    const Case cases[] = {
        {"nobody to ask", {wav}, {Convert, named.hex, Out, wav}, 1, wav},
        {"--no", {wav}, {QStringLiteral("--no"), Convert, named.hex, Out, wav}, 1, wav},
        {"--yes", {wav}, {QStringLiteral("--yes"), Convert, named.hex, Out, wav}, 0, wav},
        {"sigmf, the metadata there", {meta}, QStringList{Convert, named.hex, Out, meta} + sigmf, 1, meta},
        {"sigmf, the dataset there", {data}, QStringList{Convert, named.hex, Out, meta} + sigmf, 1, data},
        {"sigmf, --yes", {data, meta}, QStringList{QStringLiteral("--yes"), Convert, named.hex, Out, meta} + sigmf, 0, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with only the input and the files it lists itself, whatever the case
        // before it wrote.
        for (const QString& name : {wav, data, meta})
            QFile::remove(name);
        for (const QString& name : c.existing)
            writeFile(name, old);
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Datei schon vorhanden, überschreiben? \"%1\"").arg(c.asked)))
            << run.err.toStdString();
        if (c.exitCode == 0) {
            // After a yes it is enough that the first listed file has new content; the checks
            // below are for refusals only.
            EXPECT_NE(readAll(c.existing.first()), old);
            continue;
        }
        for (const QString& name : c.existing)
            EXPECT_EQ(readAll(name), old);
        // The input and what was there before. A refused SigMF run must not leave the other file
        // of the pair behind.
        EXPECT_EQ(folderEntries(dir.path()).size(), 1 + c.existing.size());
    }
}

} // namespace

namespace {

// Fixed notation with three decimals, to match the times in the program's messages: 0.8 becomes
// 0.800.
QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

} // namespace

// Times past the recording's end: a start there is refused with the recording's length, an end
// there means the end; what is no time at all is a usage error. Large times do not wrap.
TEST(ConvertCli, SpanPastTheEndOrNoTimeAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const NamedRecording named = namedRecording(dir.path());
    // The number of pairs in the whole recording, at six bytes each for rate code 0. Divided by
    // 40960 it gives the length the refusals have to quote.
    const qint64 total = (named.recording.wav.size() - WavHeaderSize) / 6;
    const QString length = QStringLiteral("holds %1 s of recording").arg(secondsText(double(total) / 40960.0));
    const QString out = dir.filePath(QStringLiteral("span.WAV"));
    const QString from = QStringLiteral("--from");
    const QString to = QStringLiteral("--to");
    // 2e14 s is 8.192e18 pairs at 40960 per second, which still fits a signed 64-bit count (about
    // 9.22e18), but not once multiplied by six bytes; 1e300 fits no 64-bit integer at all. A start
    // exactly at the end is refused as well, since no pair is left to write.
    const struct {
        QStringList span;
        int exitCode;
        QString said;   // on stderr
    } cases[] = {
        {{to, QStringLiteral("1e300")}, 0, QString()},
        {{from, QStringLiteral("0"), to, QStringLiteral("2e14")}, 0, QString()},
        {{from, QStringLiteral("1e300")}, 1, length},
        {{from, QStringLiteral("2e14")}, 1, length},
        {{from, QStringLiteral("1e300"), to, QStringLiteral("1e301")}, 1, length},
        {{from, QString::number(double(total) / 40960.0, 'g', 17)}, 1, length},
        {{from, QStringLiteral("inf")}, 2, QStringLiteral("--from")},
        {{from, QStringLiteral("nan")}, 2, QStringLiteral("--from")},
        {{to, QStringLiteral("inf")}, 2, QStringLiteral("--to")},
        {{to, QStringLiteral("-inf")}, 2, QStringLiteral("--to")},
        {{to, QStringLiteral("-1")}, 2, QStringLiteral("--to")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span.join(' ').toStdString());
        QFile::remove(out);
        const CliRun run = runCli(QStringList{Convert, named.hex, Out, out} + c.span);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // The cases that succeed have only an end past the recording, so they have to give the
        // complete file.
        if (c.exitCode == 0) {
            EXPECT_EQ(readAll(out), named.recording.wav);
            continue;
        }
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Raw data whose later blocks are no recording (erased memory, then other data) is written whole,
// but the run says how many blocks and where the first one is, and fails.
TEST(ConvertCli, BlocksThatAreNoRecordingAreCountedAndLocated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The pairs have to fill at least 16 blocks, which the size check makes sure of. Cutting there
    // keeps the number of good blocks fixed, whatever the encoding's length.
    const QByteArray good = makeRecording(1, 4096, false, 20000, 4).raw.left(16 * RecordingBlockSize);
    ASSERT_EQ(good.size(), 16 * RecordingBlockSize);
    const QByteArray raw = good + QByteArray(100 * RecordingBlockSize, '\xFF')
                           + DeviceRecords::demoBytes(100 * RecordingBlockSize, 12);
    const QString in = writeFile(dir.filePath(QStringLiteral("File1_81920Spls_7074000Hz.HEX")), raw);
    const RecordFlags flags = RecordFlags::recording(1, 4096);
    QByteArray samples;
    qint64 goodFrames = 0;
    uchar decoded[MaxDecodedBlockBytes];
    // The expected samples come from the program's own block decoder here, since makeRecording
    // cannot say what erased memory or other data decodes to. n is the number of bytes a block
    // gave. goodFrames adds up the pairs before the damage, at eight bytes each for rate code 1.
    for (qsizetype at = 0; at < raw.size(); at += RecordingBlockSize) {
        const int n = decodeRecordingBlock(reinterpret_cast<const uchar*>(raw.constData()) + at, flags, false, decoded);
        samples.append(reinterpret_cast<const char*>(decoded), n);
        if (at < good.size())
            goodFrames += n / 8;
    }
    // 100 blocks of 0xFF and 100 of other data are 200 out of 216. Blocks are counted from 1, so
    // after 16 good ones the first bad one is 17, while its byte offset is 16 x 4096 = 65536. Its
    // time is the length of the good part.
    const QString where = QStringLiteral("200 of 216 blocks do not decode as recorded data");
    const QString first = QStringLiteral("the first is block 17 (byte 65536 of \"%1\", %2 s into the recording)")
                              .arg(in, secondsText(double(goodFrames) / 81920.0));

    const QString out = dir.filePath(QStringLiteral("out.WAV"));
    const CliRun run = runCli({Convert, in, Out, out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(where)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(first)) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(out + QStringLiteral(": 216 blocks"))) << run.out.toStdString();
    EXPECT_EQ(readAll(out), wavHeader(1, quint32(samples.size() + 36), quint32(samples.size())) + samples);

    // A span that ends before the damage converts cleanly; in a batch the file is written and
    // only the exit code tells.
    const CliRun before = runCli({QStringLiteral("--yes"), Convert, in, Out, out, QStringLiteral("--to"),
                                  QString::number(double(goodFrames - 1) / 81920.0, 'g', 17)});
    // The span ended one pair before the damage, so a rounded time could not reach into block 17.
    EXPECT_EQ(before.exitCode, 0) << before.err.toStdString();
    EXPECT_FALSE(before.err.contains(QStringLiteral("do not decode"))) << before.err.toStdString();
    const QString folder = dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const CliRun batch = runCli({Convert, in, QStringLiteral("--dir"), folder});
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_TRUE(batch.err.contains(where)) << batch.err.toStdString();
    // A file that was written with bad blocks in it does not count as not converted.
    EXPECT_FALSE(batch.out.contains(QStringLiteral("not converted"))) << batch.out.toStdString();
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("File1_81920Spls_7074000Hz.WAV")});
}

// Every output name of a batch is decided before any work: inputs that would write one file,
// and an output that is one of the inputs (by name or by inode), stop the batch before anything
// is read or written, naming the inputs concerned.
TEST(ConvertCli, ABatchWhoseNamesClashIsRefusedBeforeAnyWork)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray raw = makeRecording(1, 4096, false, 2000, 8).raw;
    // Creates the folder if needed and returns its path. Asking for c three times is fine, because
    // mkpath also succeeds for a folder that exists.
    const auto folder = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    };
    // The same file name in two folders: with one --dir both would be written as
    // rec_81920Spls_7000000Hz.WAV.
    const QString a = writeFile(QDir(folder(QStringLiteral("a"))).filePath(QStringLiteral("rec_81920Spls_7000000Hz.HEX")), raw);
    const QString b = writeFile(QDir(folder(QStringLiteral("b"))).filePath(QStringLiteral("rec_81920Spls_7000000Hz.HEX")), raw);
    // These three names differ only in the suffix. SigMF output puts its own suffixes in its
    // place, so all three would end up as one pair of files.
    const QString plain = writeFile(QDir(folder(QStringLiteral("c"))).filePath(QStringLiteral("x_81920Spls_1Hz")), raw);
    const QString upper = writeFile(QDir(folder(QStringLiteral("c"))).filePath(QStringLiteral("x_81920Spls_1Hz.HEX")), raw);
    const QString lower = writeFile(QDir(folder(QStringLiteral("c"))).filePath(QStringLiteral("x_81920Spls_1Hz.hex")), raw);
    // Raw data kept under a WAV name beside raw data of the same name.
    const QString rec = folder(QStringLiteral("rec"));
    // Converted into its own folder this becomes y_81920Spls_1Hz.WAV, which is the next file here
    // and itself an input of the batch.
    const QString hexInRec = writeFile(QDir(rec).filePath(QStringLiteral("y_81920Spls_1Hz.HEX")), raw);
    const QString wavInRec = writeFile(QDir(rec).filePath(QStringLiteral("y_81920Spls_1Hz.WAV")), raw);
    // Another name of the file the first output would replace.
    const QString linked = QDir(folder(QStringLiteral("d"))).filePath(QStringLiteral("z_81920Spls_1Hz.HEX"));
    ASSERT_EQ(::link(QFile::encodeName(wavInRec).constData(), QFile::encodeName(linked).constData()), 0);
    const QString out = folder(QStringLiteral("out"));
    const QString good = writeFile(QDir(folder(QStringLiteral("g"))).filePath(QStringLiteral("good_81920Spls_1Hz.HEX")), raw);

    const QStringList sigmf{QStringLiteral("--format"), QStringLiteral("sigmf")};
    const struct {
        const char* name;
        QStringList inputs;
        QString folder;
        QStringList more;
        QStringList named;   // on stderr
    } cases[] = {
        {"one name from two folders", {good, a, b}, out, {}, {a, b}},
        {"x, x.HEX and x.hex as one SigMF pair", {plain, upper, lower}, out, sigmf, {plain, upper, lower}},
        {"the same input twice", {good, good}, out, {}, {good}},
        {"an output that is a later input", {hexInRec, wavInRec}, rec, {}, {hexInRec, wavInRec}},
        {"an output that is a later input's inode", {hexInRec, linked}, rec, {}, {hexInRec, linked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // good stands first in the first case: a batch that converted its inputs in turn would
        // have written that WAV before it met the clash, and the folder would no longer match this
        // list. --yes is given so that the clash, not a question about overwriting, is what stops
        // the run.
        const QStringList before = folderEntries(c.folder);
        const CliRun run =
            runCli(QStringList{QStringLiteral("--yes"), Convert} + c.inputs + QStringList{QStringLiteral("--dir"), c.folder} + c.more);
        EXPECT_EQ(run.exitCode, 2);
        for (const QString& input : c.named)
            EXPECT_TRUE(run.err.contains(QStringLiteral("\"%1\"").arg(input))) << run.err.toStdString();
        // Nothing on stdout, as no input was converted or even started.
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(folderEntries(c.folder), before);
        for (const QString& input : c.inputs)
            EXPECT_EQ(readAll(input), raw);
    }
}

// The auxi chunk holds the centre frequency in 32 bits: one above is refused, not wrapped.
TEST(ConvertCli, AuxiRefusesACentreFrequencyItCannotHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray raw = makeRecording(1, 4096, false, 2000, 8).raw;
    // 4294967295 is 2^32 - 1, the largest value 32 bits hold; one more would wrap to 0. The
    // frequency comes from the file name, so both inputs can share the same raw data.
    const QString fits = writeFile(dir.filePath(QStringLiteral("File1_81920Spls_4294967295Hz.HEX")), raw);
    const QString above = writeFile(dir.filePath(QStringLiteral("File2_81920Spls_4294967296Hz.HEX")), raw);
    const QString out = dir.filePath(QStringLiteral("out.WAV"));
    // The refusal is tried first, while out does not exist yet, so that its absence afterwards
    // shows that nothing was written.
    const CliRun refused = runCli({Convert, above, Out, out, QStringLiteral("--auxi")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("4294967296 Hz"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    const CliRun written = runCli({Convert, fits, Out, out, QStringLiteral("--auxi")});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    const sndfile::ReadBack back = sndfile::read(out);
    const std::optional<AuxiChunk> chunk =
        AuxiChunk::parse(reinterpret_cast<const uchar*>(back.auxi.constData()), back.auxi.size());
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->centreFrequency, 4294967295u);
}
