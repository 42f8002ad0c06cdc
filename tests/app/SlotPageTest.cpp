/*
 * Exercises the slot page inside a MainWindow: its layout, the columns open to editing, loading
 * and saving through the File menu, a transfer with a simulated device, and the refusal of names
 * that do not fit. Where slots are needed offline, a demo file is written to a temporary directory
 * and opened through a scripted dialog; the device test reads them from a DeviceSimulator instead.
 * The File menu acts by the tab shown, so a tab is selected before open or save is triggered.
 * Results are checked in the grid, in the page's table and image, and in the labels and status
 * line, which have to agree.
 */
#include "app/CellDescriptions.h"
#include "app/MainWindow.h"
#include "app/LinkStatusBar.h"
#include "app/PageIndex.h"
#include "app/SlotPage.h"
#include "app/UpdatePage.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimSlots.h"
#include "slots/DemoSlots.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The status lists are expected to hold exactly one entry. With any other count the result is a
// text such as "(0 items)", which matches no expected status and shows the count in the failure
// message.
QString listText(const QListWidget* list)
{
    return list->count() == 1 ? list->item(0)->text() : QStringLiteral("(%1 items)").arg(list->count());
}

TEST(SlotPage, ControlsAsDesigned)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    SlotPage& page = *window.slotPage;
    EXPECT_EQ(page.parentWidget(), window.slotSheet);

    QTableWidget* grid = page.slotGrid;
    EXPECT_EQ(grid->columnCount(), 12);
    EXPECT_EQ(grid->rowCount(), 64);
    EXPECT_EQ(grid->geometry(), QRect(0, 0, 801, 489));
    // The designed widths; a column whose texts or heading need more gets it, and the name column
    // gives it, so that the table needs no horizontal scroll bar.
    const int widths[] = {40, 152, 75, 60, 58, 72, 55, 48, 72, 49, 47, 41};
    int total = 0;
    for (int column = 0; column < 12; ++column) {
        total += grid->columnWidth(column);
        // Only the name column may be narrower than designed; every other column may only grow. If
        // one column needs 5 pixels more, the name column can drop from 152 to 147 and the total
        // stays the same.
        if (column == 1) {
            EXPECT_LE(grid->columnWidth(column), widths[column]);
        } else {
            EXPECT_GE(grid->columnWidth(column), widths[column]) << column;
        }
    }
    // The viewport counts here, not the grid's 801 pixels, because the frame and a vertical scroll
    // bar are already taken off its width.
    EXPECT_LE(total, grid->viewport()->width());
    EXPECT_EQ(grid->rowHeight(5), 20);
    EXPECT_EQ(grid->font().pixelSize(), 11);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_EQ(page.slotsLabel->text(), QStringLiteral("Speicherplätze:"));
    EXPECT_EQ(page.slotFileLabel->text(), QStringLiteral("Datei:"));
    EXPECT_EQ(page.bytesLabel->text(), QStringLiteral("Bytes:"));
    EXPECT_EQ(page.slotByteCounter->text(), QStringLiteral("0"));
    EXPECT_EQ(page.readButton->text(), QStringLiteral("Laden vom QVN34"));
    EXPECT_EQ(page.writeButton->text(), QStringLiteral("Speichern im QVN34"));
    EXPECT_EQ(page.clearButton->text(), QStringLiteral("Alles Löschen"));
    EXPECT_TRUE(page.readButton->isEnabled());
    // Without slots loaded or read there is nothing to write; the later tests see this button
    // enabled once an image is there.
    EXPECT_FALSE(page.writeButton->isEnabled());
    EXPECT_TRUE(page.clearButton->isEnabled());
    EXPECT_EQ(listText(page.slotFileStatus), QStringLiteral("keine"));
    EXPECT_EQ(page.slotFileStatus->size(), QSize(137, 18));
}

TEST(SlotPage, EditingOnlyInTheNameAndTagColumns)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    SlotPage& page = *window.slotPage;
    for (int column = 1; column < 12; ++column) {
        page.slotGrid->setCurrentCell(3, column);
        // Edit triggers belong to the whole grid, not to a cell, so the page has to switch them
        // whenever the current cell changes. That is why the cell is selected before they are
        // read.
        const bool editable = page.slotGrid->editTriggers() != QAbstractItemView::NoEditTriggers;
        EXPECT_EQ(editable, column == 1 || column == 11) << column;
    }
}

TEST(SlotPage, FileMenuAtTheRecorderPositionLoadsAndSavesSlotFiles)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    SlotPage& page = *window.slotPage;
    QTemporaryDir dir;
    const QString in = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
    const QString out = dir.filePath(QStringLiteral("copy.Mem"));

    // Other positions leave the slots alone.
    for (int position : {PageDisplay, PageUpdate}) {
        window.pageTabs->setCurrentIndex(position);
        prompts.files = {in};
        window.openAction->trigger();
        // Drops a name that no dialog has taken, so that it cannot answer a dialog in the next
        // pass.
        prompts.files.clear();
        EXPECT_EQ(listText(page.slotFileStatus), QStringLiteral("keine")) << position;
        EXPECT_TRUE(page.image().isEmpty());
    }

    window.pageTabs->setCurrentIndex(PageRecorder);
    // The positions tried above may have opened dialogs of their own; only the one for the slots
    // is to be counted below.
    prompts.openDialogs.clear();
    prompts.files = {in};
    window.openAction->trigger();
    ASSERT_EQ(prompts.openDialogs.size(), 1);
    EXPECT_EQ(prompts.openDialogs.at(0).defaultExt, QStringLiteral("*.Mem"));
    EXPECT_EQ(prompts.openDialogs.at(0).filter, QStringLiteral("Memory file *.Mem|*.Mem"));
    EXPECT_EQ(listText(page.slotFileStatus), QStringLiteral("demo.Mem"));
    EXPECT_EQ(page.slotGrid->item(1, 1)->text(), page.table().text(1, 1));
    // Row 63 is the last slot, so a text there shows that the load filled the grid to its end.
    EXPECT_FALSE(page.slotGrid->item(63, 2)->text().isEmpty());
    EXPECT_TRUE(page.writeButton->isEnabled());
    // The firmware page finds the open dialog as the slots left it.
    EXPECT_EQ(window.updatePage->openDialog.defaultExt(), QStringLiteral("*.Mem"));

    prompts.files = {out};
    window.saveAction->trigger();
    ASSERT_EQ(prompts.saveDialogs.size(), 1);
    EXPECT_EQ(prompts.saveDialogs.at(0).defaultExt, QStringLiteral("*.Mem"));
    EXPECT_EQ(prompts.saveDialogs.at(0).filter, QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem"));
    EXPECT_EQ(listText(page.slotFileStatus), QStringLiteral("copy.Mem"));
    // Loading and saving without an edit must give back the same bytes, including those the grid
    // does not show.
    EXPECT_EQ(contentOf(out), demoSlotBytes());

    // Cancelled dialogs change nothing.
    prompts.files = {std::nullopt, std::nullopt};
    // Each entry in the list answers one dialog, and an empty optional stands for Cancel: the
    // first is for open, the second for save.
    window.openAction->trigger();
    window.saveAction->trigger();
    EXPECT_EQ(listText(page.slotFileStatus), QStringLiteral("copy.Mem"));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(ServicePages, TabsAfterRecorderAndTheMenuRuleUnchanged)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming(), nullptr, /*servicePages=*/true);
    // A child widget counts as visible only while its window is shown, and the loop below tests
    // isVisible on the slot sheet.
    window.show();
    QTabWidget* pages = window.pageTabs;
    ASSERT_EQ(pages->count(), 6);
    const QStringList captions = {QStringLiteral("Update Software"), QStringLiteral("Display Copy"),
                                  QStringLiteral("Recorder"), QStringLiteral("QVN15E"),
                                  QStringLiteral("Speicherplätze"), QStringLiteral("Recording")};
    // An ampersand in a tab text marks a shortcut key and is not part of the caption, so it is
    // removed before comparing.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QString(pages->tabText(i)).remove(QLatin1Char('&')), captions.at(i)) << i;
    EXPECT_EQ(pages->widget(3), window.liveSheet);
    EXPECT_EQ(pages->widget(4), window.slotSheet);

    QTemporaryDir dir;
    const QString in = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
    // On the live page File > Open and Save do nothing; on the slot page they load and save slot
    // files, as at the "Recorder" position. The common table applies on both.
    for (int position : {3, 4}) {
        pages->tabBar()->setCurrentIndex(position);
        EXPECT_TRUE(window.slotSheet->isVisible() == (position == 4));
        EXPECT_EQ(window.link().replies().routingTable(), RoutingTable::Common);
        prompts.files = {in};
        window.openAction->trigger();
        window.saveAction->trigger();
        EXPECT_EQ(prompts.openDialogs.size(), position == 4 ? 1 : 0) << position;
        EXPECT_EQ(prompts.saveDialogs.size(), position == 4 ? 1 : 0) << position;
        // At position 3 no dialog takes the name; left in the list, it could answer one opened
        // later.
        prompts.files.clear();
        prompts.clear();
    }
    pages->tabBar()->setCurrentIndex(PageRecorder);
    // Going back to "Recorder" must also switch the link from the common routing table to the
    // recorder's, since replies are routed by the tab shown.
    EXPECT_EQ(window.link().replies().routingTable(), RoutingTable::Recorder);
    prompts.files = {in};
    window.openAction->trigger();
    EXPECT_EQ(listText(window.slotPage->slotFileStatus), QStringLiteral("demo.Mem"));
}

TEST(SlotPage, ReadEditAndWriteAgainstTheDevice)
{
    // Declared before the window, so that the simulator outlives the connection made to it.
    DeviceSimulator sim;
    // Started before the window is built, because the settings below take their port from the
    // running simulator.
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), nullptr,
                      true);
    // The link comes up while events are processed; a read begun earlier would have no connection
    // to use.
    ASSERT_TRUE(waitFor([&] { return window.link().linkIndicator(); }));
    window.pageTabs->setCurrentWidget(window.slotSheet);
    SlotPage& page = *window.slotPage;

    // The results are checked straight after the click, with no waiting in between, so the click
    // must not return before the transfer has ended. The write below relies on the same.
    page.readButton->click();
    // 63 slots of 256 bytes each make 16128.
    EXPECT_EQ(page.slotByteCounter->text(), QStringLiteral("16128  OK!"));
    EXPECT_EQ(listText(page.slotFileStatus), QStringLiteral("Read from QVN34!"));
    EXPECT_TRUE(page.writeButton->isEnabled());
    EXPECT_EQ(page.image().bytes(), demoSlotBytes());
    // The grid takes row then column, the table column then row: item(3, 1) and text(1, 3) both
    // mean the name of slot 3.
    EXPECT_EQ(page.slotGrid->item(3, 1)->text(), page.table().text(1, 3));
    EXPECT_FALSE(page.slotGrid->item(3, 1)->text().isEmpty());

    // A new name in row 3, committed by selecting another cell.
    page.slotGrid->setCurrentCell(3, 1);
    page.slotGrid->item(3, 1)->setText(QStringLiteral("Hallo"));
    page.slotGrid->setCurrentCell(4, 2);
    EXPECT_EQ(page.slotGrid->item(3, 1)->text(), QStringLiteral("Hallo            "));
    // Slot 3 starts at 2 * 256 = 512 and its name lies 18 bytes further on, at 530. The field is
    // 17 bytes long, so "Hallo" is followed by 12 spaces.
    EXPECT_EQ(page.image().bytes().mid(530, 17), QByteArray("Hallo            "));

    page.writeButton->click();
    EXPECT_EQ(page.slotByteCounter->text(), QStringLiteral("16128  OK!"));
    // The device must hold the whole image, with the edited name in it, and not just report the
    // right number of bytes.
    EXPECT_EQ(sim.feature<SimSlots>().content(), page.image().bytes());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
}

TEST(SlotPage, EveryCellSaysWhatItHoldsAndEveryTextFitsItsColumn)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming(), nullptr, /*servicePages=*/true);
    window.show();
    QTemporaryDir dir;
    prompts.files = {writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes())};
    window.pageTabs->setCurrentIndex(PageRecorder);
    window.openAction->trigger();
    window.pageTabs->setCurrentWidget(window.slotSheet);
    SlotPage& page = *window.slotPage;
    QTableWidget* grid = page.slotGrid;

    // Qt's item views keep the style's focus margin plus one pixel free on each side of a text; a
    // column exactly as wide as its text would still cut it off.
    const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const QFontMetrics metrics(grid->font());
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            const QTableWidgetItem* item = grid->item(row, column);
            // The tip is built from the text the cell shows, so it has to be renewed whenever that
            // text changes. A tip left from before the load would differ here.
            EXPECT_EQ(item->toolTip(), describeSlotCell(column, row, item->text())) << row << "," << column;
            EXPECT_FALSE(item->toolTip().isEmpty()) << row << "," << column;
            // Row 0 and the first two columns are left out: rows 1 to 63 hold the slots, and the
            // name column is measured separately below because it gives up width to the others.
            if (row > 0 && column > 1) {
                EXPECT_LE(metrics.horizontalAdvance(item->text()) + margin, grid->columnWidth(column))
                    << row << "," << column << " " << item->text().toStdString();
            }
        }
    }
    // The table still needs no horizontal scroll bar, and the name column keeps its room.
    int total = 0;
    for (int column = 0; column < grid->columnCount(); ++column)
        total += grid->columnWidth(column);
    EXPECT_LE(total, grid->viewport()->width());
    // Thirteen wide capitals are the least the name column must still show, however much it has
    // given to the other columns.
    EXPECT_GE(grid->columnWidth(1), metrics.horizontalAdvance(QStringLiteral("MMMMMMMMMMMMM")) + margin);

    grid->setCurrentCell(7, 2);
    // Selecting a cell puts its tip in the status line, so both must carry the same description.
    EXPECT_EQ(window.statusLine->text(), grid->item(7, 2)->toolTip());
    EXPECT_TRUE(window.statusLine->text().contains(grid->item(7, 2)->text()));
}

// A name the record cannot hold as typed is neither cut nor changed: the cell shows the stored
// name again as soon as it is handed over, nothing is written, and the status line says which
// characters or how long (no box, which would take the next keys).
TEST(SlotPage, ANameThatCannotBeStoredAsTypedIsRefusedWithTheReason)
{
    // One name is too long, at 20 letters for 17 places. The other has only 12 characters and
    // would fit, but its letters cannot be encoded. The reason lists each such letter once, in
    // order of appearance: the second "о" and the second "а" are left out, and so is the space,
    // which can be stored.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "20 characters long, the field holds 17"},
        {"Радио Москва", "characters not in Windows-1252: Р а д и о М с к в"},
    };
    // Each name gets a window of its own, so that the message or image of one case cannot satisfy
    // the checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts prompts;
        MainWindow window(prompts, offline(), fastTiming());
        SlotPage& page = *window.slotPage;
        QTemporaryDir dir;
        window.pageTabs->setCurrentIndex(PageRecorder);
        prompts.files = {writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes())};
        window.openAction->trigger();
        const QString stored = page.slotGrid->item(3, 1)->text();
        ASSERT_FALSE(stored.isEmpty());

        page.slotGrid->setCurrentCell(3, 1);
        prompts.clear();
        // The refusal happens inside this call: the change of the item is checked at once, and the
        // old name is back before the next line runs.
        page.slotGrid->item(3, 1)->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(page.slotGrid->item(3, 1)->text(), stored);
        EXPECT_TRUE(window.statusLine->currentMessage().contains(QString::fromUtf8(c.reason)))
            << window.statusLine->currentMessage().toStdString();
        // Leaving the cell would normally commit it. Here it must neither store anything nor wipe
        // the reason before the user has read it.
        page.slotGrid->setCurrentCell(4, 2);
        EXPECT_TRUE(window.statusLine->currentMessage().contains(QString::fromUtf8(c.reason)));
        EXPECT_EQ(page.slotGrid->item(3, 1)->text(), stored);
        EXPECT_EQ(page.image().bytes(), demoSlotBytes());

        // Selecting again commits nothing more and says nothing more.
        page.slotGrid->setCurrentCell(5, 2);
        // Lets queued events run, so that a message box or a late commit would show up before the
        // checks.
        QCoreApplication::processEvents();
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(window.statusLine->currentMessage().contains(QString::fromUtf8(c.reason)));
        EXPECT_EQ(page.image().bytes(), demoSlotBytes());
    }
}

}  // namespace
