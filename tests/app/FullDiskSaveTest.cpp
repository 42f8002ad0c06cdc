// File > Save in the window on a full disk: the error box names the file and the system's reason,
// and the file chosen keeps what it held.

#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "slots/DemoSlots.h"
#include "support/FileFault.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the same menu action on two pages, since the current page decides whether slots or the
// display copy are written. Both saves must report the failure alike and leave the old content
// whole.
TEST(FullDiskSave, TheBoxNamesTheFileAndTheReasonAndTheOldFileStays)
{
    const struct {
        const char* name;
        int page;
        const char* fileName;
    } cases[] = {
        {"slot file", PageRecorder, "slots.Mem"},
        {"display copy", PageDisplay, "copy.BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompts prompts;
        MainWindow window(prompts, offline(), fastTiming());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        window.pageTabs->setCurrentIndex(c.page);
        // The recorder page first gets slots from a demo file. The display page can save its
        // start-up picture as it is.
        if (c.page == PageRecorder) {
            prompts.files = {writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes())};
            window.openAction->trigger();
            ASSERT_TRUE(prompts.shown.isEmpty());
        }
        const QString path = writeFile(dir.filePath(QString::fromLatin1(c.fileName)), "kept");
        // Hidden files are listed too, so a temporary file left over from the failed save would
        // show in the comparison.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        prompts.files = {path};
        {
            // The fault ends with this block; the checks below read files with normal behaviour
            // again. The reason expected in the box is the system's text for ENOSPC.
            const FileFault fullDisk(PlacedFile::Fault{PlacedFile::Fault::At::Write, 100, ENOSPC});
            window.saveAction->trigger();
        }
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].icon, Prompts::Icon::Error);
        EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Cannot write \"%1\": No space left on device").arg(path));
        EXPECT_EQ(contentOf(path), QByteArray("kept"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

}  // namespace
