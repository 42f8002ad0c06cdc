/*
 * Takes the window's slot export through scripted dialogs and compares the file on disk with what
 * exportSlots gives for the page's image. ExportWindow loads the demo slots and shows the slot
 * page; each ExportCase then pairs a typed name and a filter index with the file and format that
 * must result. The menu action is tested with those rows, and a second test calls the page
 * directly to refuse an overwrite. Answers have to be queued in the prompts before the export
 * starts, because the dialogs take them while it runs.
 */
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "app/SlotPage.h"
#include "recorder/FileDownload.h"
#include "slots/DemoSlots.h"
#include "slots/SlotExport.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window with the slot page's tab, the demo slots loaded and the slot page shown.
struct ExportWindow {
    // Declared ahead of the window, which refers to it: members are built in this order and
    // destroyed in reverse.
    ScriptedPrompts prompts;
    MainWindow window{prompts, offline(), fastTiming(), nullptr, /*servicePages=*/true};
    SlotPage& page = *window.slotPage;
    QTemporaryDir dir;

    ExportWindow()
    {
        const QString demo = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
        // File > Open loads slot files at this position, so it is selected before the action is
        // triggered.
        window.pageTabs->setCurrentIndex(PageRecorder);
        prompts.files = {demo};
        window.openAction->trigger();
        window.pageTabs->setCurrentWidget(window.slotSheet);
        prompts.clear();
    }
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing export fails the comparison of
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ExportCase {
    const char* typed;         // the name as typed in the dialog
    int kind;                  // the filter chosen; -1: none scripted, the extension decides
    const char* written;       // the file that results
    SlotExportFormat format;
    // A line or a field of demo slot 1 ("DCF77" at 77.5 kHz) as the program reading it sees it.
    std::function<bool(const QByteArray&)> holdsFirstSlot;
};

class SlotExportKinds : public ::testing::TestWithParam<ExportCase> {};

TEST_P(SlotExportKinds, FileExportWritesTheFormatOfTheChosenFilter)
{
    const ExportCase& c = GetParam();
    ExportWindow w;
    ASSERT_NE(w.window.exportAction, nullptr);
    EXPECT_TRUE(w.window.exportAction->isEnabled());
    w.prompts.files = {w.dir.filePath(QString::fromLatin1(c.typed))};
    if (c.kind >= 0)
        w.prompts.kinds = {c.kind};
    // The spy has to exist before the export, or the message would be missed.
    QSignalSpy noted(&w.page, &SlotPage::noted);
    w.window.exportAction->trigger();

    ASSERT_EQ(w.prompts.saveDialogs.size(), 1);
    EXPECT_EQ(w.prompts.saveDialogs.at(0).filter, SlotPage::ExportFilter);
    const QString path = w.dir.filePath(QString::fromLatin1(c.written));
    const QByteArray content = fileBytes(path);
    const SlotExport expected = exportSlots(w.page.image(), c.format);
    EXPECT_EQ(content, expected.content);
    // The comparison above has exportSlots on its expected side; this check looks for known values
    // in the text itself.
    EXPECT_TRUE(c.holdsFirstSlot(content)) << content.left(400).toStdString();
    EXPECT_TRUE(w.prompts.shown.isEmpty()) << w.prompts.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.last().at(0).toString(),
              QStringLiteral("%1 slots written to %2.").arg(expected.count).arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(expected.count, 63);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SlotExportKinds,
    ::testing::Values(
        ExportCase{"bookmarks", 0, "bookmarks.csv", SlotExportFormat::Gqrx,
                   [](const QByteArray& text) {
                       // The newline ties the match to the start of a line: seven spaces and
                       // "77500" fill twelve characters before the semicolon.
                       return text.startsWith("# Tag name") && text.contains("\n       77500; DCF77 ");
                   }},
        ExportCase{"list.json", -1, "list.json", SlotExportFormat::Sdrpp,
                   [](const QByteArray& text) {
                       // A missing key gives an empty object, whose frequency reads as 0 and fails
                       // the check.
                       const QJsonObject first =
                           QJsonDocument::fromJson(text)[QStringLiteral("bookmarks")][QStringLiteral("DCF77")].toObject();
                       return first.value(QStringLiteral("frequency")).toDouble() == 77500;
                   }},
        ExportCase{"table", 2, "table.csv", SlotExportFormat::Csv, [](const QByteArray& text) {
                       const QList<QByteArray> lines = text.split('\n');
                       return lines.size() > 2 && lines.at(0).startsWith("Slot,")
                              && lines.at(1).startsWith("1,DCF77 ") && lines.at(1).contains(",77500.0,CW,");
                   }}));

TEST(SlotExportFile, AnExistingFileAnsweredNoIsLeftAsItWas)
{
    ExportWindow w;
    const QString existing = writeFile(w.dir.filePath(QStringLiteral("bookmarks.csv")), "mine");
    // Typed without an extension: the question must name bookmarks.csv, the file that would really
    // be replaced.
    w.prompts.files = {w.dir.filePath(QStringLiteral("bookmarks"))};
    w.prompts.kinds = {0};
    w.prompts.answers = {ScriptedPrompts::Answer::No};
    QSignalSpy noted(&w.page, &SlotPage::noted);
    EXPECT_FALSE(w.page.exportToFile());
    EXPECT_EQ(w.prompts.texts(), QStringList{FileDownload::overwriteQuestionFor(QDir::toNativeSeparators(existing))});
    EXPECT_EQ(fileBytes(existing), QByteArray("mine"));
    // The listing also shows that the refused export left no extra file behind.
    EXPECT_EQ(folderEntries(w.dir.path()), QStringList({QStringLiteral("bookmarks.csv"), QStringLiteral("demo.Mem")}));
    EXPECT_TRUE(noted.isEmpty());
}

}   // namespace
