/*
 * Runs the scan command of the command line against a device simulator inside the test and
 * compares four things: exit code, printed text, the scan command the simulator received and the
 * picture on disk. scanArgs builds the arguments, runScan shortens the intervals, and the
 * simulator's screen bytes serve as the reference for the pixels. Exit code 0 stands for a
 * complete picture, 1 for a device that failed or was absent, 2 for a request turned down before
 * any connection.
 */
#include "display/BitmapWriter.h"
#include "display/ScanProtocol.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// A scan that must succeed gets half the device's intervals, so that a busy machine does not
// turn a slow column into a timeout; failures get a twentieth.
CliRun runScan(const QStringList& args, const char* timingScale = "0.5")
{
    return runCli(args, timingScale);
}

// The host and port come before the word scan, the scan's own options after it. Whatever is in
// more keeps the order the test wrote, which matters where an option is given twice.
QStringList scanArgs(quint16 port, const QString& out, const QStringList& more = {})
{
    return QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                       QString::number(port), QStringLiteral("scan"), QStringLiteral("--out"), out}
           + more;
}

// QImage::pixel returns 0xAARRGGBB, with 0xFF as alpha for an opaque picture. Without the mask a
// frame pixel would read 0xFF00FF80 and never equal 0x00FF80.
QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(ScanCli, FullScreenIntoABitmap)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("x.bmp"));

    // Here --frame comes last and has no colour after it; the corner pixel checked at the end
    // shows that this means black.
    const CliRun run = runScan(scanArgs(sim.port(), out, {"--frame"}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("All data received!\n"));
    // Progress goes to a terminal only.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Column:"))) << run.err.toStdString();
    EXPECT_EQ(sim.feature<SimDisplay>().snapshot().lastScanCommand, scanCommand(0, 0, 800, 480));

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The size follows from a 24-bit BMP: 810 pixels take 2430 bytes, padded to 2432 because rows
    // end on a multiple of four. 490 rows make 1191680 bytes, and the 54 bytes of headers bring it
    // to 1191734.
    ASSERT_EQ(bytes.size(), 1191734);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
    // The screen's 800 x 480 plus a 5 pixel border on each side.
    ASSERT_EQ(image.size(), QSize(810, 490));
    // The file is the writer's bitmap of what was read back.
    EXPECT_EQ(bmpBytes(image), bytes);
    // The simulator holds one byte per pixel, row after row, so pixel (x, y) is byte y * 800 + x
    // and sits at (x + 5, y + 5) in the picture. ASSERT ends the test at the first wrong pixel
    // instead of reporting up to 384000 of them.
    const QByteArray screen = sim.feature<SimDisplay>().screen();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x)
            ASSERT_EQ(at(image, x + 5, y + 5), pixelColor(quint8(screen.at(y * 800 + x))) & 0xFFFFFF)
                << x << "," << y;
    EXPECT_EQ(at(image, 0, 0), 0x000000u);
}

// The four numbers are the area expected in the command sent to the device, not the values typed
// in args.
struct AreaCase {
    const char* name;
    QStringList args;
    int x, y, w, h;
};

TEST(ScanCli, PresetThenSizesThenPositionsThroughTheRules)
{
    // Sizes are settled before positions, whatever the order on the command line, and a position
    // is then limited to what the size leaves free. With --w 100 the largest x is 800 - 100 = 700,
    // so 700 stays; with the full width nothing is left, so --x 50 becomes 0. The full-vga preset
    // lowers the width limit to 640, which turns --w 700 into 640 and --x 10 into 0.
    const std::vector<AreaCase> cases = {
        {"Default", {}, 0, 0, 800, 480},
        {"FullVga", {"--preset", "full-vga"}, 0, 0, 640, 480},
        {"DiagramVga", {"--preset", "diagram-vga"}, 0, 93, 520, 387},
        {"DiagramWvga", {"--preset", "diagram-wvga"}, 0, 93, 648, 387},
        {"FullWvgaNamed", {"--preset", "diagram-vga", "--preset", "full-wvga"}, 0, 0, 800, 480},
        // The width comes first, so the position that fits it is kept.
        {"PositionAfterSize", {"--x", "700", "--w", "100"}, 700, 0, 100, 480},
        {"RowsAfterHeight", {"--preset", "diagram-vga", "--y", "300", "--h", "100"}, 0, 300, 520, 100},
        {"PositionPulledBack", {"--x", "50"}, 0, 0, 800, 480},
        {"WidthPulledBack", {"--x", "300", "--w", "900"}, 0, 0, 800, 480},
        {"VgaLimit", {"--preset", "full-vga", "--w", "700", "--x", "10"}, 0, 0, 640, 480},
        {"RangeClamp", {"--y", "-4", "--h", "9999"}, 0, 0, 800, 480},
    };
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    sim.feature<SimDisplay>().setStatus(2);   // only the command matters here
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runScan(scanArgs(sim.port(), dir.filePath(QStringLiteral("a.bmp")), c.args), "0.05");
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("Device doesn't respond!\n"));
        // One simulator serves all cases and keeps just the last command, so it has to be compared
        // before the next run.
        EXPECT_EQ(sim.feature<SimDisplay>().snapshot().lastScanCommand, scanCommand(c.x, c.y, c.w, c.h));
    }
}

TEST(ScanCli, FrameColourAndPngByExtension)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The upper-case ending checks that the type is chosen without regard to case. Loading with
    // the format named "PNG" fails if a bitmap was written under that name.
    const QString out = dir.filePath(QStringLiteral("part.PNG"));
    const CliRun run = runScan(scanArgs(sim.port(), out,
                                       {"--w", "100", "--h", "50", "--x", "300", "--y", "10", "--frame", "#00ff80"}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("All data received!\n"));

    QImage image;
    ASSERT_TRUE(image.load(out, "PNG"));
    ASSERT_EQ(image.size(), QSize(810, 490));
    const QByteArray screen = sim.feature<SimDisplay>().screen();
    // The area is moved to the top left of the picture instead of staying at its place on the
    // screen: picture pixel (5, 5) is screen pixel (300, 10), byte 10 * 800 + 300 = 8300.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(at(image, x + 5, y + 5), pixelColor(quint8(screen.at((10 + y) * 800 + 300 + x))) & 0xFFFFFF);
    EXPECT_EQ(at(image, 0, 0), 0x00FF80u);
    // The box is 100 + 10 by 50 + 10 pixels, so (109, 59) is its last corner. The data fills
    // columns 5 to 104, which makes 105 the first frame column on the right.
    EXPECT_EQ(at(image, 109, 59), 0x00FF80u);
    EXPECT_EQ(at(image, 105, 30), 0x00FF80u);
    // Outside the 110 x 60 box the picture keeps its start-up black.
    EXPECT_EQ(at(image, 110, 30), 0x000000u);
    EXPECT_EQ(at(image, 50, 60), 0x000000u);
}

TEST(ScanCli, FailuresExitWithOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The device refuses: the text, and the picture as far as it got (the frame fill) beside the
    // name asked for, which an earlier complete copy keeps.
    DeviceSimulator refusing;
    refusing.feature<SimDisplay>().setStatus(7);
    ASSERT_TRUE(refusing.start());
    const QString refused = dir.filePath(QStringLiteral("refused.bmp"));
    {
        QFile earlier(refused);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier copy");
    }
    // The colour is given without "#" here, so both spellings are covered. The --yes is needed
    // because a file of that name exists already.
    const CliRun refusal = runScan(scanArgs(refusing.port(), refused, {"--frame", "FF0000", "--yes"}), "0.05");
    EXPECT_EQ(refusal.exitCode, 1);
    EXPECT_EQ(refusal.out, QStringLiteral("Device doesn't respond!\n"));
    const QString incomplete = dir.filePath(QStringLiteral("refused.incomplete.bmp"));
    EXPECT_TRUE(refusal.err.contains(incomplete)) << refusal.err.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(incomplete, "BMP"));
    // This point lies in the middle of the data area. It is red because the fill covers the whole
    // box first and no column arrived to paint over it.
    EXPECT_EQ(at(image, 400, 240), 0xFF0000u);
    QFile earlier(refused);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier copy"));

    DeviceSimulator silent;
    // A device that never answers must be told apart from one that refuses: the text begins with
    // "Timeout:", while the exit code is 1 in both cases.
    silent.setSilent(true);
    ASSERT_TRUE(silent.start());
    const QString timedOut = dir.filePath(QStringLiteral("t.bmp"));
    const CliRun timeout = runScan(scanArgs(silent.port(), timedOut), "0.05");
    EXPECT_EQ(timeout.exitCode, 1);
    EXPECT_EQ(timeout.out, QStringLiteral("Timeout: Device doesn't respond!\n"));
    EXPECT_FALSE(QFile::exists(timedOut));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("t.incomplete.bmp"))));

    // No device at all: nothing to copy, no file.
    quint16 freePort;
    {
        // The probe is destroyed at the end of the block, so its port number is known but no
        // longer held when the command tries to connect.
        RawPeer probe;
        freePort = probe.port();
    }
    const QString absentOut = dir.filePath(QStringLiteral("absent.bmp"));
    const CliRun absent = runScan(scanArgs(freePort, absentOut), "0.05");
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.out, QStringLiteral("Access Point QVN3x not found!\n"));
    EXPECT_FALSE(QFile::exists(absentOut));

    // A file that cannot be written is found out before the scan: the folder named, nothing asked.
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    const QString unwritable = dir.filePath(QStringLiteral("missing/x.bmp"));
    const CliRun unwritten = runScan(scanArgs(sim.port(), unwritable));
    EXPECT_EQ(unwritten.exitCode, 2);
    EXPECT_TRUE(unwritten.out.isEmpty()) << unwritten.out.toStdString();
    EXPECT_TRUE(unwritten.err.contains(dir.filePath(QStringLiteral("missing")))) << unwritten.err.toStdString();
    // No connection at all proves that the output was checked first; the exit code alone would not
    // show the order.
    EXPECT_EQ(sim.connectionCount(), 0);
}

TEST(ScanCli, BadArgumentsExitWithTwo)
{
    // The colours fail for different reasons: five digits, letters outside hexadecimal, and a sign
    // that makes six characters which a lenient number parser would accept.
    const QStringList cases[] = {
        {"scan"},
        {"scan", "--out"},
        {"scan", "--w", "100"},
        {"scan", "--out", "x.bmp", "--preset", "half"},
        {"scan", "--out", "x.bmp", "--x", "ten"},
        {"scan", "--out", "x.bmp", "--frame", "12345"},
        {"scan", "--out", "x.bmp", "--frame", "GG0000"},
        {"scan", "--out", "x.bmp", "--frame", "+12345"},
        {"scan", "--out", "x.bmp", "--bogus", "1"},
    };
    for (const QStringList& args : cases) {
        // No simulator is started. An argument error that slipped through would end in a failed
        // connection, and exit code 2 with an empty standard output tells the two apart.
        const CliRun run = runCli(QStringList{"--port", "9"} + args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << args.join(' ').toStdString();
    }
}

}  // namespace
