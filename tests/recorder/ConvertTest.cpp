#include "recorder/RecordingConverter.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include "TestEncoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace testcodec;

namespace {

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
    QByteArray raw;
    QByteArray wav;
};

Recording makeRecording(int rateCode, int piece, bool swap, size_t pairCount, unsigned seed)
{
    const std::vector<Pair> pairs = randomPairs(pairCount, seed);
    Recording r;
    std::vector<Pair> decoded;
    size_t next = 0;
    do {
        const size_t before = next;
        r.raw += encodeBlock(pairs, next, piece);
        // Pieces: each starts from 0; a piece coded after the pairs ran out holds zeros only.
        // Replaying the encoder's budget gives the pairs each piece holds.
        size_t taken = before;
        for (int offset = 0; offset < 4096; offset += piece) {
            Bits budget;
            Pair last{0, 0};
            while (8 * piece - budget.size() >= 74) {
                Pair p = last;
                qint32 d1 = 0;
                qint32 d2 = 0;
                if (taken < next) {
                    p = pairs[taken++];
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
    r.wav = wavHeader(rateCode, quint32(samples.size() + 36), quint32(samples.size())) + samples;
    return r;
}

TEST(ConvertCli, ConvertsByteForByte)
{
    struct Case {
        QStringList options;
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
        const Recording recording = makeRecording(c.rateCode, c.piece, c.swap, 5000, unsigned(c.piece));
        const QString in = writeFile(dir.filePath(QStringLiteral("rec.HEX")), recording.raw);
        const QString out = dir.filePath(QStringLiteral("rec.wav"));

        const CliRun run = runCli(QStringList{QStringLiteral("convert"), in, QStringLiteral("--out"), out} + c.options);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QString());   // not a terminal: no progress, and no short piece
        EXPECT_EQ(readAll(out), recording.wav);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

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
    const QString in = writeFile(dir.filePath(QStringLiteral("rec.HEX")), recording.raw + QByteArray(1000, '\x55'));
    const QString out = dir.filePath(QStringLiteral("rec.wav"));
    const CliRun run = runCli({QStringLiteral("convert"), in, QStringLiteral("--out"), out, QStringLiteral("--rate"),
                               QStringLiteral("81920")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("1000 bytes"))) << run.err.toStdString();
    EXPECT_EQ(readAll(out), recording.wav);
}

TEST(ConvertCli, Refusals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = writeFile(dir.filePath(QStringLiteral("plain.HEX")), QByteArray(4096, '\0'));
    const QString named = writeFile(dir.filePath(QStringLiteral("File1_12345Spls_0Hz.HEX")), QByteArray(4096, '\0'));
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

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
    converter.setProgress([&calls](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    const RecordingConverter::Result result = converter.run();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.blocks, 70);
    EXPECT_EQ(result.trailingBytes, 0);
    EXPECT_EQ(result.dataSize, 70u * 442u * 8u);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(qint64(70), qint64(70)));
}

} // namespace
