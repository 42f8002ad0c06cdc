#include "display/BitmapWriter.h"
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

namespace {

QStringList on(quint16 port, const QStringList& args)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + args;
}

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
    QString expected;
    for (int i = 0; i < sim.feature<SimRecorder>().snapshot().fileCount; ++i)
        expected += QStringLiteral("%1\t%2\n").arg(i + 1).arg(QString::fromLatin1(sim.feature<SimRecorder>().listRow(i)));
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.contains(QStringLiteral("List loaded successfully!")));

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
    const QString expected = QDir(dir.path()).filePath(QStringLiteral("File7_0Hz.HEX"));

    const CliRun run = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("7"), QStringLiteral("--dir"), dir.path()}), "0.5");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expected + QLatin1Char('\n'));
    EXPECT_TRUE(run.err.contains(QStringLiteral("File loaded successfully!")));
    EXPECT_EQ(readAll(expected), sim.feature<SimRecorder>().fileData(6));

    // --no: nothing sent, exit 1, the file as it was.
    writeFile(expected, "old");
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
    sim.feature<SimRecorder>().setDownloadAnswer(6);
    const CliRun none = runCli(on(sim.port(), {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--dir"), dir.path()}), "0.5");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains(QStringLiteral("No file to receive!"))) << none.err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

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
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().lastUploadStart, RecorderProtocol::uploadStartCommand(300));

    const QString lower = writeFile(dir.filePath(QStringLiteral("x.hex")), QByteArray(300, 'q'));
    const CliRun refused = runCli(on(sim.port(), {QStringLiteral("upload"), lower}), "0.5");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, QStringLiteral("No connection or file available!\n"));

    sim.feature<SimRecorder>().setUploadAnswer(1, 6);
    const QString big = writeFile(dir.filePath(QStringLiteral("y.HEX")), QByteArray(2048, 'q'));
    const CliRun nack = runCli(on(sim.port(), {QStringLiteral("upload"), big}), "0.5");
    EXPECT_EQ(nack.exitCode, 1);
    EXPECT_EQ(nack.out, QStringLiteral("NACK_RX_Data: Data failure at transfer!\n"));
}

}   // namespace
