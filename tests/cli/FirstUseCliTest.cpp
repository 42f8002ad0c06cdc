/*
 * Checks what the command line says when a value, a file or the device is not as it should be.
 * Scan values that cannot work end with exit 2 and without a connection, while values that can be
 * adjusted are reported on stderr and the scan goes on. A missing device or an unusable image ends
 * with exit 1 and its cause in the text. Most cases run against a DeviceSimulator, and its
 * counters show afterwards whether the device was touched.
 */
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <chrono>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// These options stand before the command word, so callers append the command and its own options
// with <<.
QStringList deviceArgs(quint16 port)
{
    return {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port)};
}

// What the folder holds besides the sub-folders a case made on purpose.
QStringList filesIn(const QString& path)
{
    QStringList files;
    QDir dir(path);
    // Hidden entries are included, so a leftover file whose name starts with a dot shows up too.
    // Without NoDotAndDotDot the recursion would enter the same folder again and never end.
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Folders are searched but not listed themselves, so an empty one adds nothing to the
        // result.
        if (info.isDir())
            files << filesIn(info.filePath());
        else
            files << info.filePath();
    }
    return files;
}

// problem is looked for as a part of stderr, so it can leave out the path of the test's folder,
// which differs from run to run.
struct Refusal {
    const char* name;
    QStringList scanArgs;   // after "scan"; "@" in a value stands for the test's folder
    const char* problem;    // what the message must name
};

// One simulator serves all the cases and its counters are read after the loop, so a connection
// made by any one of them would show.
TEST(ScanCliRefusals, ValuesThatCannotWorkAreRefusedBeforeTheDeviceIsTouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());

    const Refusal cases[] = {
        {"ZeroWidth", {"--out", "@/x.bmp", "--w", "0"}, "--w must be at least 1"},
        {"NegativeWidth", {"--out", "@/x.bmp", "--w", "-5"}, "--w must be at least 1"},
        {"ZeroHeight", {"--out", "@/x.bmp", "--h", "0"}, "--h must be at least 1"},
        {"UnknownEnding", {"--out", "@/x.xyz"}, "unknown picture type \".xyz\""},
        {"NoEnding", {"--out", "@/x"}, "unknown picture type"},
        {"MissingFolder", {"--out", "@/missing/x.bmp"}, "does not exist"},
        {"OutIsAFolder", {"--out", "@/folder.png"}, "is a folder"},
    };
    // The name has a valid picture ending, so the ending gives no cause for a refusal and the
    // message has to be about the folder. The folder called missing is not made at all.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = deviceArgs(sim.port()) << QStringLiteral("scan");
        // The cases are const, so the @ is replaced in a copy of each argument.
        for (const QString& arg : c.scanArgs)
            args << QString(arg).replace(QLatin1Char('@'), dir.path());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.problem))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: qvnlink-cli"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_EQ(sim.connectionCount(), 0) << "a refusal never connects";
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty()) << filesIn(dir.path()).join(' ').toStdString();
}

TEST(ScanCliRefusals, AnUnknownEndingListsTheEndingsThatWork)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No simulator runs here. The ending is refused before a connection is tried, so nothing has
    // to answer at this port.
    const CliRun run = runCli(deviceArgs(9) << QStringLiteral("scan") << QStringLiteral("--out")
                                            << dir.filePath(QStringLiteral("x.xyz")));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral(".bmp"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral(".png"))) << run.err.toStdString();
}

#ifndef _WIN32
TEST(ScanCliRefusals, AFolderThatCannotBeWrittenIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write into any folder";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    // Read and execute without write: the folder can be listed and entered, but no file can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    const CliRun run = runCli(deviceArgs(sim.port()) << QStringLiteral("scan") << QStringLiteral("--out")
                                                     << locked + QStringLiteral("/x.bmp"));
    // Given back before the checks, so the folder is writable again when QTemporaryDir removes it,
    // whatever the checks find.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot be written"))) << run.err.toStdString();
    EXPECT_EQ(sim.connectionCount(), 0);
}
#endif

// A scan that is adjusted and then carried out; said holds the value as typed and the value used
// instead.
struct Change {
    const char* name;
    QStringList scanArgs;
    const char* said;   // the line on stderr
};

// A start too far out moves back until the rectangle fits, and the size is kept: y 475 with height
// 10 would end at 485, so it becomes 480 - 10 = 470. With full-vga the right edge is 640, so x 700
// with width 4 becomes 636. Without that preset a width of 900 is cut to 800.
TEST(ScanCliChanges, AValueTheRulesChangeIsReportedAndTheScanGoesOn)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Change cases[] = {
        {"NegativeX", {"--x", "-1", "--w", "4", "--h", "4"}, "--x -1 became 0"},
        {"WideW", {"--w", "900", "--h", "2"}, "--w 900 became 800"},
        {"XPastTheVgaEdge", {"--preset", "full-vga", "--w", "4", "--h", "2", "--x", "700"}, "--x 700 became 636"},
        {"YPastTheBottom", {"--w", "2", "--h", "10", "--y", "475"}, "--y 475 became 470"},
    };
    for (const Change& c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the case, so no run finds a file already there and --yes is not needed.
        const QString out = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".bmp"));
        const CliRun run = runCli(deviceArgs(sim.port()) << QStringLiteral("scan") << QStringLiteral("--out") << out
                                                         << c.scanArgs,
                                  "0.5");
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("the rectangle must end at or before"))) << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
    }
    // A value the rules keep is not mentioned.
    const CliRun kept = runCli(deviceArgs(sim.port()) << QStringLiteral("scan") << QStringLiteral("--out")
                                                      << dir.filePath(QStringLiteral("kept.bmp")) << QStringLiteral("--w")
                                                      << QStringLiteral("3") << QStringLiteral("--h") << QStringLiteral("3"),
                               "0.5");
    EXPECT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_FALSE(kept.err.contains(QStringLiteral("became"))) << kept.err.toStdString();
}

TEST(ScanCliChanges, TheEndingChoosesTheType)
{
    if (!QImageReader::supportedImageFormats().contains("jpg"))
        GTEST_SKIP() << "no JPEG plugin on this machine";
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The ending is in capitals, so the type has to be chosen without regard to case.
    const QString out = dir.filePath(QStringLiteral("x.JPG"));
    const CliRun run = runCli(deviceArgs(sim.port()) << QStringLiteral("scan") << QStringLiteral("--out") << out
                                                     << QStringLiteral("--w") << QStringLiteral("8")
                                                     << QStringLiteral("--h") << QStringLiteral("8")
                                                     << QStringLiteral("--frame"),
                              "0.5");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // FF D8 opens every JPEG stream, while a bitmap starts with the letters BM.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << "JPEG bytes, not a bitmap";
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, "JPG"));
    // Asking for 8 by 8 pixels does not make the picture smaller. With --frame it is 810 by 490,
    // ten more in each direction than 800 by 480.
    EXPECT_EQ(image.size(), QSize(810, 490));   // the whole picture, as the bitmap has it
}

TEST(CliCauses, AMissingAccessPointNamesTheAddressAndTheSystemsReason)
{
    quint16 freePort;
    {
        // The peer takes a port and gives it up at the end of the block, which leaves a number
        // where nothing listens and the system refuses the connection.
        RawPeer probe;
        freePort = probe.port();
    }
    const CliRun run = runCli(deviceArgs(freePort) << QStringLiteral("info"));
    EXPECT_EQ(run.exitCode, 1);
    // stdout is compared as a whole, so the address and the system's reason may appear on stderr
    // only.
    EXPECT_EQ(run.out, QStringLiteral("Access Point QVN3x not found!\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Tried 127.0.0.1:%1: Connection refused").arg(freePort)))
        << run.err.toStdString();
}

// Gives each update case its own folder and its own running simulator. A failed ASSERT in SetUp
// keeps gtest from running the test's body.
class UpdateCauses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before start(), so the identity is in place before a client can connect.
        sim.setIdentity(0x03, 0x000B, 0x109);
        ASSERT_TRUE(sim.start());
    }

    CliRun update(const QString& file)
    {
        return runCli(deviceArgs(sim.port()) << QStringLiteral("update") << QStringLiteral("--target")
                                             << QStringLiteral("lan") << file);
    }

    QTemporaryDir dir;
    DeviceSimulator sim;
};

TEST_F(UpdateCauses, NoConnectionOrFileSaysWhichItWas)
{
    // A folder with an image's name: the path exists, so the command has to tell it apart from the
    // V103 file, which is not created.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("LanDrv_V104.BIN")));
    const struct {
        QString file;
        QString cause;
    } cases[] = {
        {dir.filePath(QStringLiteral("LanDrv_V103.BIN")), QStringLiteral("does not exist")},
        {dir.filePath(QStringLiteral("LanDrv_V104.BIN")), QStringLiteral("is a folder")},
    };
    for (const auto& c : cases) {
        const CliRun run = update(c.file);
        EXPECT_EQ(run.exitCode, 1);
        // stdout is the same for both causes. Only stderr tells them apart, and it gives the path
        // with the platform's own separators.
        EXPECT_EQ(run.out, QStringLiteral("No connection or file available!\n"));
        EXPECT_TRUE(run.err.contains(c.cause)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QDir::toNativeSeparators(c.file))) << run.err.toStdString();
    }
    // Neither run got as far as a begin command.
    EXPECT_EQ(sim.feature<SimFirmware>().snapshot().beginCommands, 0);
}

TEST_F(UpdateCauses, AnEmptyImageIsRefusedBeforeAnythingIsSent)
{
    const QString file = writeFile(dir.filePath(QStringLiteral("LanDrv_V103.BIN")), QByteArray());
    const CliRun run = update(file);
    EXPECT_EQ(run.exitCode, 1);
    // The two streams are searched together, so the test leaves open which of them carries the
    // text.
    const QString all = run.out + run.err;
    EXPECT_TRUE(all.contains(QStringLiteral("is empty"))) << all.toStdString();
    // An empty image leaves nothing to send, so a transfer could count as finished at once; the
    // command must not report that as a success.
    EXPECT_FALSE(all.contains(QStringLiteral("File transfer finished successfully!"))) << all.toStdString();
    EXPECT_EQ(sim.feature<SimFirmware>().snapshot().beginCommands, 0);
}

}   // namespace
