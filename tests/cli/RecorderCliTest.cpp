/*
 * Runs the recorder commands list, download and upload against a simulated device and checks the
 * exit code, the two output streams, the files written and the commands the simulator counted. For
 * list and download, stdout carries the result, rows or paths, and stderr the messages; upload
 * puts its closing message on stdout. Expected content comes from the simulator itself, or, for
 * the formats, from a plain WAV of the same recording downloaded first. Simulator settings and
 * counters last for the whole test, so later steps build on earlier ones.
 */
#include "display/BitmapWriter.h"
#include "recording/AuxiChunk.h"
#include "recorder/RecorderProtocol.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// The port is an option of the program, not of the command, and so stands first.
QStringList on(quint16 port, const QStringList& args)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + args;
}

// A file that cannot be opened gives an empty array, just like an empty one. A missing file
// therefore shows up as a difference in content, and where emptiness could hide a failure the size
// has to be checked first.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RecorderCli, ListPrintsNumberTabRow)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    const CliRun run = runCli(on(sim.port(), {QStringLiteral("list")}), "0.5");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Built from the simulator's rows with numbers from 1, while listRow counts from 0. The whole
    // of stdout is compared, so a message straying into it would fail the test.
    QString expected;
    for (int i = 0; i < sim.feature<SimRecorder>().snapshot().fileCount; ++i)
        expected += QStringLiteral("%1\t%2\n").arg(i + 1).arg(QString::fromLatin1(sim.feature<SimRecorder>().listRow(i)));
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.contains(QStringLiteral("List loaded successfully!")));

    // A device that stops answering must end in exit code 1 with an empty stdout, not with a part
    // of the list.
    sim.setSilent(true);
    const CliRun silent = runCli(on(sim.port(), {QStringLiteral("list")}));
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(silent.out.isEmpty());
    EXPECT_TRUE(silent.err.contains(QStringLiteral("Error on reading list!"))) << silent.err.toStdString();
}

TEST(RecorderCli, DownloadWritesThePathAndAsksBeforeReplacing)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    // Row 7 is stored under this name with and without --raw, so the later runs with --raw meet
    // the file the first one wrote.
    const QString expected = QDir(dir.path()).filePath(QStringLiteral("File7_0Hz.HEX"));

    const CliRun run = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("7"), QStringLiteral("--dir"), dir.path()}), "0.5");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expected + QLatin1Char('\n'));
    EXPECT_TRUE(run.err.contains(QStringLiteral("File loaded successfully!")));
    EXPECT_EQ(readAll(expected), sim.feature<SimRecorder>().fileData(6));

    // --no: nothing sent, exit 1, the file as it was.
    writeFile(expected, "old");
    // The first download is already counted, so a refused one must leave the number as it is now.
    const int before = sim.feature<SimRecorder>().snapshot().downloadCommands;
    const CliRun no = runCli(on(sim.port(), {QStringLiteral("--no"), QStringLiteral("download"), QStringLiteral("7"),
                                             QStringLiteral("--dir"), dir.path(), QStringLiteral("--raw")}), "0.5");
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_TRUE(no.out.isEmpty());
    EXPECT_TRUE(no.err.contains(QStringLiteral("Datei schon vorhanden, überschreiben?"))) << no.err.toStdString();
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands, before);
    EXPECT_EQ(readAll(expected), QByteArray("old"));

    const CliRun yes = runCli(on(sim.port(), {QStringLiteral("--yes"), QStringLiteral("download"), QStringLiteral("7"),
                                              QStringLiteral("--dir"), dir.path(), QStringLiteral("--raw")}), "0.5");
    EXPECT_EQ(yes.exitCode, 0) << yes.err.toStdString();
    EXPECT_EQ(readAll(expected), sim.feature<SimRecorder>().fileData(6));
}

// The plain WAV comes first and is the reference: each other form must hold the same samples,
// unchanged in 32 bits or shifted in 16.
TEST(RecorderCli, DownloadFormatsCarryTheSamplesOfTheWav)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The 32-bit recording: its samples go into the formats unchanged or shifted.
    const QString base = QStringLiteral("File2_81920Spls_14074000Hz");
    // Downloads row 2 into the given folder, creating it when needed, with extra options at the
    // end. No answer is passed, so a run that meets an existing target is refused; the steps use
    // separate folders except where a second file or a question is wanted.
    const auto download = [&](const QString& folder, const QStringList& more) {
        QDir().mkpath(folder);
        return runCli(on(sim.port(), QStringList{QStringLiteral("download"), QStringLiteral("2"), QStringLiteral("--dir"), folder} + more), "0.5");
    };
    const QString plainFolder = dir.filePath(QStringLiteral("wav"));
    ASSERT_EQ(download(plainFolder, {}).exitCode, 0);
    const QByteArray plain = readAll(QDir(plainFolder).filePath(base + QStringLiteral(".WAV")));
    // Makes sure there is something behind the header; with an empty sample block the comparisons
    // below would prove nothing.
    ASSERT_GT(plain.size(), 44);
    const QByteArray samples = plain.mid(44);
    // The index counts single values, not frames. A 16-bit value is widened with its sign, so the
    // bytes FE FF give -2 and can be compared with a shifted 32-bit sample.
    const auto sampleAt = [](const QByteArray& bytes, qsizetype index, int width) {
        return width == 4 ? qFromLittleEndian<qint32>(bytes.constData() + 4 * index)
                          : qint32(qFromLittleEndian<qint16>(bytes.constData() + 2 * index));
    };

    // auxi: the same samples behind the chunk, which holds the row's frequency.
    const QString auxiFolder = dir.filePath(QStringLiteral("auxi"));
    const CliRun auxi = download(auxiFolder, {QStringLiteral("--auxi")});
    ASSERT_EQ(auxi.exitCode, 0) << auxi.err.toStdString();
    const QByteArray withAuxi = readAll(QDir(auxiFolder).filePath(base + QStringLiteral(".WAV")));
    // The auxi chunk takes the place at 36 where the plain file has its data chunk. Its body
    // starts at 44, and behind the body come the 8 bytes of id and length of the data chunk before
    // the samples.
    EXPECT_EQ(withAuxi.mid(36, 4), QByteArray("auxi"));
    // parse gets the body without the chunk's own header. It may return nothing, so the result is
    // checked before its fields are read.
    const std::optional<AuxiChunk> chunk = AuxiChunk::parse(reinterpret_cast<const uchar*>(withAuxi.constData()) + 44, AuxiChunk::BodySize);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->centreFrequency, 14074000u);
    EXPECT_EQ(chunk->adcFrequency, 81920u);
    EXPECT_EQ(withAuxi.mid(44 + AuxiChunk::BodySize + 8), samples);

    // wav16: every sample shifted by the shift it names.
    const QString folder16 = dir.filePath(QStringLiteral("wav16"));
    const CliRun wav16 = download(folder16, {QStringLiteral("--format"), QStringLiteral("wav16")});
    ASSERT_EQ(wav16.exitCode, 0) << wav16.err.toStdString();
    const QByteArray file16 = readAll(QDir(folder16).filePath(base + QStringLiteral("_16.WAV")));
    // Offset 34 holds the bits per sample, 16 as the bytes 10 00, directly followed by the data
    // chunk: no auxi chunk unless asked for. The length is explicit because of the null byte, and
    // the literal is split so that the letters after \x00 are not read as hexadecimal digits.
    EXPECT_EQ(file16.mid(34, 6), QByteArray("\x10\x00" "data", 6));
    int shift = -1;
    // Finds the shift by trying each possible number in the message. The words on both sides keep
    // 1 from matching inside 11; if none fits, shift remains -1 and the next check stops the test.
    for (int s = 0; s < 32 && shift < 0; ++s) {
        if (wav16.err.contains(QStringLiteral("shifted right by %1 bits").arg(s)))
            shift = s;
    }
    ASSERT_GE(shift, 0) << wav16.err.toStdString();
    const QByteArray data16 = file16.mid(44);
    ASSERT_EQ(data16.size(), samples.size() / 2);
    // The shift rounds downwards and not to the nearest value: with a shift of 2, 70000 becomes
    // 17500 and -70001 becomes -17501.
    for (qsizetype i = 0; i < data16.size() / 2; ++i)
        ASSERT_EQ(sampleAt(data16, i, 2), sampleAt(samples, i, 4) >> shift) << i;

    // wav16 beside the WAV, with the auxi chunk: a name of its own, the same samples behind the chunk.
    const CliRun beside = download(auxiFolder, {QStringLiteral("--format"), QStringLiteral("wav16"), QStringLiteral("--auxi")});
    ASSERT_EQ(beside.exitCode, 0) << beside.err.toStdString();
    EXPECT_EQ(folderEntries(auxiFolder), QStringList({base + QStringLiteral(".WAV"), base + QStringLiteral("_16.WAV")}));
    const QByteArray auxi16 = readAll(QDir(auxiFolder).filePath(base + QStringLiteral("_16.WAV")));
    EXPECT_EQ(auxi16.mid(36, 4), QByteArray("auxi"));
    EXPECT_EQ(auxi16.mid(44 + AuxiChunk::BodySize + 8), data16);

    // sigmf16: the pair with the samples of wav16, the same shift said.
    const QString sigmf16Folder = dir.filePath(QStringLiteral("sigmf16"));
    const CliRun sigmf16 = download(sigmf16Folder, {QStringLiteral("--format"), QStringLiteral("sigmf16")});
    ASSERT_EQ(sigmf16.exitCode, 0) << sigmf16.err.toStdString();
    EXPECT_TRUE(sigmf16.err.contains(QStringLiteral("shifted right by %1 bits").arg(shift))) << sigmf16.err.toStdString();
    // The SigMF data file has no header, so all of it must equal the samples behind the header of
    // the 16-bit WAV.
    EXPECT_EQ(readAll(QDir(sigmf16Folder).filePath(base + QStringLiteral(".sigmf-data"))), data16);
    EXPECT_TRUE(readAll(QDir(sigmf16Folder).filePath(base + QStringLiteral(".sigmf-meta")))
                    .contains("\"core:datatype\": \"ci16_le\""));

    // sigmf: the two files, the data the WAV's samples, the row in the metadata.
    const QString sigmfFolder = dir.filePath(QStringLiteral("sigmf"));
    const CliRun sigmf = download(sigmfFolder, {QStringLiteral("--format"), QStringLiteral("sigmf")});
    ASSERT_EQ(sigmf.exitCode, 0) << sigmf.err.toStdString();
    const QString meta = QDir(sigmfFolder).filePath(base + QStringLiteral(".sigmf-meta"));
    // Two files are written but stdout names one, the metadata.
    EXPECT_EQ(sigmf.out, meta + QLatin1Char('\n'));
    EXPECT_EQ(folderEntries(sigmfFolder), QStringList({base + QStringLiteral(".sigmf-data"), base + QStringLiteral(".sigmf-meta")}));
    EXPECT_EQ(readAll(QDir(sigmfFolder).filePath(base + QStringLiteral(".sigmf-data"))), samples);
    // Searched as raw text, which works as long as this row has no character that JSON would
    // escape.
    EXPECT_TRUE(readAll(meta).contains("\"core:description\": \"" + sim.feature<SimRecorder>().listRow(1) + "\""));

    // An existing metadata file is not replaced without a Yes.
    writeFile(meta, "kept");
    // With no answer option and no terminal the question counts as refused, and the metadata alone
    // is enough to raise it.
    const CliRun asked = download(sigmfFolder, {QStringLiteral("--format"), QStringLiteral("sigmf")});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_EQ(readAll(meta), "kept");

    // What needs the conversion, or the WAV, is refused before anything is sent.
    const int before = sim.feature<SimRecorder>().snapshot().downloadCommands;
    // Each pair contradicts itself: --raw stores the data unconverted, and the auxi chunk belongs
    // to a WAV. Such usage errors give 2, unlike the 1 of a refused or failed download.
    for (const QStringList& args : {QStringList{QStringLiteral("--raw"), QStringLiteral("--format"), QStringLiteral("sigmf")},
                                    QStringList{QStringLiteral("--raw"), QStringLiteral("--auxi")},
                                    QStringList{QStringLiteral("--format"), QStringLiteral("sigmf16"), QStringLiteral("--auxi")}}) {
        const CliRun run = download(dir.filePath(QStringLiteral("refused")), args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    }
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands, before);
    // The helper creates the folder before the command runs, so it exists and has to be empty.
    EXPECT_TRUE(folderEntries(dir.filePath(QStringLiteral("refused"))).isEmpty());
}

TEST(RecorderCli, PictureBecomesTheDisplayCopyBitmap)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const CliRun run = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("6"), QStringLiteral("--dir"), dir.path()}), "0.5");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = QDir(dir.path()).filePath(QStringLiteral("File6_0Hz.BMP"));
    EXPECT_EQ(run.out, path + QLatin1Char('\n'));
    EXPECT_TRUE(run.err.contains(QStringLiteral("File transfered to Display Copy!")));
    const QByteArray bytes = readAll(path);
    // 810 pixels of 3 bytes make 2430, padded to 2432 for a multiple of four; 490 such rows and 54
    // bytes of headers give 1191734.
    EXPECT_EQ(bytes.size(), 1191734);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
    EXPECT_EQ(image.size(), QSize(810, 490));
}

TEST(RecorderCli, FailuresAndUsage)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    // From here on the simulator answers a download with 6, which the command must report as no
    // file to receive.
    sim.feature<SimRecorder>().setDownloadAnswer(6);
    const CliRun none = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--dir"), dir.path()}), "0.5");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains(QStringLiteral("No file to receive!"))) << none.err.toStdString();
    // Hidden files are included, so a partial file under a hidden name would be noticed too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Three usage errors with code 2: neither a row nor --all, both at once, and row 0, which does
    // not exist because rows count from 1.
    EXPECT_EQ(runCli(on(sim.port(), {QStringLiteral("download")})).exitCode, 2);
    EXPECT_EQ(runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--all")})).exitCode, 2);
    EXPECT_EQ(runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("0")})).exitCode, 2);
}

TEST(RecorderCli, UploadExitsZeroOnlyWhenFinished)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString good = writeFile(dir.filePath(QStringLiteral("x.HEX")), QByteArray(300, 'q'));
    const CliRun run = runCli(on(sim.port(), {QStringLiteral("upload"), good}), "0.5");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("File transfer finished successfully!\n"));
    // The start command is built from the file's length, so the 300 bytes written above must
    // appear in it.
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().lastUploadStart, RecorderProtocol::uploadStartCommand(300));

    // The content is that of the accepted file; the lower-case ending alone makes the difference.
    const QString lower = writeFile(dir.filePath(QStringLiteral("x.hex")), QByteArray(300, 'q'));
    const CliRun refused = runCli(on(sim.port(), {QStringLiteral("upload"), lower}), "0.5");
    EXPECT_EQ(refused.exitCode, 1);
    // Upload gives its closing message on stdout even when it fails, so a caller has to go by the
    // exit code and not by whether there is output.
    EXPECT_EQ(refused.out, QStringLiteral("No connection or file available!\n"));

    sim.feature<SimRecorder>().setUploadAnswer(1, 6);
    const QString big = writeFile(dir.filePath(QStringLiteral("y.HEX")), QByteArray(2048, 'q'));
    // The ending is accepted this time, so the failure comes from the answer set on the simulator
    // during the transfer.
    const CliRun nack = runCli(on(sim.port(), {QStringLiteral("upload"), big}), "0.5");
    EXPECT_EQ(nack.exitCode, 1);
    EXPECT_EQ(nack.out, QStringLiteral("NACK_RX_Data: Data failure at transfer!\n"));
}

}   // namespace
