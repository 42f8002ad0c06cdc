/*
 * Checks the main window from the outside: sizes and places, the shown and hidden pages, the
 * menus, the save dialogs and the ways to close it. Tests based on the fixture get a new, visible
 * window with offline settings, whose questions ScriptedPrompts answers. They act through tabs,
 * menu actions, resize() and close(), then read widget state, emitted signals and recorded
 * prompts. The page number carried by the signals is the index of the tab.
 */
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "display/DisplayCopy.h"
#include "link/DeviceConnection.h"
#include "link/DeviceLink.h"
#include "support/TestSupport.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Gives each test its own window. The prompts are declared first, so they are destroyed after the
// window that uses them.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window must be shown here: the visibility checks depend on it, and a hidden widget
        // gets its resize events only when it is shown.
        window = std::make_unique<MainWindow>(prompts, offline(), fastTiming());
        window->show();
    }

    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

// The designed 1007 x 586 is the area below the menu bar, so the window itself is taller.
TEST_F(MainWindowTest, CaptionAndClientSize)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("WLAN Interface to QVN 31/32"));
    EXPECT_EQ(window->centralWidget()->size(), QSize(1007, 586));
    // The menu bar sits above the client area, not inside it.
    EXPECT_EQ(window->centralWidget()->y(), window->menuBar()->geometry().bottom() + 1);
}

TEST_F(MainWindowTest, CentredOnScreen)
{
    // This window is never shown, so the centring has to be done by the time the constructor
    // returns.
    MainWindow fresh(prompts, offline(), fastTiming());
    const QPoint expected = fresh.screen()->availableGeometry().center();
    const QPoint centre = fresh.geometry().center();
    // One pixel of tolerance, because QRect::center() works in whole pixels: a span from 0 to 1023
    // has its centre at 511, not 511.5.
    EXPECT_LE(std::abs(centre.x() - expected.x()), 1);
    EXPECT_LE(std::abs(centre.y() - expected.y()), 1);
}

// Geometry is relative to the parent widget. The indicator at (9, 4) lies inside the box at (256,
// 5), so it appears at (265, 9) in the box's parent.
TEST_F(MainWindowTest, TopStripAtItsDesignedPlaces)
{
    const struct {
        QWidget* widget;
        QRect geometry;
    } rows[] = {
        {window->linkIndicatorBox, QRect(256, 5, 169, 26)},
        {window->linkIndicator, QRect(9, 4, 152, 17)},
        {window->deviceIdentity, QRect(432, 7, 185, 21)},
        {window->pageTabs, QRect(11, 40, 985, 536)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.widget->geometry(), row.geometry) << row.widget->objectName().toStdString();

    EXPECT_EQ(window->linkIndicator->parentWidget(), window->linkIndicatorBox);
    EXPECT_EQ(window->linkIndicator->text(), QStringLiteral("WLAN Access to Device:"));
    EXPECT_FALSE(window->linkIndicator->isChecked());
    EXPECT_TRUE(window->linkIndicatorBox->title().isEmpty());
    // Disabling the box also disables the check box inside it, which keeps the user from changing
    // an indicator that is meant to show the link's state.
    EXPECT_FALSE(window->linkIndicatorBox->isEnabled());
    EXPECT_FALSE(window->linkIndicator->isEnabled()) << "the indicator must not be clickable";
    EXPECT_FALSE(window->deviceIdentity->isEnabled());
    EXPECT_TRUE(window->deviceIdentity->isReadOnly());
    EXPECT_TRUE(window->deviceIdentity->text().isEmpty());
}

TEST_F(MainWindowTest, BevelSpansTheFullWidthAlsoAfterAResize)
{
    EXPECT_EQ(window->topBevel->frameShape(), QFrame::HLine);
    EXPECT_EQ(window->topBevel->pos(), QPoint(0, 0));
    EXPECT_EQ(window->topBevel->width(), 1007);

    // Going from 1007 to 1200 shows that the line follows the window and does not just have the
    // designed width.
    window->resize(1200, window->height());
    EXPECT_EQ(window->centralWidget()->width(), 1200);
    EXPECT_EQ(window->topBevel->width(), 1200);
}

TEST_F(MainWindowTest, FitsASmallScreenAndScrollsTheDesignedArea)
{
    // The whole window, menu and status line included, fits 1024 x 600 with room for a title bar.
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    // The smallest size combines the layout's hint with the explicit minimum, taking the larger
    // value in each direction. The limit of 560 leaves 40 of 600 pixels for the title bar.
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 560);
    window->resize(1024, 560);
    EXPECT_EQ(window->size(), QSize(1024, 560));
    // The controls keep their places: the designed area keeps its size and scrolls.
    EXPECT_EQ(window->clientArea->height(), 586);
    // The width may grow with the window but must not fall below the designed 1007, or controls at
    // the right edge would be cut off.
    EXPECT_GE(window->clientArea->width(), 1007);
    // A maximum above zero means there is something to scroll: the area is 586 high, while the
    // window with its menu and status line has only 560.
    EXPECT_GT(window->clientScroll->verticalScrollBar()->maximum(), 0);
    // Now both directions are too small, so the area must have exactly its designed size.
    window->resize(300, 200);
    EXPECT_EQ(window->clientArea->size(), QSize(1007, 586));
    // Larger stays possible.
    window->resize(1100, 700);
    EXPECT_EQ(window->centralWidget()->width(), 1100);
    EXPECT_EQ(window->clientArea->width(), 1100);
}

// Saves a picture and a slot file, then opens both dialogs again to see which name each one
// offers. The two kinds must not take over each other's last name.
TEST_F(MainWindowTest, SaveDialogsOfferANameOfTheirOwnKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("gui_diag.png"));
    const QString slotFile = dir.filePath(QStringLiteral("slots.Mem"));

    window->pageTabs->setCurrentIndex(PageDisplay);
    // One scripted answer for the one dialog that the next trigger opens.
    prompts.files = {picture};
    window->saveAction->trigger();
    window->pageTabs->setCurrentIndex(PageRecorder);
    prompts.files = {slotFile};
    window->saveAction->trigger();
    window->pageTabs->setCurrentIndex(PageDisplay);
    // An empty optional stands for a cancelled dialog. The second round needs only the offered
    // name, which is recorded all the same.
    prompts.files = {std::nullopt};
    window->saveAction->trigger();
    window->pageTabs->setCurrentIndex(PageRecorder);
    prompts.files = {std::nullopt};
    window->saveAction->trigger();

    // Stops the test before at() would read a dialog that was not recorded.
    ASSERT_EQ(prompts.saveDialogs.size(), 4);
    // A picture is offered in the folder of the last one under a fresh name; a slot file as it was.
    const QString offered[] = {QString(), QString(), DisplayCopy::freshNameAfter(picture), slotFile};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(prompts.saveDialogs.at(i).fileName, offered[i]) << i;
    EXPECT_EQ(prompts.saveDialogs.at(1).defaultExt, QStringLiteral("*.Mem"));
    // The picture was saved as .png, yet the default extension offered for pictures stays *.BMP.
    EXPECT_EQ(prompts.saveDialogs.at(2).defaultExt, QStringLiteral("*.BMP"));
}

// Pins order, object name and caption together, since the page indexes used elsewhere are
// positions in this order.
TEST_F(MainWindowTest, ShownPagesInTabOrder)
{
    QTabWidget* pages = window->pageTabs;
    // Must hold before the loop, which reads four pages by index.
    ASSERT_EQ(pages->count(), 4);
    const struct {
        QWidget* page;
        const char* name;
        QString caption;
    } shown[] = {
        {window->updateSheet, "TS_Download", QStringLiteral("Update Software")},
        {window->displaySheet, "TS_Dispcpy", QStringLiteral("Display Copy")},
        {window->recorderSheet, "TS_Recorder", QStringLiteral("Recorder")},
        {window->recordingSheet, "TS_Recording", QStringLiteral("Recording")},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->widget(i), shown[i].page) << i;
        EXPECT_EQ(pages->widget(i)->objectName(), QLatin1String(shown[i].name));
        // The ampersand only marks the tab's Alt key.
        EXPECT_EQ(QString(pages->tabText(i)).remove(QLatin1Char('&')), shown[i].caption);
        EXPECT_TRUE(pages->isTabVisible(i));
    }
}

TEST_F(MainWindowTest, UpdateSoftwareSelectedAtStart)
{
    EXPECT_EQ(window->pageTabs->currentWidget(), window->updateSheet);
    EXPECT_EQ(window->selectedPageIndex(), 0);
    EXPECT_TRUE(window->updateSheet->isVisible());
}

// The live and slot pages exist as children of the window but have no tab, so no tab selection may
// bring them up.
TEST_F(MainWindowTest, HiddenPagesAreNeverReachableAsTabs)
{
    for (QWidget* hidden : {window->liveSheet, window->slotSheet}) {
        ASSERT_NE(hidden, nullptr);
        EXPECT_EQ(window->pageTabs->indexOf(hidden), -1) << hidden->objectName().toStdString();
        EXPECT_FALSE(hidden->isVisible());
        // window() returns the top-level ancestor. A page without a parent would return itself, so
        // this also shows that it is no separate window.
        EXPECT_EQ(hidden->window(), window.get()) << "the window owns its hidden pages";
    }
    EXPECT_EQ(window->liveSheet->windowTitle(), QStringLiteral("QVN15E"));
    EXPECT_EQ(window->slotSheet->windowTitle(), QStringLiteral("Speicherplätze"));

    // Whatever the user clicks through, the selection stays among the three shown pages.
    for (int tab = 0; tab < window->pageTabs->tabBar()->count(); ++tab) {
        window->pageTabs->tabBar()->setCurrentIndex(tab);
        EXPECT_FALSE(window->liveSheet->isVisible());
        EXPECT_FALSE(window->slotSheet->isVisible());
    }
}

// One signal is expected for each change, carrying the new index.
TEST_F(MainWindowTest, PageChangeReportsTheShownPageIndex)
{
    std::vector<int> changes;
    QObject::connect(window.get(), &MainWindow::selectedPageChanged,
                     [&changes](int page) { changes.push_back(page); });

    // The window starts on tab 0, so the rows begin with 2; selecting the tab that is already
    // current would change nothing and send no signal.
    const struct {
        int tab;
        QWidget* page;
    } rows[] = {{2, window->recorderSheet}, {1, window->displaySheet}, {0, window->updateSheet}};
    for (const auto& row : rows) {
        window->pageTabs->tabBar()->setCurrentIndex(row.tab);
        EXPECT_EQ(window->selectedPageIndex(), row.tab);
        EXPECT_EQ(window->pageTabs->currentWidget(), row.page);
    }
    EXPECT_EQ(changes, (std::vector<int>{2, 1, 0}));
}

TEST_F(MainWindowTest, MenuCaptionsAndOrder)
{
    // Expected menu entry. A separator is an action too and takes a place in the list, so the File
    // menu counts five entries.
    struct Item {
        const char* name;
        QString caption;   // empty for a separator
    };
    const struct {
        const char* name;
        QString caption;
        std::vector<Item> items;
    } menus[] = {
        {"M_Datei", QStringLiteral("&File"),
         {{"MI_Oeffnen", QStringLiteral("&Open")},
          {"MI_Speichern", QStringLiteral("&Save")},
          {"MI_OpenRecording", QStringLiteral("Open &Recording...")},
          {"N1", QString()},
          {"MI_Beenden", QStringLiteral("&Close")}}},
        {"M_Interface", QStringLiteral("&Interface"),
         {{"MI_WLAN", QStringLiteral("Find &WLAN Connection")}}},
        {"M_Hilfe", QStringLiteral("&Help"), {{"MI_Info", QStringLiteral("&Info")}}},
    };

    EXPECT_EQ(window->menuBar(), window->mainMenu);
    EXPECT_EQ(window->mainMenu->objectName(), QStringLiteral("MM_QVN15"));
    const QList<QAction*> bar = window->mainMenu->actions();
    ASSERT_EQ(bar.size(), 3);
    for (int m = 0; m < 3; ++m) {
        QMenu* menu = bar.at(m)->menu();
        // An entry of the bar without a submenu returns null here, and the lines below would use
        // that pointer.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QLatin1String(menus[m].name));
        EXPECT_EQ(menu->title(), menus[m].caption);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), static_cast<int>(menus[m].items.size())) << menus[m].name;
        for (int i = 0; i < items.size(); ++i) {
            const Item& expected = menus[m].items[static_cast<size_t>(i)];
            EXPECT_EQ(items.at(i)->objectName(), QLatin1String(expected.name));
            // Whether a separator is expected follows from the empty caption, as for N1; its text
            // is then not compared.
            EXPECT_EQ(items.at(i)->isSeparator(), expected.caption.isEmpty()) << expected.name;
            if (!expected.caption.isEmpty()) {
                EXPECT_EQ(items.at(i)->text(), expected.caption);
            }
        }
    }
}

// Open and Save send the index of the page selected at that moment. The order 1, 2, 0 differs from
// the tab order, so a fixed or counted number would not pass.
TEST_F(MainWindowTest, OpenAndSaveAskForTheSelectedPage)
{
    std::vector<int> opened;
    std::vector<int> saved;
    QObject::connect(window.get(), &MainWindow::openRequested, [&](int page) { opened.push_back(page); });
    QObject::connect(window.get(), &MainWindow::saveRequested, [&](int page) { saved.push_back(page); });

    for (int page : {1, 2, 0}) {
        window->pageTabs->setCurrentIndex(page);
        window->openAction->trigger();
        window->saveAction->trigger();
    }
    EXPECT_EQ(opened, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(saved, (std::vector<int>{1, 2, 0}));
    // Covers messages only; save dialogs are recorded in a list of their own.
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(MainWindowTest, FileCloseAndNoKeepsTheWindowOpen)
{
    // The answer has to be set before the trigger, because the question is asked and answered
    // inside it.
    prompts.answers = {Prompts::Answer::No};
    window->closeAction->trigger();

    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.at(0).text, QStringLiteral("Close application?"));
    EXPECT_EQ(prompts.shown.at(0).buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(prompts.shown.at(0).icon, Prompts::Icon::Question);
    EXPECT_TRUE(window->isVisible());
    // After No the connection must not have begun to shut down, or the window would stay open with
    // a link that is ending.
    EXPECT_FALSE(window->link().connection().shuttingDown());
}

// Counterpart to the test above: Yes hides the window and shuts the connection down, after exactly
// one question.
TEST_F(MainWindowTest, FileCloseAndYesClosesTheWindow)
{
    prompts.answers = {Prompts::Answer::Yes};
    window->closeAction->trigger();

    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Close application?")});
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->link().connection().shuttingDown());
}

// close() takes the path of the title bar button. The question belongs to the menu action alone,
// but the shutdown of the connection has to happen on both paths.
TEST_F(MainWindowTest, TitleBarCloseAsksNothing)
{
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(window->link().connection().shuttingDown());
}

TEST_F(MainWindowTest, OneShotAfterConnectHasItsIntervalAndIsStopped)
{
    // The reply timer and the erase ticker belong to the operations now; the window keeps the
    // one-shot that runs Synchronize after the link came up.
    MainWindow designed(prompts, offline(), Timing());
    // This window uses the default Timing instead of fastTiming(), because the test checks the
    // real interval of 100 ms.
    const QTimer& timer = designed.synchronizeTimer();
    EXPECT_EQ(timer.interval(), 100);
    EXPECT_TRUE(timer.isSingleShot());
    // Building the window must not start the timer, as its work makes sense only once there is a
    // link.
    EXPECT_FALSE(timer.isActive());
}

}
