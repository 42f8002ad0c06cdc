/*
 * Drives the slot page's undo stack through the changes the window offers: typed cells, a dragged
 * row, cut, paste and import. SlotWindow loads the demo slots and supplies the gestures, while
 * withRecord and withName build the expected bytes by patching a copy of the demo image. Image and
 * grid are compared separately, because undo and redo have to carry both along. The remaining
 * tests deal with a redo that is dropped, actions that depend on the tab shown, steps that a load
 * must discard, and what a copy puts on the clipboard.
 */
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "app/SlotPage.h"
#include "slots/DemoSlots.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window with the slot page's tab, the demo slots loaded and the slot page shown.
struct SlotWindow {
    ScriptedPrompts prompts;
    MainWindow window{prompts, offline(), fastTiming(), nullptr, /*servicePages=*/true};
    SlotPage& page = *window.slotPage;
    QTemporaryDir dir;

    SlotWindow()
    {
        const QString demo = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
        window.pageTabs->setCurrentIndex(PageRecorder);
        prompts.files = {demo};
        window.openAction->trigger();
        window.pageTabs->setCurrentWidget(window.slotSheet);
        // The drag sends mouse events to positions in the grid, which needs the rows laid out in a
        // shown window.
        window.show();
    }

    void type(int row, int column, const QString& text)
    {
        // The cell has to be current before its text changes, and moving on to column 2 of the
        // next row commits it. The row must therefore be 62 or less, so that a next row exists.
        page.slotGrid->setCurrentCell(row, column);
        page.slotGrid->item(row, column)->setText(text);
        page.slotGrid->setCurrentCell(row + 1, 2);
    }

    void drag(int from, int to)
    {
        QWidget* viewport = page.slotGrid->viewport();
        // visualItemRect gives viewport coordinates, so the events go to the viewport and not to
        // the grid. Both rows have to be scrolled into view.
        const auto centre = [this](int row) { return page.slotGrid->visualItemRect(page.slotGrid->item(row, 0)).center(); };
        QTest::mousePress(viewport, Qt::LeftButton, {}, centre(from));
        QTest::mouseMove(viewport, centre(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(to));
    }

    QString csvFile(const QByteArray& content)
    {
        // The file name is fixed because the undo text and the import's error message both quote
        // it.
        return writeFile(dir.filePath(QStringLiteral("names.csv")), content);
    }

    // What the grid shows, row by row, against a table that shows `bytes` afresh.
    void expectGridShows(const QByteArray& bytes) const
    {
        // Built from the bytes alone, apart from the page, so a grid that was not refreshed after
        // an undo shows up as a difference.
        SlotImage image;
        image.replaceContent(bytes);
        SlotTable fresh(image);
        fresh.showImage();
        // Row 0 holds no slot. A failed ASSERT leaves only this function, at the first wrong cell;
        // the calling test goes on.
        for (int row = 1; row <= 63; ++row) {
            for (int column = 1; column < 12; ++column)
                ASSERT_EQ(page.slotGrid->item(row, column)->text(), fresh.text(column, row)) << row << "/" << column;
        }
    }
};

// Slots count from 1, so slot 6 starts at 5 * 256 = 1280. The record must be 256 bytes long:
// replace would otherwise change the length and shift every slot behind it.
QByteArray withRecord(QByteArray bytes, int slot, const QByteArray& record)
{
    bytes.replace((slot - 1) * 256, 256, record);
    return bytes;
}

// The name field starts 18 bytes into the record, for slot 3 at 530. The name must come padded to
// 17 bytes, or the bytes after it would move.
QByteArray withName(QByteArray bytes, int slot, const QByteArray& name17)
{
    bytes.replace((slot - 1) * 256 + 18, 17, name17);
    return bytes;
}

// Each kind of change the window makes, undone and done again: the image and the table go back
// and forth with it.
TEST(SlotUndo, EachKindOfChangeIsUndoneAndRedone)
{
    const QByteArray demo = demoSlotBytes();
    // Each row holds a change, the bytes it must leave and the menu text for undoing it. Dragging
    // slot 5 to 2 moves rather than swaps: record 5 lands in slot 2, and records 2, 3 and 4 each
    // go down one place. The tag typed in slot 1 alters just byte 1 of its record.
    const struct {
        const char* name;
        std::function<void(SlotWindow&)> change;
        QByteArray after;
        const char* undoText;
    } cases[] = {
        {"name commit", [](SlotWindow& w) { w.type(3, 1, QStringLiteral("Hallo")); },
         withName(demo, 3, "Hallo            "), "&Undo name of slot 3"},
        {"tag commit", [](SlotWindow& w) { w.type(1, 11, QStringLiteral("7")); },
         [&] { QByteArray b = demo; b[1] = char(199); return b; }(), "&Undo tag of slot 1"},
        {"move by dragging", [](SlotWindow& w) { w.drag(5, 2); },
         withRecord(withRecord(withRecord(withRecord(demo, 2, demoSlotRecord(5).bytes()), 3, demoSlotRecord(2).bytes()),
                               4, demoSlotRecord(3).bytes()),
                    5, demoSlotRecord(4).bytes()),
         "&Undo move of slot 5 to 2"},
        {"cut",
         [](SlotWindow& w) {
             // The cut takes the whole row whichever column is current, and leaves 256 zero bytes;
             // the slots below do not move up.
             w.page.slotGrid->setCurrentCell(6, 3);
             w.window.cutAction->trigger();
         },
         withRecord(demo, 6, QByteArray(256, '\0')), "&Undo cut of slot 6"},
        {"copy and paste",
         [](SlotWindow& w) {
             // Four actions but one undo step, since copying changes nothing.
             w.page.slotGrid->setCurrentCell(3, 2);
             w.window.copyAction->trigger();
             w.page.slotGrid->setCurrentCell(10, 2);
             w.window.pasteAction->trigger();
         },
         withRecord(demo, 10, demoSlotRecord(3).bytes()), "&Undo paste into slot 10"},
        {"import",
         [](SlotWindow& w) {
             // Two slots change in one step. The empty tags leave the stored ones as they were,
             // and the UTF-8 pair C3 B6 becomes the single byte F6 in the record.
             w.prompts.files = {w.csvFile("Slot,Name,Tag\n3,Hallo,\n12,Zw\xC3\xB6lf,\n")};
             w.window.importAction->trigger();
         },
         withName(withName(demo, 3, "Hallo            "), 12, "Zw\xF6lf            "), "&Undo import of names.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotWindow w;
        ASSERT_EQ(w.page.image().bytes(), demo);
        // Loading the demo file must not count as a change that can be undone.
        EXPECT_FALSE(w.window.undoAction->isEnabled());

        c.change(w);
        EXPECT_EQ(w.page.image().bytes(), c.after);
        EXPECT_EQ(w.page.undoStack().count(), 1);
        EXPECT_TRUE(w.window.undoAction->isEnabled());
        EXPECT_EQ(w.window.undoAction->text(), QString::fromUtf8(c.undoText));

        w.window.undoAction->trigger();
        EXPECT_EQ(w.page.image().bytes(), demo);
        w.expectGridShows(demo);
        EXPECT_FALSE(w.window.undoAction->isEnabled());
        EXPECT_TRUE(w.window.redoAction->isEnabled());

        w.window.redoAction->trigger();
        EXPECT_EQ(w.page.image().bytes(), c.after);
        w.expectGridShows(c.after);
        EXPECT_FALSE(w.window.redoAction->isEnabled());
        EXPECT_TRUE(w.prompts.shown.isEmpty()) << w.prompts.texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST(SlotUndo, ANewChangeAfterAnUndoDropsTheRedo)
{
    SlotWindow w;
    w.type(3, 1, QStringLiteral("Erste"));
    w.window.undoAction->trigger();
    w.type(4, 1, QStringLiteral("Zweite"));
    EXPECT_FALSE(w.window.redoAction->isEnabled());
    // Called on the page directly, past the disabled action: even then the name "Erste" must not
    // come back.
    w.page.redo();
    const QByteArray expected = withName(demoSlotBytes(), 4, "Zweite           ");
    EXPECT_EQ(w.page.image().bytes(), expected);
    EXPECT_EQ(w.page.undoStack().count(), 1);
    w.window.undoAction->trigger();
    EXPECT_EQ(w.page.image().bytes(), demoSlotBytes());
}

TEST(SlotUndo, TheEditMenuActsOnlyWhileTheSlotPageIsShown)
{
    SlotWindow w;
    w.type(3, 1, QStringLiteral("Hallo"));
    // Redo is missing from the list because nothing has been undone yet, so it would be disabled
    // on the slot page too.
    QList<QAction*> slotActions{w.window.undoAction, w.window.cutAction, w.window.copyAction, w.window.pasteAction,
                                w.window.importAction, w.window.exportAction};
    for (QAction* action : slotActions)
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(w.window.undoAction->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(w.window.pasteAction->shortcut(), QKeySequence(QKeySequence::Paste));

    w.window.pageTabs->setCurrentIndex(PageRecorder);
    for (QAction* action : slotActions)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Triggering a disabled action does nothing in Qt, so the name typed before must survive.
    w.window.undoAction->trigger();
    EXPECT_EQ(w.page.image().bytes(), withName(demoSlotBytes(), 3, "Hallo            "));

    w.window.pageTabs->setCurrentWidget(w.window.slotSheet);
    EXPECT_TRUE(w.window.undoAction->isEnabled());

    // The window as designed, without the slot page's tab, has neither.
    ScriptedPrompts prompts;
    MainWindow plain(prompts, offline(), fastTiming());
    // Code that uses these members has to allow for null when the window is built without the
    // service pages.
    EXPECT_EQ(plain.editMenu, nullptr);
    EXPECT_EQ(plain.importAction, nullptr);
    EXPECT_EQ(plain.exportAction, nullptr);
}

TEST(SlotUndo, ALoadOrARefusedImportKeepsNoStaleStep)
{
    SlotWindow w;
    w.type(3, 1, QStringLiteral("Hallo"));
    ASSERT_EQ(w.page.undoStack().count(), 1);

    w.prompts.files = {w.csvFile("Slot,Name,Tag\n3,Gut,1\n70,Schlecht,1\n")};
    w.window.importAction->trigger();
    ASSERT_EQ(w.prompts.shown.size(), 1);
    EXPECT_EQ(w.prompts.shown.at(0).text,
              QStringLiteral("names.csv, line 3: slot \"70\" is not 1 to 63. Nothing imported."));
    EXPECT_EQ(w.page.image().bytes(), withName(demoSlotBytes(), 3, "Hallo            "));
    EXPECT_EQ(w.page.undoStack().count(), 1);

    // A slot file loaded replaces the image: nothing from before it can come back.
    w.window.pageTabs->setCurrentIndex(PageRecorder);
    w.prompts.files = {w.dir.filePath(QStringLiteral("demo.Mem"))};
    w.window.openAction->trigger();
    // A step kept across the load would put bytes of the old image into the new one.
    EXPECT_EQ(w.page.undoStack().count(), 0);
    EXPECT_EQ(w.page.image().bytes(), demoSlotBytes());
}

TEST(SlotUndo, ACopiedRowCarriesItsRecordAndItsTableLine)
{
    SlotWindow w;
    w.page.slotGrid->setCurrentCell(15, 4);
    w.window.copyAction->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard carries the row twice: as the raw record, which keeps every byte for a paste,
    // and as tab-separated text that other programs can read.
    EXPECT_EQ(data->data(SlotPage::RecordsMimeType), demoSlotRecord(15).bytes());
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("15\t40m SSB"))) << data->text().toStdString();
    EXPECT_EQ(w.page.undoStack().count(), 0);   // a copy changes nothing
}

} // namespace
