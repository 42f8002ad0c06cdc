// The window as a tool used every day: where it opens, how it grows, what its tables say, how
// every action answers, the keyboard, and what a close does with unsaved or running work.
#include "app/CellDescriptions.h"
#include "app/LinkStatusBar.h"
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "app/QtPrompts.h"
#include "app/RecorderPage.h"
#include "app/SlotPage.h"
#include "app/UpdatePage.h"
#include "display/DisplayCopy.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "slots/DemoSlots.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "WhenModal.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Texts in failures as text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A window with the slot page's tab, shown and active, its recorder folder a fresh one.
class WindowAsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RecorderPage::setStartFolder(dir.path());
    }
    void TearDown() override { RecorderPage::setStartFolder({}); }

    MainWindow& open(const ConnectionSettings& settings = offline())
    {
        window = std::make_unique<MainWindow>(prompts, settings, fastTiming(), nullptr, /*servicePages=*/true);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    // Loads the demo slots through File > Open on the slot page.
    void loadDemoSlots()
    {
        window->pageTabs->setCurrentWidget(window->slotSheet);
        prompts.files = {writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes())};
        window->openAction->trigger();
    }

    // Types `text` into the name cell of `row` and presses Return, as a user would.
    void typeName(int row, const QString& text)
    {
        QTableWidget* grid = window->slotPage->slotGrid;
        grid->setFocus();
        grid->setCurrentCell(row, 1);
        grid->editItem(grid->item(row, 1));
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate hands the text over once the key has been handled.
        EXPECT_TRUE(waitFor([&] { return !grid->findChild<QLineEdit*>() || !grid->findChild<QLineEdit*>()->isVisible(); }));
        pumpFor(20);
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
};

TEST(WindowPlacement, ASmallScreenGetsTheWholeAvailableAreaALargeOneTheDesignedSizeInTheCentre)
{
    const QSize designed(1007, 630);
    const struct {
        QRect available;
        QRect expected;
        bool maximized;
    } rows[] = {
        {QRect(0, 0, 1024, 576), QRect(0, 0, 1024, 576), true},       // 1024 x 600 less a panel
        {QRect(0, 24, 1366, 600), QRect(0, 24, 1366, 600), true},     // wide but too low
        {QRect(0, 0, 1000, 800), QRect(0, 0, 1000, 800), true},       // high but too narrow
        {QRect(0, 0, 1600, 1000), QRect(296, 185, 1007, 630), false},
        {QRect(100, 50, 1007, 630), QRect(100, 50, 1007, 630), false},
    };
    for (const auto& row : rows) {
        const MainWindow::Placement placement = MainWindow::initialPlacement(designed, row.available);
        EXPECT_EQ(placement.geometry, row.expected) << row.available.width() << "x" << row.available.height();
        EXPECT_EQ(placement.maximized, row.maximized) << row.available.width() << "x" << row.available.height();
        EXPECT_TRUE(row.available.contains(placement.geometry));
    }
}

// At a large size the tables, the folder lists and the preview take the room; at the smallest
// the pages scroll rather than cut anything.
TEST_F(WindowAsTool, TheListsTablesAndPreviewGrowWithTheWindow)
{
    MainWindow& w = open();
    SlotPage& slotPage = *w.slotPage;
    RecorderPage& recorder = *w.recorderPage;
    const int previewHeight = recorder.previewPicture->height();
    const int filesHeight = recorder.folderFiles->height();
    const int deviceListHeight = recorder.deviceFiles->height();
    w.pageTabs->setCurrentWidget(w.slotSheet);
    const struct {
        QSize window;
        int atLeastRows;
        bool larger;
    } rows[] = {
        {QSize(1600, 1000), 40, true},
        {QSize(1024, 600), 15, false},
    };
    for (const auto& row : rows) {
        w.resize(row.window);
        QCoreApplication::processEvents();
        QTableWidget* grid = slotPage.slotGrid;
        const int lastShown = grid->rowAt(grid->viewport()->height() - 1);
        const int shownRows = (lastShown < 0 ? grid->rowCount() - 1 : lastShown) - grid->rowAt(0) + 1;
        EXPECT_GE(shownRows, row.atLeastRows) << row.window.width();
        // Every button of the slot page stays inside the page, right of the table.
        for (QPushButton* button : {slotPage.readButton, slotPage.writeButton, slotPage.clearButton}) {
            EXPECT_TRUE(slotPage.rect().contains(button->geometry())) << button->objectName().toStdString();
            EXPECT_GT(button->x(), grid->geometry().right());
        }
        if (row.larger) {
            // A page's controls are placed when the page is shown.
            w.pageTabs->setCurrentWidget(w.recorderSheet);
            QCoreApplication::processEvents();
            EXPECT_GT(recorder.previewPicture->height(), previewHeight + 150);
            EXPECT_GT(recorder.folderFiles->height(), filesHeight);
            EXPECT_GT(recorder.deviceFiles->height(), deviceListHeight + 300);
            EXPECT_GT(recorder.previewPicture->width(), 465 + 400);
            w.pageTabs->setCurrentWidget(w.slotSheet);
        }
    }
}

// No control of a page lies over another, at the smallest size and at a large one.
TEST_F(WindowAsTool, NoControlCoversAnother)
{
    MainWindow& w = open();
    for (const QSize size : {QSize(1024, 600), QSize(1600, 1000)}) {
        w.resize(size);
        for (QWidget* page : {static_cast<QWidget*>(w.recorderPage), static_cast<QWidget*>(w.slotPage)}) {
            w.pageTabs->setCurrentWidget(page == w.recorderPage ? w.recorderSheet : w.slotSheet);
            QCoreApplication::processEvents();
            const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (int i = 0; i < controls.size(); ++i) {
                for (int j = i + 1; j < controls.size(); ++j) {
                    if (!controls[i]->isVisible() || !controls[j]->isVisible())
                        continue;
                    EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                        << controls[i]->objectName().toStdString() << " and " << controls[j]->objectName().toStdString()
                        << " at " << size.width();
                }
            }
        }
    }
}

// Every caption is whole at the smallest size and at a large one, on every page.
TEST_F(WindowAsTool, NoTextIsCut)
{
    MainWindow& w = open();
    // The longest reason the preview gives, on the recorder page.
    const QString odd = writeFile(dir.filePath(QStringLiteral("rec_1Hz_but_no_rate_in_its_name_at_all_really.HEX")),
                                  QByteArray(8192, '\x11'));
    w.recorderPage->refreshFolder();
    w.recorderPage->folderFiles->setCurrentRow(0);
    ASSERT_TRUE(waitFor([&] { return w.recorderPage->previewFacts->text().startsWith(QStringLiteral("No preview: ")); }));
    for (const QSize size : {QSize(1024, 600), QSize(1600, 1000)}) {
        w.resize(size);
        for (int page = 0; page < w.pageTabs->count(); ++page) {
            w.pageTabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QLabel* label : w.pageTabs->currentWidget()->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(w.pageTabs->currentWidget()) || label->text().isEmpty() || !label->pixmap().isNull())
                    continue;
                const bool fits = label->wordWrap()
                    ? label->heightForWidth(label->width()) <= label->height()
                    : label->sizeHint().width() <= label->width() + 1;
                EXPECT_TRUE(fits) << size.width() << " " << label->objectName().toStdString() << ": "
                                  << label->text().toStdString();
            }
            for (QAbstractButton* button : w.pageTabs->currentWidget()->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(w.pageTabs->currentWidget()) || button->text().isEmpty())
                    continue;
                // A push button's hint has a style minimum; its caption needs its text and a margin.
                const int needed = qobject_cast<QPushButton*>(button)
                    ? button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))) + 8
                    : button->sizeHint().width();
                EXPECT_LE(needed, button->width() + 1)
                    << size.width() << " " << button->objectName().toStdString() << ": " << button->text().toStdString();
            }
        }
    }
}

TEST_F(WindowAsTool, TheSlotTableNamesEachFieldWithItsUnitAndNumbersTheSlots)
{
    MainWindow& w = open();
    loadDemoSlots();
    QTableWidget* grid = w.slotPage->slotGrid;
    const struct {
        int column;
        const char* heading;
    } rows[] = {
        {0, "No."}, {1, "Name"}, {2, "Frequency (Hz)"}, {3, "Mode"}, {4, "Unsigned word"}, {5, "Signed word"},
        {6, "kHz setting"}, {7, "Ohm setting"}, {8, "dB setting"}, {9, "Lower edge"}, {10, "Upper edge"}, {11, "Tag"},
    };
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    const QFontMetrics metrics(grid->horizontalHeader()->font());
    for (const auto& row : rows) {
        const QString heading = grid->horizontalHeaderItem(row.column)->text();
        EXPECT_EQ(heading.simplified(), QString::fromUtf8(row.heading)) << row.column;
        for (const QString& line : heading.split(QLatin1Char('\n')))
            EXPECT_LT(metrics.horizontalAdvance(line), grid->columnWidth(row.column)) << row.column;
    }
    // Slot n in row n, numbered in the fixed column; the empty fixed row is not shown.
    EXPECT_TRUE(grid->isRowHidden(0));
    for (int slot : {1, 2, 40, 63}) {
        EXPECT_EQ(grid->item(slot, 0)->text(), QString::number(slot));
        EXPECT_EQ(grid->item(slot, 0)->flags() & Qt::ItemIsEditable, Qt::ItemFlags());
    }
    // Nothing of this goes into the stored bytes.
    EXPECT_EQ(w.slotPage->image().bytes(), demoSlotBytes());
}

// Refused at Return: the cell shows the stored name again at once and the status line says why;
// no box comes later to take the next keys.
TEST_F(WindowAsTool, ARefusedNameIsRefusedWhenReturnIsPressed)
{
    const struct {
        const char* name;
        const char* reason;
    } rows[] = {
        {"ABCDEFGHIJKLMNOPQRST", "20 characters long, the field holds 17"},
        {"Радио Москва", "characters not in Windows-1252"},
    };
    MainWindow& w = open();
    loadDemoSlots();
    QTableWidget* grid = w.slotPage->slotGrid;
    const QString stored = grid->item(3, 1)->text();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        typeName(3, QString::fromUtf8(row.name));
        EXPECT_EQ(grid->item(3, 1)->text(), stored);
        EXPECT_TRUE(w.statusLine->currentMessage().contains(QString::fromUtf8(row.reason)))
            << w.statusLine->currentMessage().toStdString();
        // Moving on commits nothing and shows no box; the reason is said again.
        grid->setCurrentCell(4, 2);
        pumpFor(50);
        EXPECT_TRUE(w.statusLine->currentMessage().contains(QString::fromUtf8(row.reason)));
        EXPECT_EQ(grid->item(3, 1)->text(), stored);
        EXPECT_EQ(w.slotPage->image().bytes(), demoSlotBytes());
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(u'|').toStdString();
    }
    // A name that fits is still taken.
    typeName(3, QStringLiteral("Fits"));
    grid->setCurrentCell(4, 2);
    EXPECT_TRUE(grid->item(3, 1)->text().startsWith(QStringLiteral("Fits")));
    EXPECT_NE(w.slotPage->image().bytes(), demoSlotBytes());
}

// The kind chosen in the dialog decides the extension a bare name gets, and so the format.
TEST(PictureSave, TheChosenFilterDecidesTheExtensionAndTheOfferedNameIsFresh)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtPrompts prompts;
    const struct {
        QString filter;   // the kind chosen; empty: the one offered
        QString typed;
        QString expected;
    } rows[] = {
        {QStringLiteral("PNG *.png (*.png)"), QStringLiteral("screen3"), QStringLiteral("screen3.png")},
        {QString(), QStringLiteral("screen4"), QStringLiteral("screen4.BMP")},
        {QStringLiteral("Bilddatei *.BMP (*.BMP)"), QStringLiteral("screen5.png"), QStringLiteral("screen5.png")},
    };
    for (const auto& row : rows) {
        Prompts::FileDialog settings{DisplayCopy::SaveDefaultExt, DisplayCopy::SaveFilter, QString(), dir.path()};
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (!row.filter.isEmpty()) {
                // As the user picks it from the list of kinds.
                auto* kinds = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(kinds, nullptr);
                const int index = kinds->findText(row.filter);
                ASSERT_GE(index, 0);
                kinds->setCurrentIndex(index);
                emit kinds->activated(index);
                emit kinds->textActivated(row.filter);
            }
            dialog->selectFile(row.typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        EXPECT_EQ(prompts.saveFile(settings), std::optional<QString>(QDir(dir.path()).filePath(row.expected)));
    }

    // After "screen1.png" the dialog offers "screen2.png" in the same folder (a name not yet taken).
    writeFile(QDir(dir.path()).filePath(QStringLiteral("screen2.png")), "x");
    const struct {
        QString last;
        QString offered;
    } names[] = {
        {QDir(dir.path()).filePath(QStringLiteral("screen1.png")), QDir(dir.path()).filePath(QStringLiteral("screen3.png"))},
        {QDir(dir.path()).filePath(QStringLiteral("bild.BMP")), QDir(dir.path()).filePath(QStringLiteral("bild2.BMP"))},
        {QString(), QString()},
    };
    for (const auto& row : names)
        EXPECT_EQ(DisplayCopy::freshNameAfter(row.last), row.offered) << row.last.toStdString();
}

TEST(PreviewFacts, ARecordingShorterThanASecondIsSaidInMilliseconds)
{
    const struct {
        double seconds;
        const char* expected;
    } rows[] = {
        {0.044, "44 ms"}, {0.0035, "3.5 ms"}, {0.9994, "999 ms"}, {1.0, "1.0 s"}, {12.54, "12.5 s"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RecordingPreview::durationInWords(row.seconds), QString::fromLatin1(row.expected)) << row.seconds;
}

TEST_F(WindowAsTool, TheKeyboardReachesEveryPageFromAnywhere)
{
    MainWindow& w = open();
    // The first control of the page shown at start has the focus.
    EXPECT_EQ(QApplication::focusWidget(), w.updatePage->synchronizeButton)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    const int last = w.pageTabs->count() - 1;
    const struct {
        int from;
        QKeyCombination keys;
        int expected;
    } rows[] = {
        {4, Qt::CTRL | Qt::Key_Tab, 5},
        {last, Qt::CTRL | Qt::Key_Tab, 0},
        {4, Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 3},
        {4, Qt::CTRL | Qt::Key_PageUp, 3},
        {last, Qt::CTRL | Qt::Key_PageDown, 0},
        {0, Qt::CTRL | Qt::Key_PageUp, last},
        {0, Qt::ALT | Qt::Key_R, PageRecorder},
        {0, Qt::ALT | Qt::Key_D, PageDisplay},
        {PageRecorder, Qt::ALT | Qt::Key_U, PageUpdate},
        {0, Qt::ALT | Qt::Key_G, last},
    };
    for (const auto& row : rows) {
        w.pageTabs->setCurrentIndex(row.from);
        // From inside the slot table where that page is shown, otherwise from the page's tab bar.
        QWidget* focus = row.from == 4 ? static_cast<QWidget*>(w.slotPage->slotGrid) : w.pageTabs->currentWidget();
        focus->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, row.keys.key(),
                        row.keys.keyboardModifiers());
        EXPECT_EQ(w.pageTabs->currentIndex(), row.expected) << row.from << " " << QKeySequence(row.keys).toString().toStdString();
    }

    // Redo answers both habits; the Edit menu shows the step a cell still being typed in makes.
    const QList<QKeySequence> redoKeys = w.redoAction->shortcuts();
    EXPECT_TRUE(redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    EXPECT_TRUE(redoKeys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    loadDemoSlots();
    QTableWidget* grid = w.slotPage->slotGrid;
    grid->setFocus();
    grid->setCurrentCell(5, 1);
    grid->editItem(grid->item(5, 1));
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Pending"));
    EXPECT_EQ(w.undoAction->text(), QStringLiteral("&Undo"));
    emit w.editMenu->aboutToShow();
    EXPECT_NE(w.undoAction->text(), QStringLiteral("&Undo"));
    EXPECT_TRUE(w.undoAction->isEnabled());
}

// Success that needs no decision is said in the status line; no box stops the user. A page's note
// goes when another page is shown.
TEST_F(WindowAsTool, EveryActionAnswersInTheStatusLine)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    SimRecorder::prepareDemoRecordings();
    MainWindow& w = open(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()});
    ASSERT_TRUE(waitFor([&] { return !w.deviceIdentity->text().isEmpty() && !w.updatePage->synchronize().busy(); }));
    const QString saved = dir.filePath(QStringLiteral("saved.Mem"));
    const QString csv = writeFile(dir.filePath(QStringLiteral("names.csv")), "slot,name\n2,Kurzwelle\n");
    SlotPage& slotPage = *w.slotPage;

    const struct {
        const char* what;
        std::function<void()> act;
        QString expected;
    } rows[] = {
        {"File > Open on the slot page", [&] { loadDemoSlots(); },
         QStringLiteral("63 slots loaded from %1.").arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("demo.Mem"))))},
        {"File > Save on the slot page",
         [&] {
             prompts.files = {saved};
             w.saveAction->trigger();
         },
         QStringLiteral("63 slots saved to %1.").arg(QDir::toNativeSeparators(saved))},
        {"CSV import",
         [&] {
             prompts.files = {csv};
             w.importAction->trigger();
         },
         QStringLiteral("1 slot imported from %1.").arg(QDir::toNativeSeparators(csv))},
        {"Speichern im QVN34", [&] { slotPage.writeButton->click(); }, QStringLiteral("63 slots written to the QVN34.")},
        {"Load List",
         [&] {
             w.pageTabs->setCurrentIndex(PageRecorder);
             w.recorderPage->loadListButton->click();
         },
         QStringLiteral("List loaded successfully!")},
        {"Upload File",
         [&] {
             writeFile(dir.filePath(QStringLiteral("up_81920Spls_7000000Hz.HEX")), QByteArray(4096, '\x01'));
             w.recorderPage->refreshFolder();
             w.recorderPage->folderFiles->setCurrentItem(
                 w.recorderPage->folderFiles->findItems(QStringLiteral("up_81920Spls_7000000Hz.HEX"), Qt::MatchExactly).value(0));
             w.recorderPage->uploadButton->click();
         },
         QStringLiteral("File transfer finished successfully!")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        prompts.clear();
        row.act();
        EXPECT_EQ(w.statusLine->currentMessage(), row.expected);
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(contentOf(saved), demoSlotBytes());

    // The note concerns the page it was made on.
    w.recorderPage->deviceFiles->setCurrentCell(1, 0);
    EXPECT_FALSE(w.statusLine->currentMessage().isEmpty());
    w.pageTabs->setCurrentIndex(PageUpdate);
    EXPECT_TRUE(w.statusLine->currentMessage().isEmpty());
}

// Unsaved slot edits: Save (only a written file lets the window close), Discard, or Cancel.
TEST_F(WindowAsTool, ClosingWithUnsavedSlotEditsAsksSaveDiscardOrCancel)
{
    const QString saved = QStringLiteral("closing.Mem");
    const struct {
        Prompts::Answer answer;
        std::optional<QString> file;   // the save dialog's answer
        bool closed;
    } rows[] = {
        {Prompts::Answer::Cancel, std::nullopt, false},
        {Prompts::Answer::Save, std::nullopt, false},   // the save dialog cancelled
        {Prompts::Answer::Save, saved, true},
        {Prompts::Answer::Discard, std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.answer));
        prompts.clear();
        MainWindow& w = open();
        loadDemoSlots();
        typeName(6, QStringLiteral("Edited"));
        prompts.answers = {row.answer};
        if (row.file)
            prompts.files = {dir.filePath(*row.file)};
        EXPECT_EQ(w.close(), row.closed);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown.at(0).text, MainWindow::UnsavedSlotsQuestion);
        EXPECT_EQ(prompts.shown.at(0).buttons, Prompts::Buttons::SaveDiscardCancel);
        EXPECT_EQ(w.isVisible(), !row.closed);
        if (row.file) {
            EXPECT_EQ(contentOf(dir.filePath(*row.file)), w.slotPage->image().bytes());
        }
    }

    // Without edits (or after saving them) the window closes without a question.
    prompts.clear();
    MainWindow& w = open();
    loadDemoSlots();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A close while a download waits for the device asks whether to stop it; Yes stops it (no file,
// no temporary file left) and then closes, No lets it run on.
TEST_F(WindowAsTool, ClosingWhileAnOperationRunsStopsItCleanlyFirst)
{
    for (const Prompts::Answer answer : {Prompts::Answer::No, Prompts::Answer::Yes}) {
        SCOPED_TRACE(int(answer));
        QTemporaryDir into;
        RecorderPage::setStartFolder(into.path());
        DeviceSimulator sim;
        ASSERT_TRUE(sim.start());
        SimRecorder::prepareDemoRecordings();
        sim.feature<SimRecorder>().setSilentAfterBlocks(2);
        prompts.clear();
        MainWindow& w = open(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()});
        // Once the window has asked the device who it is, nothing else talks to it.
        ASSERT_TRUE(waitFor([&] { return !w.deviceIdentity->text().isEmpty() && !w.updatePage->synchronize().busy(); }));
        w.pageTabs->setCurrentIndex(PageRecorder);
        RecorderPage& recorder = *w.recorderPage;
        recorder.loadListButton->click();
        recorder.deviceFiles->setCurrentCell(1, 0);

        bool closeAccepted = true;
        bool busyAtClose = false;
        QMetaObject::Connection once;
        once = QObject::connect(&recorder.fileDownload(), &DeviceOperation::progressChanged, &w, [&] {
            QObject::disconnect(once);
            QTimer::singleShot(0, &w, [&] {
                prompts.answers = {answer};
                busyAtClose = recorder.fileDownload().busy();
                closeAccepted = w.close();
            });
        });
        recorder.copyFileButton->click();   // returns when the download has ended
        EXPECT_TRUE(busyAtClose);
        EXPECT_FALSE(closeAccepted) << "the close waits until the operation has stopped";
        ASSERT_GE(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown.at(0).text, MainWindow::stopQuestion(QStringLiteral("Copy File")));
        if (answer == Prompts::Answer::Yes) {
            ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
            EXPECT_EQ(prompts.shown.size(), 1) << prompts.texts().join(u'|').toStdString();
            EXPECT_TRUE(folderEntries(into.path()).isEmpty()) << folderEntries(into.path()).join(u' ').toStdString();
        } else {
            // The download ran on to its own end (the device stayed silent) and the window is open.
            EXPECT_TRUE(w.isVisible());
        }
        window.reset();
    }
}

}  // namespace
