/*
 * Runs whole column scans and checks the picture, the messages, the signals and the bytes the
 * device receives. Most tests use a simulated device that serves a screen and can be told to
 * misbehave; HandedScan tests deliver the frames themselves, which fixes what arrives together.
 * run() returns only when the scan has ended, so whatever must happen during it is queued on a
 * timer or hung on a signal beforehand. Several tests also check that the scan has let go of the
 * reply frames and stopped its timer.
 */
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "display/ScanProtocol.h"
#include "link/DeviceClient.h"
#include "link/DeviceConnection.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "support/ScanRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <string>

namespace {

// Takes one emission recorded by a QSignalSpy; its first argument holds the Progress as a
// QVariant.
int percentOf(const QList<QVariant>& emitted)
{
    return emitted.at(0).value<DeviceOperation::Progress>().percent;
}

using namespace std::chrono_literals;

const QString Complete = QStringLiteral("All data received!");
const QString NoAnswer = QStringLiteral("Device doesn't respond!");
const QString Timeout = QStringLiteral("Timeout: Device doesn't respond!");
const QString NoConnection = QStringLiteral("No connection available!");
const QString NotFound = QStringLiteral("Access Point QVN3x not found!");

// Waits that succeed must not turn into timeouts on a loaded machine; only the tests that wait
// for a timeout on purpose use the twenty-fold shortened intervals.
Timing roomyTiming()
{
    return Timing().scaled(0.5);
}

// QImage::pixel returns an opaque alpha byte for a format without alpha, so it is masked off to
// compare with plain RGB values.
QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Columns [from, to) of the rectangle at (x0, y0), h rows high, drawn from `screen` 5 pixels in.
::testing::AssertionResult columnsMatch(const QImage& image, const QByteArray& screen, int x0, int y0,
                                        int from, int to, int h)
{
    for (int c = from; c < to; ++c)
        for (int r = 0; r < h; ++r) {
            // The screen is stored row by row and read at the rectangle's origin, while the
            // picture starts at (5, 5) whatever the origin. With y0 = 93, the first byte of row 93
            // is expected at (5, 5).
            const auto p = static_cast<quint8>(screen.at((y0 + r) * SimDisplay::Width + x0 + c));
            const QRgb expected = pixelColor(p) & 0xFFFFFF;
            if (at(image, c + 5, r + 5) != expected)
                return ::testing::AssertionFailure() << "column " << c << " row " << r << ": "
                                                     << std::hex << at(image, c + 5, r + 5)
                                                     << " instead of " << expected;
        }
    return ::testing::AssertionSuccess();
}

// Every pixel of the rectangle [x0, x1) x [y0, y1) of the picture has this colour.
::testing::AssertionResult allOf(const QImage& image, QRgb color, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (at(image, x, y) != color)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << std::hex
                                                     << at(image, x, y) << " instead of " << color;
    return ::testing::AssertionSuccess();
}

TEST(ColumnScan, FullScreenCopyDrawsEveryPixelAndAnswersEveryColumnOnce)
{
    ScanRig rig;
    const QByteArray screen = rig.sim.feature<SimDisplay>().screen();
    rig.copy.setFrameColor(0x3366CC);
    // Busy: "Scan" unusable, "Cancel" usable.
    QSignalSpy busy(rig.scan.get(), &ColumnScan::busyChanged);
    QSignalSpy visible(rig.scan.get(), &ColumnScan::pictureVisibleChanged);
    QSignalSpy progress(rig.scan.get(), &ColumnScan::progressChanged);
    QSignalSpy acks(rig.scan.get(), &ColumnScan::acknowledged);

    EXPECT_EQ(rig.scan->run().text, Complete);

    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_EQ(rig.prompts.shown[0].text, Complete);
    EXPECT_EQ(rig.prompts.shown[0].icon, Prompts::Icon::Information);
    // The simulator keeps the last command it got, which shows that the start-up rectangle was
    // requested unchanged.
    EXPECT_EQ(rig.sim.feature<SimDisplay>().snapshot().lastScanCommand, scanCommand(0, 0, 800, 480));
    EXPECT_EQ(rig.scan->columnCount(), 800);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(percentOf(progress.first()), 0);
    EXPECT_EQ(percentOf(progress.last()), 100);
    EXPECT_EQ(rig.scan->lastReply(), 0);
    EXPECT_FALSE(rig.link->replies().framesClaimed());
    EXPECT_FALSE(rig.scan->awaitingAnswer());
    EXPECT_FALSE(rig.scan->replyTimer().isActive());
    // Busy goes on once and off once; the picture is hidden for the scan and shown again at its
    // end.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    ASSERT_EQ(visible.count(), 2);
    EXPECT_FALSE(visible.at(0).at(0).toBool());
    EXPECT_TRUE(visible.at(1).at(0).toBool());

    const QImage& image = rig.copy.image();
    EXPECT_EQ(image.size(), QSize(810, 490));
    EXPECT_TRUE(columnsMatch(image, screen, 0, 0, 0, 800, 480));
    EXPECT_TRUE(allOf(image, 0x3366CC, 0, 0, 810, 5));
    EXPECT_TRUE(allOf(image, 0x3366CC, 0, 485, 810, 490));
    EXPECT_TRUE(allOf(image, 0x3366CC, 0, 0, 5, 490));
    // The 800 x 480 columns sit inside a 5-pixel margin, hence a frame strip on each of the four
    // sides of the 810 x 490 picture.
    EXPECT_TRUE(allOf(image, 0x3366CC, 805, 0, 810, 490));

    // One zero byte per column, nothing else, and never more than were asked for.
    rig.settle();
    EXPECT_EQ(rig.sim.feature<SimDisplay>().snapshot().acknowledgements, 800);
    int acknowledged = 0;
    // One signal may stand for several columns that arrived together, so the counts are summed;
    // the number of emissions is not fixed.
    for (const QList<QVariant>& run : acks)
        acknowledged += run.at(0).toInt();
    EXPECT_EQ(acknowledged, 800);
    QList<QByteArray> received = rig.sim.commands();
    ASSERT_GE(received.size(), 3);
    EXPECT_EQ(received.takeFirst(), scanCommand(0, 0, 800, 480));
    received.removeLast();   // the probe
    // Joining the commands makes the check independent of how the zero bytes were grouped on
    // arrival.
    QByteArray answers = received.join();
    EXPECT_EQ(answers, QByteArray(800, '\0'));
}

TEST(ColumnScan, DiagramScanAfterAFullOneKeepsTheOlderPictureOutsideItsBox)
{
    ScanRig rig;
    const QByteArray first = rig.sim.feature<SimDisplay>().screen();
    rig.copy.setFrameColor(0x102030);
    ASSERT_EQ(rig.scan->run().text, Complete);

    QByteArray second = first;
    // Inverting changes every byte, so a pixel taken from the wrong screen comes from a different
    // value.
    for (char& p : second)
        p = char(~p);
    rig.sim.feature<SimDisplay>().setScreen(second);
    rig.copy.area().applyPreset(ScanArea::Preset::DiagramVga);
    rig.copy.setFrameColor(0xF0E0D0);
    ASSERT_EQ(rig.scan->run().text, Complete);
    EXPECT_EQ(rig.sim.feature<SimDisplay>().snapshot().lastScanCommand, scanCommand(0, 93, 520, 387));

    const QImage& image = rig.copy.image();
    EXPECT_TRUE(columnsMatch(image, second, 0, 93, 0, 520, 387));
    EXPECT_TRUE(allOf(image, 0xF0E0D0, 0, 0, 530, 5));
    EXPECT_TRUE(allOf(image, 0xF0E0D0, 525, 0, 530, 397));
    EXPECT_TRUE(allOf(image, 0xF0E0D0, 0, 392, 530, 397));
    // Right of and below the 530 x 397 box the first copy is untouched.
    EXPECT_TRUE(columnsMatch(image, first, 0, 0, 525, 800, 480));
    // The strip below the new box, as wide as the box without its right margin. Pixel (5, 397)
    // belongs to row 392 of the first screen, byte 392 * 800.
    for (int y = 397; y < 485; ++y)
        for (int x = 5; x < 525; ++x)
            ASSERT_EQ(at(image, x, y), pixelColor(quint8(first.at((y - 5) * 800 + x - 5))) & 0xFFFFFF)
                << x << "," << y;
    // Outside the new box even the older frame colour stays, since the second fill covers 530 x
    // 397 pixels only.
    EXPECT_TRUE(allOf(image, 0x102030, 530, 0, 810, 5));
    EXPECT_TRUE(allOf(image, 0x102030, 0, 485, 810, 490));
}

// How the device fails, and what the scan makes of it.
struct Failure {
    const char* name;
    // Called on the running simulator before the scan starts, so the misbehaviour is in place for
    // the first frame.
    std::function<void(DeviceSimulator&)> arrange;
    int columnsDrawn;
    QString text;
    qint32 transferState;
    // Selects the short intervals. They stay off for the other cases, where a slow machine could
    // otherwise turn the expected error into a timeout.
    bool waitsForTimeout;
};

class ColumnScanFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(ColumnScanFailure, EndsWithItsTextAndKeepsTheColumnsSoFar)
{
    const Failure& f = GetParam();
    ScanRig rig(f.waitsForTimeout ? fastTiming() : roomyTiming());
    const QByteArray screen = rig.sim.feature<SimDisplay>().screen();
    f.arrange(rig.sim);
    rig.copy.setFrameColor(0x00FF00);

    EXPECT_EQ(rig.scan->run().text, f.text);
    EXPECT_EQ(rig.prompts.texts(), QStringList{f.text});
    EXPECT_EQ(rig.scan->lastReply(), f.transferState);
    EXPECT_FALSE(rig.link->replies().framesClaimed());
    EXPECT_FALSE(rig.scan->awaitingAnswer());
    EXPECT_FALSE(rig.scan->replyTimer().isActive());
    EXPECT_EQ(rig.scan->columnCount(), f.columnsDrawn);

    const QImage& image = rig.copy.image();
    EXPECT_TRUE(columnsMatch(image, screen, 0, 0, 0, f.columnsDrawn, 480));
    // The frame fill at the start covers the whole box, so everything right of the last drawn
    // column is still green. With 11 columns drawn that begins at x = 16.
    EXPECT_TRUE(allOf(image, 0x00FF00, f.columnsDrawn + 5, 0, 810, 490));

    // Only the columns that were drawn were answered.
    rig.settle();
    EXPECT_EQ(rig.sim.feature<SimDisplay>().snapshot().acknowledgements, f.columnsDrawn);
}

// A column frame for H = 480 has 484 bytes: 480 + 2, rounded up to a multiple of four. So 483 and
// 488 are both wrong lengths. An index must be below W, which makes 800 the first bad one. A fault
// in column 10 leaves columns 0 to 9, ten in all, whereas silence after column 10 leaves eleven.
INSTANTIATE_TEST_SUITE_P(
    Device, ColumnScanFailure,
    ::testing::Values(
        Failure{"ColumnOf483Bytes", [](DeviceSimulator& s) { s.feature<SimDisplay>().setColumnLength(10, 483); }, 10,
                NoAnswer, 6, false},
        Failure{"ColumnOf488Bytes", [](DeviceSimulator& s) { s.feature<SimDisplay>().setColumnLength(10, 488); }, 10,
                NoAnswer, 6, false},
        Failure{"FirstColumnTooShort", [](DeviceSimulator& s) { s.feature<SimDisplay>().setColumnLength(0, 480); }, 0,
                NoAnswer, 6, false},
        Failure{"IndexEqualToW", [](DeviceSimulator& s) { s.feature<SimDisplay>().setColumnIndex(10, 800); }, 10,
                NoAnswer, 6, false},
        Failure{"IndexFarBeyondW", [](DeviceSimulator& s) { s.feature<SimDisplay>().setColumnIndex(0, 0xFFFF); }, 0,
                NoAnswer, 6, false},
        Failure{"StatusRefusal", [](DeviceSimulator& s) { s.feature<SimDisplay>().setStatus(3); }, 0, NoAnswer, 3, false},
        Failure{"SilenceAfterColumn10", [](DeviceSimulator& s) { s.feature<SimDisplay>().setSilentAfter(10); }, 11,
                Timeout, 5, true},
        Failure{"SilentDevice", [](DeviceSimulator& s) { s.setSilent(true); }, 0, Timeout, 5, true}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(ColumnScan, WithTheLinkDownOnlyRefillsTheBox)
{
    ScriptedPrompts prompts;
    // connectAtStart() is not called, so the link is still down when the scan runs.
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), 9}, fastTiming(), prompts);
    DisplayCopy copy;
    ColumnScan scan(link, copy);
    copy.setFrameColor(0xABCDEF);
    // Column 20 lies at x = 25 and reaches down to y = 484. With H = 100 the box is 110 high, so
    // the refill wipes only the column's upper part.
    copy.picture().drawColumn(20, QByteArray(480, '\x1C'));
    copy.area().setH(100);
    QSignalSpy busy(&scan, &ColumnScan::busyChanged);
    QSignalSpy visible(&scan, &ColumnScan::pictureVisibleChanged);

    EXPECT_EQ(scan.run().text, NoConnection);
    EXPECT_EQ(prompts.texts(), QStringList{NoConnection});
    EXPECT_EQ(scan.result().text, NoConnection);
    EXPECT_TRUE(allOf(copy.image(), 0xABCDEF, 0, 0, 810, 110));
    // Below the box the older column is still there.
    EXPECT_EQ(at(copy.image(), 25, 200), pixelColor(0x1C) & 0xFFFFFF);
    // The scan ends before it becomes busy, and the picture is reported visible without having
    // been hidden.
    EXPECT_EQ(busy.count(), 0);
    EXPECT_FALSE(link.replies().framesClaimed());
    EXPECT_FALSE(scan.replyTimer().isActive());
    ASSERT_EQ(visible.count(), 1);
    EXPECT_TRUE(visible.at(0).at(0).toBool());
}

TEST(ColumnScan, CommandThatCannotBeWrittenEndsWithoutAnAnswer)
{
    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), peer.port()}, fastTiming(), prompts);
    link.connectAtStart();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.linkIndicator());
    // No device to come back to, and the connection gone under the indicator.
    peer.stopListening();
    // Listening has to stop first; otherwise an attempt to reconnect could succeed and the command
    // would go out.
    link.connection().client()->disconnect();
    DisplayCopy copy;
    ColumnScan scan(link, copy);

    EXPECT_EQ(scan.run().text, NoAnswer);
    // Two messages appear, first from the failed reconnection and then from the scan; run()
    // returns the second.
    EXPECT_EQ(prompts.texts(), (QStringList{NotFound, NoAnswer}));
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_EQ(scan.lastReply(), 5);
    EXPECT_FALSE(link.replies().framesClaimed());
}

TEST(ColumnScan, ColumnsThatArriveTogetherAreAnsweredTogetherAndTheTimerFollowsEachStep)
{
    // 4 + 2 = 6 is rounded up to 8, so a column frame carries two filler bytes behind its four
    // pixels.
    HandedScan rig(3, 4);   // E = 8
    const QByteArray status(4, '\0');
    QList<int> acks;
    QList<int> timerAfterAck;
    QList<std::pair<int, int>> timerAtCount;
    QObject::connect(rig.scan.get(), &ColumnScan::columnCountChanged, [&](int count) {
        // Records -1 when the timer is stopped, because its interval stays readable after it
        // stops.
        timerAtCount.append({count, rig.scan->replyTimer().isActive() ? rig.scan->replyTimer().interval() : -1});
    });
    QObject::connect(rig.scan.get(), &ColumnScan::acknowledged, [&](int n) {
        acks.append(n);
        timerAfterAck.append(rig.scan->replyTimer().interval());
        // Column 2 is handed over only after the first acknowledgement, so it cannot join the
        // first two and gets an answer of its own.
        if (acks.size() == 1)
            QTimer::singleShot(0, [&] { rig.deliver(rig.column(2, 8, 0xE0)); });
    });
    // Runs once run() processes events. The three frames are delivered without returning to the
    // event loop in between, which is why columns 0 and 1 are acknowledged as one group of two.
    QTimer::singleShot(0, [&] {
        rig.deliver(status);
        rig.deliver(rig.column(0, 8, 0x03));
        rig.deliver(rig.column(1, 8, 0x1C));
    });

    EXPECT_EQ(rig.scan->run().text, Complete);
    EXPECT_EQ(acks, (QList<int>{2, 1}));
    // Every acknowledgement re-arms the reply timer at the send interval.
    EXPECT_EQ(timerAfterAck, (QList<int>{rig.timing.replyMs, rig.timing.replyMs}));
    // Count and timer at each change: the reset to 0 finds the timer stopped, the second 0 finds
    // the status interval running, columns 1 and 2 the column interval, and the last column finds
    // it stopped again.
    const QList<std::pair<int, int>> expected{{0, -1},
                                              {0, rig.timing.scanStatusMs},
                                              {1, rig.timing.scanColumnMs},
                                              {2, rig.timing.scanColumnMs},
                                              {3, -1}};
    EXPECT_EQ(timerAtCount, expected);

    ASSERT_TRUE(rig.sim.waitForCommands(4, 10s));
    // An acknowledgement of two columns still reaches the device as two single zero bytes, so
    // three follow the scan command.
    EXPECT_EQ(rig.sim.commands(), (QList<QByteArray>{scanCommand(0, 0, 3, 4), QByteArray(1, '\0'),
                                                        QByteArray(1, '\0'), QByteArray(1, '\0')}));
    const QImage& image = rig.copy.image();
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(at(image, 5, r + 5), pixelColor(0x03) & 0xFFFFFF);
        EXPECT_EQ(at(image, 6, r + 5), pixelColor(0x1C) & 0xFFFFFF);
        EXPECT_EQ(at(image, 7, r + 5), pixelColor(0xE0) & 0xFFFFFF);
    }
    // The filler after the H pixel bytes is not drawn.
    EXPECT_EQ(at(image, 5, 9), 0u);
}

TEST(ColumnScan, WidthZeroEndsWithTheFirstColumn)
{
    // With W = 0 no index is below W, so even column 0 is refused, although its 484 bytes are the
    // right length.
    HandedScan rig(0, 480);
    QTimer::singleShot(0, [&] {
        rig.deliver(QByteArray(4, '\0'));
        rig.deliver(rig.column(0, 484, 0xFF));
    });
    EXPECT_EQ(rig.scan->run().text, NoAnswer);
    EXPECT_EQ(rig.scan->lastReply(), 6);
    EXPECT_EQ(rig.scan->columnCount(), 0);
    EXPECT_TRUE(allOf(rig.copy.image(), 0x000000, 0, 0, 810, 490));
}

TEST(ColumnScan, OneColumnIsCompleteWithAFullBar)
{
    ScanRig rig;
    const QByteArray screen = rig.sim.feature<SimDisplay>().screen();
    // W must shrink before X is set: X is held to 800 - W, so with W still at 800 it would be
    // pulled back to 0.
    rig.copy.area().setW(1);
    rig.copy.area().setX(790);   // the right end of the spin edit's range
    QSignalSpy progress(rig.scan.get(), &ColumnScan::progressChanged);
    EXPECT_EQ(rig.scan->run().text, Complete);
    ASSERT_FALSE(progress.isEmpty());
    // W - 1, the divisor of the column share, is zero here, and the bar must still end full.
    EXPECT_EQ(percentOf(progress.last()), 100);
    EXPECT_EQ(rig.sim.feature<SimDisplay>().snapshot().lastScanCommand, scanCommand(790, 0, 1, 480));
    // Dropping the first 790 bytes moves x = 790 to the start of each row while the row stride
    // stays the same.
    EXPECT_TRUE(columnsMatch(rig.copy.image(), screen.mid(790), 0, 0, 0, 1, 480));
}

TEST(ColumnScan, ProgressIsTheColumnShareOfWMinusOneCutAtAHundred)
{
    ScanRig rig;
    rig.copy.area().setW(8);
    QList<int> values;
    QObject::connect(rig.scan.get(), &ColumnScan::progressChanged,
                     [&](const DeviceOperation::Progress& v) { values.append(v.percent); });
    EXPECT_EQ(rig.scan->run().text, Complete);
    // 100 * (c + 1) / 7 for c = 0 .. 7, after the 0 of the start.
    EXPECT_EQ(values, (QList<int>{0, 14, 28, 42, 57, 71, 85, 100, 100}));
}

TEST(ColumnScan, DeviceSendingAheadIsAnsweredWithOneByteEach)
{
    ScanRig rig;
    const QByteArray screen = rig.sim.feature<SimDisplay>().screen();
    rig.sim.feature<SimDisplay>().setColumnWindow(800);   // every column at once, no waiting
    EXPECT_EQ(rig.scan->run().text, Complete);
    EXPECT_TRUE(columnsMatch(rig.copy.image(), screen, 0, 0, 0, 800, 480));
    rig.settle();
    // Even with no waiting between columns, the total must match the number of columns, neither
    // more nor fewer.
    EXPECT_EQ(rig.sim.feature<SimDisplay>().snapshot().acknowledgements, 800);
}

}  // namespace

namespace {

// The window closes while the scan waits: the wait ends at once and no box follows the window.
TEST(ColumnScan, ClosingTheWindowEndsTheScanSilently)
{
    ScanRig rig;
    rig.sim.setSilent(true);
    // The silent device keeps run() waiting, so the close happens inside that wait. The link is
    // the timer's context object, so the call is dropped if the link is gone.
    QTimer::singleShot(20, rig.link.get(), [&] { rig.link->close(); });
    rig.scan->run();
    EXPECT_TRUE(rig.prompts.shown.isEmpty());
    EXPECT_FALSE(rig.link->replies().framesClaimed());
}

}  // namespace
