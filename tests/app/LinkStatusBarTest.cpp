/*
 * Checks what the main window's status line tells the user about the link, running operations,
 * failures, clipboard copies and selected cells. Most tests open a complete window against a
 * simulator or a closed port, trigger an action and read the line. The state of the link arrives
 * partly through the event loop, so tests wait for a loss or a timeout but read at once what
 * construction or a click has already settled. Several also compare the line with the message box,
 * because a failure should be explained in both and a success in the line only.
 */
#include "app/LinkStatusBar.h"
#include "app/MainWindow.h"
#include "app/DisplayPage.h"
#include "app/RecorderPage.h"
#include "app/SlotPage.h"
#include "app/UpdatePage.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

ConnectionSettings loopback(quint16 port)
{
    return ConnectionSettings{QStringLiteral("127.0.0.1"), port};
}

// Host and port in the form the messages use.
QString address(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

TEST(LinkStatusBar, SaysConnectedWithTheAddress)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(sim.port()), fastTiming());
    // The connection is made while the window is constructed, so no waiting is needed.
    ASSERT_TRUE(window.linkIndicator->isChecked());
    EXPECT_EQ(window.statusBar(), window.statusLine);
    EXPECT_EQ(window.statusLine->text(), QStringLiteral("Connected to the device at %1.").arg(address(sim.port())));
    // The literal above fixes the wording; this line ties it to the helper that builds it.
    EXPECT_EQ(window.statusLine->text(), LinkStatusBar::connectedText(address(sim.port())));
    // Under the pages: the designed client area keeps its size.
    EXPECT_GE(window.clientArea->minimumHeight(), 586);
}

TEST(LinkStatusBar, AFailedStartUpSaysWhereAndWhyAndHowToRetry)
{
    // With nothing listening on the port, loopback refuses at once, which gives a definite reason
    // to look for.
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(port), fastTiming());
    ASSERT_FALSE(window.linkIndicator->isChecked());
    const QString text = window.statusLine->text();
    EXPECT_TRUE(text.contains(QStringLiteral("start-up connect"))) << text.toStdString();
    EXPECT_TRUE(text.contains(address(port) + QStringLiteral(": Connection refused"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Retry with Interface > Find WLAN Connection."))) << text.toStdString();

    // Find WLAN Connection without a device says that it was this attempt that failed.
    window.findConnectionAction->trigger();
    const QString again = window.statusLine->text();
    EXPECT_TRUE(again.contains(QStringLiteral("Find WLAN Connection found no device at %1").arg(address(port))))
        << again.toStdString();
}

TEST(LinkStatusBar, ALostLinkIsReportedWithTheRetryHint)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    // Noted before the simulator stops, because the expected message still names the address.
    const quint16 port = sim.port();
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(port), fastTiming());
    ASSERT_TRUE(window.linkIndicator->isChecked());
    sim.stop();
    // The loss is noticed only once the event loop has handled the closed socket.
    ASSERT_TRUE(waitFor([&] { return !window.linkIndicator->isChecked(); }));
    EXPECT_EQ(window.statusLine->text(),
              QStringLiteral("Connection to the device at %1 lost. Retry with Interface > Find WLAN Connection.")
                  .arg(address(port)));
}

TEST(LinkStatusBar, ASilentDeviceAfterConnectSaysSynchronizeFailed)
{
    DeviceSimulator sim;
    // Silence is set before the start, so the window's very first request already goes unanswered.
    // The connection itself still succeeds, which is why the indicator is on while synchronizing
    // fails.
    sim.setSilent(true);
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(sim.port()), fastTiming());
    ASSERT_TRUE(window.linkIndicator->isChecked());
    ASSERT_TRUE(waitFor([&] { return window.statusLine->text().contains(QStringLiteral("Synchronize failed")); }))
        << window.statusLine->text().toStdString();
    const QString text = window.statusLine->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connected to %1").arg(address(sim.port())))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Retry with Synchronize."))) << text.toStdString();
}

// The link is up here and the file is missing; the test after this one has the opposite case. One
// headline covers both causes, so the second line of the box and the status line must tell them
// apart.
TEST(LinkStatusBar, ShowsWhichOfNoConnectionOrFileItWas)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(sim.port()), fastTiming());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("LanDrv_V103.BIN"));
    window.updatePage->imageChoice().selectTarget(UpdateTarget::LanDriver);
    window.updatePage->imageChoice().setFile(missing);
    window.updatePage->firmwareTransfer().run();
    ASSERT_FALSE(prompts.shown.isEmpty());
    // The box names which of the two is missing, and so does the status line.
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("No connection or file available!\nThe file \"%1\" does not exist.")
                                             .arg(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(window.statusLine->text().contains(QStringLiteral("does not exist"))) << window.statusLine->text().toStdString();
}

TEST(LinkStatusBar, ShowsThatNoLinkWasTheCause)
{
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(port), fastTiming());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file exists, which leaves the link as the only cause. Ten filler bytes are enough, as
    // the run is refused for want of a link.
    const QString file = writeFile(dir.filePath(QStringLiteral("LanDrv_V103.BIN")), QByteArray(10, 'x'));
    window.updatePage->imageChoice().selectTarget(UpdateTarget::LanDriver);
    window.updatePage->imageChoice().setFile(file);
    window.updatePage->firmwareTransfer().run();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("No connection or file available!\nThere is no link to the device."));
    EXPECT_EQ(window.statusLine->text(), QStringLiteral("There is no link to the device."));
}

}   // namespace

namespace {

// Everything the status line says about the running operation, also inside an operation's wait.
class OperationTexts {
public:
    explicit OperationTexts(LinkStatusBar& bar)
    {
        // The private context object ends the connection when the collector is destroyed, so the
        // lambda cannot run on a dead object. Empty texts, which mark the end of an operation, and
        // repeats are not stored.
        QObject::connect(&bar, &LinkStatusBar::operationShown, &context_, [this](const QString& text) {
            if (!text.isEmpty() && !texts.contains(text))
                texts.append(text);
        });
    }
    // Compares beginnings only, since the waiting text goes on with the time left, which changes
    // from run to run.
    bool anyStartsWith(const QString& start) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(start); });
    }

    QStringList texts;

private:
    QObject context_;
};

TEST(LinkStatusBar, NamesTheRunningOperationAndSaysWhenItWaitsForASilentDevice)
{
    DeviceSimulator sim;
    sim.setSilent(true);
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(sim.port()), fastTiming());
    // Listening starts after construction, so earlier texts are not seen; the silent device keeps
    // the operation waiting long enough for the later ones.
    OperationTexts seen(*window.statusLine);
    ASSERT_TRUE(waitFor([&] { return window.statusLine->text().contains(QStringLiteral("Synchronize failed")); }));
    EXPECT_TRUE(seen.anyStartsWith(QStringLiteral("Synchronize: waiting for an answer from the device (gives up in ")))
        << seen.texts.join(QLatin1Char('|')).toStdString();
    // The operation's text must be cleared after a failure too, or the line would go on naming
    // work that has stopped.
    EXPECT_TRUE(window.statusLine->operationText().isEmpty());
}

TEST(LinkStatusBar, NamesAnOperationThatIsAnswered)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(sim.port()), fastTiming());
    ASSERT_TRUE(window.linkIndicator->isChecked());
    window.pageTabs->setCurrentWidget(window.recorderSheet);
    // Attached before the click, because the whole loading takes place inside it.
    OperationTexts seen(*window.statusLine);
    window.recorderPage->loadListButton->click();
    // Success goes to the status line, not into a box.
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window.statusLine->currentMessage(), QStringLiteral("List loaded successfully!"));
    // The loading text was shown during the click, and by the time the click returns it must have
    // been cleared.
    EXPECT_TRUE(seen.texts.contains(QStringLiteral("Load List: loading"))) << seen.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window.statusLine->operationText().isEmpty());
}

// No device is needed: the window is offline, the copied picture is the start-up one at its full
// size, and the grid can describe its cells without a link.
TEST(LinkStatusBar, SaysWhatTheClipboardGotAndWhatASelectedCellHolds)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    window.displayPage->clipboardButton->click();
    EXPECT_EQ(window.statusLine->text(),
              QStringLiteral("Copied the display copy to the clipboard: a picture of 810 × 490 pixels."));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(810, 490));

    QTableWidget* grid = window.slotPage->slotGrid;
    // Row 5 and column 2 give "Slot 5, Frequency (Hz)". The line repeats the cell's tool tip, so
    // both explain the cell in the same words.
    grid->setCurrentCell(5, 2);
    EXPECT_EQ(window.statusLine->text(), grid->item(5, 2)->toolTip());
    EXPECT_TRUE(window.statusLine->text().startsWith(QStringLiteral("Slot 5, Frequency (Hz)")));

    // A change of the link's state takes the line back.
    window.findConnectionAction->trigger();
    EXPECT_TRUE(window.statusLine->text().startsWith(QStringLiteral("Not connected"))) << window.statusLine->text().toStdString();
}

}   // namespace
