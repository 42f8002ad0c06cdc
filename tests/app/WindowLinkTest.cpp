/*
 * Drives a MainWindow over the loopback address against a DeviceSimulator, or with offline()
 * settings where no device is needed, and reads its widgets to see what the link did.
 * ScriptedPrompts is passed in to collect the dialogs, and is declared before each window so that
 * it outlives it. Answers from the device arrive through the event loop, so the identity text is
 * waited for before the boxes that depend on it are read.
 */
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "app/UpdatePage.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ReplyProbe.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

ConnectionSettings loopback(quint16 port)
{
    return ConnectionSettings{QStringLiteral("127.0.0.1"), port};
}

TEST(WindowLink, StartUpConnectsAndSynchronizes)
{
    DeviceSimulator sim;
    sim.setIdentity(0x03, 0x000B, 0x0A1);
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(sim.port()), fastTiming());
    // No waiting here: the connection must already stand when the constructor returns, while the
    // firmware box stays disabled until the device has answered.
    EXPECT_TRUE(window.linkIndicator->isChecked());
    UpdatePage& page = *window.updatePage;
    EXPECT_FALSE(page.firmwareBox->isEnabled());

    // The text is built from setIdentity(): 0x03 gives V03, 0x000B gives QVN000B and 0x0A1 gives
    // V0A1.
    ASSERT_TRUE(waitFor([&] { return window.deviceIdentity->text() == QStringLiteral("LAN V03; QVN000B V0A1"); }));
    EXPECT_TRUE(page.softwareActive->isChecked());
    EXPECT_FALSE(page.factoryImageActive->isChecked());
    EXPECT_TRUE(page.firmwareBox->isEnabled());
    EXPECT_TRUE(page.synchronizeButton->isEnabled());
    EXPECT_TRUE(prompts.shown.isEmpty());

    // Synchronize again with the factory image running.
    sim.setProgram(DeviceSimulator::Program::FactoryImage);
    // The boxes are read straight after click(), so the whole exchange has to finish inside it.
    page.synchronizeButton->click();
    EXPECT_TRUE(page.factoryImageActive->isChecked());
    EXPECT_FALSE(page.softwareActive->isChecked());
}

TEST(WindowLink, StartWithoutDeviceThenFindConnection)
{
    // The window is given a port on which nothing listens; the simulator later takes the same
    // number, so the settings need no change.
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    MainWindow window(prompts, loopback(port), fastTiming());
    EXPECT_FALSE(window.linkIndicator->isChecked());

    // Synchronize without a link clears the boxes and sends nothing.
    window.updatePage->synchronizeButton->click();
    EXPECT_FALSE(window.updatePage->firmwareBox->isEnabled());

    DeviceSimulator sim(port);
    ASSERT_TRUE(sim.start());
    window.findConnectionAction->trigger();
    EXPECT_TRUE(window.linkIndicator->isChecked());
    // The one-shot Synchronize follows the found connection.
    ASSERT_TRUE(waitFor([&] { return !window.deviceIdentity->text().isEmpty(); }));
    EXPECT_TRUE(window.updatePage->firmwareBox->isEnabled());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(WindowLink, PageChoiceRoutesFrames)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    DeviceLink& link = window.link();
    ReplyProbe probe(link);
    // One word of four bytes: at "Recorder" it must come through whole, on "Display Copy" only as
    // its low byte, 0x07.
    const QByteArray code7 = words({0x1234507});
    window.pageTabs->setCurrentIndex(PageRecorder);
    link.replies().handleFrame(reinterpret_cast<const quint8*>(code7.constData()), 4);
    EXPECT_EQ(probe.last, 0x1234507);
    window.pageTabs->setCurrentIndex(PageDisplay);
    link.replies().handleFrame(reinterpret_cast<const quint8*>(code7.constData()), 4);
    EXPECT_EQ(probe.last, 7);
}

TEST(WindowLink, ClosingWithoutLinkEndsAtOnce)
{
    ScriptedPrompts prompts;
    auto window = std::make_unique<MainWindow>(prompts, offline(), fastTiming());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(window->close());
    // Destroying the window is inside the measured time, so a wait in the destructor would fail
    // the limit too.
    window.reset();
    EXPECT_LT(clock.elapsed(), 2000);
}

}  // namespace

namespace {

// File > Open and File > Save act by the page shown: Open picks the image on "Update Software",
// Save writes the picture on "Display Copy", and elsewhere nothing opens.
TEST(WindowLink, FileMenuActsByPage)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    struct Case {
        int page;
        int openDialogs;
        int saveDialogs;
    } cases[] = {{PageUpdate, 1, 0}, {PageDisplay, 0, 1}, {PageRecorder, 1, 1}};   // slot files at "Recorder"
    for (const Case& c : cases) {
        // The lists grow with each dialog, so they are emptied to count one page at a time.
        prompts.clear();
        window.pageTabs->setCurrentIndex(c.page);
        window.openAction->trigger();
        window.saveAction->trigger();
        EXPECT_EQ(prompts.openDialogs.size(), c.openDialogs) << c.page;
        EXPECT_EQ(prompts.saveDialogs.size(), c.saveDialogs) << c.page;
        EXPECT_TRUE(prompts.shown.isEmpty()) << c.page;
    }
}

}  // namespace
