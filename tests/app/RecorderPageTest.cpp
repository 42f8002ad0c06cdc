/*
 * Drives a RecorderPage the way a user would, against a device simulator reached through a real
 * DeviceLink on the local host. The fixture starts the simulator, connects the link and then
 * builds the page, with a temporary folder as the page's folder and scripted prompts in place of
 * message boxes. The tests click widgets and compare what the page shows, what the simulator
 * counted and which files lie in the folder. Loading the list, copying and uploading are over when
 * click() returns, so their results are checked at once. Preview and Convert go on in the
 * background, so tests wait for their signal or for converting() to turn false.
 */
#include "app/CellDescriptions.h"
#include "app/RecorderPage.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "support/CliRunner.h"
#include "support/ScriptedPrompts.h"
#include "recorder/FileDownload.h"
#include "recorder/FileListRow.h"
#include "support/TestEncoder.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A recording as the device keeps it, made by the test encoder: 40 960 samples/s in pieces of
// 2048 bytes, a tone; the block at `erasedAt` is erased memory.
QByteArray hexRecording(int blocks, int erasedAt = -1)
{
    // There are 1000 pairs for each block, so hexRecording(6) prepares 6000. The blocks are cut
    // one after another from this one list, which lets the tone run on from block to block.
    std::vector<testcodec::Pair> pairs;
    for (int n = 0; n < blocks * 1000; ++n)
        pairs.push_back({qint32(std::lround(20000 * std::sin(0.3 * n))), qint32(std::lround(20000 * std::cos(0.3 * n)))});
    QByteArray raw;
    size_t next = 0;
    // `erasedAt` counts from 0, and the default -1 matches no block. The erased block is 4096
    // bytes of 0xFF and takes no pairs, because encodeBlock is not called for it.
    for (int b = 0; b < blocks; ++b)
        raw += b == erasedAt ? QByteArray(4096, '\xFF') : testcodec::encodeBlock(pairs, next, 2048);
    return raw;
}

// Every test gets its own folder, simulator, link and page. Only the start folder of RecorderPage
// is shared between tests, as it belongs to the class and not to an object.
class RecorderPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with a null link or page. The start folder has to be set before the page is built,
        // because the page takes its folder from it when it is made.
        ASSERT_TRUE(dir.isValid());
        RecorderPage::setStartFolder(dir.path());
        ASSERT_TRUE(sim.start());
        // Made before the clock runs: the page's reply intervals are shortened here.
        SimRecorder::prepareDemoRecordings();
        // The simulator must be running by now, since its port is part of the connection settings.
        // The timing is scaled to half to keep the tests short.
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()},
                                            Timing().scaled(0.5), prompts);
        // The link is connected and set to the recorder's routing table before the page exists, so
        // a test can click Load List as its first step.
        link->connectAtStart();
        link->replies().setRoutingTable(RoutingTable::Recorder);
        page = std::make_unique<RecorderPage>(*link, copy);
        // The page gets a definite size and is shown so that its widgets are laid out. The preview
        // test compares the picture with the width and height of its label.
        page->resize(985, 510);
        page->show();
    }

    void TearDown() override
    {
        // The start folder outlives the fixture, while the temporary folder is deleted with it.
        // Without this reset a page made later could start in a folder that is gone.
        RecorderPage::setStartFolder({});
    }

    // The enabled state of the operation buttons whenever the operation reports progress.
    QList<bool> enabledWhileRunning(DeviceOperation& operation)
    {
        // The list is shared by the connected lambda and `states_`. A later call puts a new list
        // into `states_`, and the earlier connection goes on filling its own, so a test takes its
        // copy of `states_` right after the call.
        auto states = std::make_shared<QList<bool>>();
        QObject::connect(&operation, &DeviceOperation::progressChanged, page.get(), [this, states] {
            // One entry per progress report, true if at least one of the three buttons was
            // enabled. A list without true therefore shows all three disabled at each report. An
            // empty list has no true either, which is why the tests first assert that it is not
            // empty.
            states->append(page->loadListButton->isEnabled() || page->copyFileButton->isEnabled()
                           || page->uploadButton->isEnabled());
        });
        states_ = states;
        return {};
    }

    // Members are destroyed in reverse order: the page goes first, then the display copy, the
    // link, the prompts, the simulator and the folder. Keep the page below the link and the copy
    // it is built from, and the link below the prompts it is given.
    QTemporaryDir dir;
    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    DisplayCopy copy;
    std::unique_ptr<RecorderPage> page;
    std::shared_ptr<QList<bool>> states_;
};

TEST_F(RecorderPageTest, ControlsAtStart)
{
    EXPECT_EQ(page->loadListButton->text(), QStringLiteral("Load List"));
    EXPECT_EQ(page->copyFileButton->text(), QStringLiteral("Copy File"));
    EXPECT_EQ(page->uploadButton->text(), QStringLiteral("Upload File"));
    EXPECT_EQ(page->downloadAllButton->text(), QStringLiteral("Download all"));
    EXPECT_EQ(page->deviceFiles->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(page->decompressOption->text(), QStringLiteral("Decompress to WAV"));
    EXPECT_TRUE(page->decompressOption->isChecked());
    EXPECT_EQ(page->swapOption->text(), QStringLiteral("Swap L/R (Invert Spectrum)"));
    EXPECT_FALSE(page->swapOption->isChecked());
    EXPECT_TRUE(page->swapOption->isEnabled());
    EXPECT_EQ(page->compressionRateLabel->text(), QStringLiteral("Compression Rate:"));
    EXPECT_EQ(page->transferProgress->minimum(), 0);
    EXPECT_EQ(page->transferProgress->maximum(), 100);
    EXPECT_EQ(page->deviceFiles->columnCount(), 1);
    // Before any list is loaded the table already has one row. Loading sets the row count to the
    // number of files on the device.
    EXPECT_EQ(page->deviceFiles->rowCount(), 1);
    EXPECT_EQ(page->deviceFiles->columnWidth(0), 210);
    EXPECT_EQ(page->deviceFiles->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_TRUE(page->deviceFiles->font().bold());
    EXPECT_EQ(page->deviceFiles->font().pixelSize(), 11);
    EXPECT_EQ(page->deviceFiles->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(page->folder(), QDir(dir.path()).absolutePath());

    // swapOption follows the tick of decompressOption.
    page->decompressOption->click();
    EXPECT_FALSE(page->swapOption->isEnabled());
    page->decompressOption->click();
    EXPECT_TRUE(page->swapOption->isEnabled());
}

// Runs one page through a whole session, and the steps build on each other: the loaded list
// supplies the rows to copy, and the copied text file is then the one that Upload refuses.
TEST_F(RecorderPageTest, ListSelectionDownloadAndUploadWithButtonsDisabledMeanwhile)
{
    // Load List.
    states_.reset();
    enabledWhileRunning(page->fileListLoader());
    auto listStates = states_;
    page->loadListButton->click();
    // Table rows and simulator files share the same index from 0, with no heading row in between,
    // so row 1 is compared with listRow(1).
    ASSERT_EQ(page->deviceFiles->rowCount(), sim.feature<SimRecorder>().snapshot().fileCount);
    EXPECT_EQ(page->deviceFiles->item(1, 0)->text(), QString::fromLatin1(sim.feature<SimRecorder>().listRow(1)));
    ASSERT_FALSE(listStates->isEmpty());
    EXPECT_FALSE(listStates->contains(true));
    EXPECT_TRUE(page->loadListButton->isEnabled());

    // Row selection sets the caption only.
    int picture = -1, text = -1;
    for (int r = 0; r < page->deviceFiles->rowCount(); ++r) {
        const FileListRow row(page->deviceFiles->item(r, 0)->text());
        if (row.isPicture())
            picture = r;
        if (row.isText())
            text = r;
    }
    ASSERT_GE(picture, 0);
    ASSERT_GE(text, 0);
    page->deviceFiles->setCurrentCell(picture, 0);
    EXPECT_EQ(page->decompressOption->text(), QStringLiteral("Decompress to BMP"));
    // The text row is selected last on purpose, because it is the row that Copy File loads below.
    page->deviceFiles->setCurrentCell(text, 0);
    EXPECT_EQ(page->decompressOption->text(), QStringLiteral("Save to TXT"));
    EXPECT_TRUE(page->decompressOption->isChecked());

    // Copy File: the text record into the folder, which the file list then shows.
    enabledWhileRunning(page->fileDownload());
    auto downloadStates = states_;
    // Starts true and is combined with "and", so a single report that finds the box disabled makes
    // it false for good. Had no report come, it would still be true and the check below would
    // fail.
    bool decoEnabledMeanwhile = true;
    QObject::connect(&page->fileDownload(), &DeviceOperation::progressChanged, page.get(),
                     [&] { decoEnabledMeanwhile = decoEnabledMeanwhile && page->decompressOption->isEnabled(); });
    page->copyFileButton->click();
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("File loaded successfully!"));
    ASSERT_FALSE(downloadStates->isEmpty());
    EXPECT_FALSE(downloadStates->contains(true));
    EXPECT_FALSE(decoEnabledMeanwhile);
    EXPECT_TRUE(page->decompressOption->isEnabled());
    // File names count rows from 1: the text record in row 4 of the demo list becomes
    // File5_0Hz.TXT.
    const QString name = QStringLiteral("File%1_0Hz.TXT").arg(text + 1);
    ASSERT_EQ(page->folderFiles->findItems(name, Qt::MatchExactly).size(), 1);

    // The picture into the display copy, no file.
    QSignalSpy pictureChanged(&copy, &DisplayCopy::pictureChanged);
    page->deviceFiles->setCurrentCell(picture, 0);
    page->copyFileButton->click();
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("File transfered to Display Copy!"));
    // The demo picture has 100 blocks and 100 change signals are expected, so the display copy is
    // filled step by step and not once at the end.
    EXPECT_EQ(pictureChanged.count(), 100);
    // The one entry is still the text file from the step before; the picture has added none.
    EXPECT_EQ(page->folderFiles->count(), 1);

    // Upload File: the selected file of the list, refused for its extension; then a ".HEX".
    page->folderFiles->setCurrentRow(0);
    page->uploadButton->click();
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("No connection or file available!"));
    writeFile(QDir(dir.path()).filePath(QStringLiteral("up.HEX")), QByteArray(1500, 'u'));
    // The file was written behind the page's back, so the list has to be read again before it can
    // be selected. If it were missing, value(0) would give a null pointer and the upload would be
    // refused.
    page->refreshFolder();
    page->folderFiles->setCurrentItem(
        page->folderFiles->findItems(QStringLiteral("up.HEX"), Qt::MatchExactly).value(0));
    enabledWhileRunning(page->fileUpload());
    auto uploadStates = states_;
    QSignalSpy busy(page.get(), &RecorderPage::busyChanged);
    page->uploadButton->click();
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("File transfer finished successfully!"));
    ASSERT_FALSE(uploadStates->isEmpty());
    EXPECT_FALSE(uploadStates->contains(true));
    // The upload and the reload of the device list after it count as one busy period. Two signals
    // are expected, the first of them true; a second pair would mean that the page was released
    // and locked again in between.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_TRUE(page->uploadButton->isEnabled());
}

// The folder is chosen by a double click and kept while the program runs; the program keeps no
// settings, so the next run starts in the working folder again and no settings file was written.
TEST_F(RecorderPageTest, FolderIsChosenByDoubleClickAndNotKeptBetweenRuns)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    page->refreshFolder();
    const QList<QListWidgetItem*> sub = page->subfolderList->findItems(QStringLiteral("sub"), Qt::MatchExactly);
    ASSERT_EQ(sub.size(), 1);
    page->subfolderList->setCurrentItem(sub.first());
    // Called directly with the current item set, in place of a simulated double click.
    page->openSubfolder();
    EXPECT_EQ(page->folder(), QDir(dir.filePath(QStringLiteral("sub"))).absolutePath());
    // The first page is gone before the start folder is cleared, so the page made below stands for
    // the next run of the program and can take nothing from the old one.
    page.reset();

    RecorderPage::setStartFolder({});
    RecorderPage again(*link, copy);
    EXPECT_EQ(again.folder(), QDir::currentPath());
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        // The object is made only to learn where a settings file would be. QSettings writes
        // nothing as long as no value is set, so the check itself cannot create the file it looks
        // for.
        const QSettings settings(format, QSettings::UserScope, QStringLiteral("qvnlink"), QStringLiteral("qvnlink"));
        EXPECT_FALSE(QFileInfo::exists(settings.fileName())) << settings.fileName().toStdString();
    }
}

TEST_F(RecorderPageTest, FormatChoiceIsUsedByCopyFileAndNotKeptBetweenRuns)
{
    // WAV as the device's program writes it until another is chosen.
    EXPECT_EQ(page->formatChoice->currentData().toString(), QStringLiteral("wav"));
    EXPECT_TRUE(page->formatChoice->isEnabled());
    // Convert's choice too, so it stays open without "Decompress".
    page->decompressOption->click();
    EXPECT_TRUE(page->formatChoice->isEnabled());
    page->decompressOption->click();

    // findData gives -1 for an entry that is not there, so this asks only whether the 16-bit
    // choice is offered.
    EXPECT_GE(page->formatChoice->findData(QStringLiteral("sigmf16")), 0);
    page->formatChoice->setCurrentIndex(page->formatChoice->findData(QStringLiteral("sigmf")));

    page->loadListButton->click();
    int recording = -1;
    // The loop stops at the first row that matches, since `recording` is then no longer negative.
    for (int r = 0; r < page->deviceFiles->rowCount() && recording < 0; ++r) {
        const QTableWidgetItem* item = page->deviceFiles->item(r, 0);
        if (item && item->text().contains(QStringLiteral(" B1 ")))
            recording = r;
    }
    ASSERT_GE(recording, 0);
    page->deviceFiles->setCurrentCell(recording, 0);
    // Starts false and is combined with "or", so one report with the choice enabled is enough to
    // fail. This is stricter than the "and" used for the Decompress box in the test above.
    bool choiceEnabledMeanwhile = false;
    QObject::connect(&page->fileDownload(), &DeviceOperation::progressChanged, page.get(),
                     [&] { choiceEnabledMeanwhile = choiceEnabledMeanwhile || page->formatChoice->isEnabled(); });
    page->copyFileButton->click();
    EXPECT_EQ(prompts.shown.last().text, QStringLiteral("File loaded successfully!"));
    EXPECT_FALSE(choiceEnabledMeanwhile);
    const QString base = QStringLiteral("File%1_81920Spls_14074000Hz").arg(recording + 1);
    // The whole folder is compared, not just the two names looked up, so a WAV written as well or
    // a leftover file would fail here.
    EXPECT_EQ(folderEntries(dir.path()), QStringList({base + QStringLiteral(".sigmf-data"), base + QStringLiteral(".sigmf-meta")}));
    EXPECT_EQ(page->folderFiles->count(), 2);

    // The program keeps no settings of its own between runs: a new window offers WAV again.
    RecorderPage again(*link, copy);
    EXPECT_EQ(again.formatChoice->currentData().toString(), QStringLiteral("wav"));
}

TEST_F(RecorderPageTest, RowsSayTheirKindInWordsAndSelectionNotesIt)
{
    page->loadListButton->click();
    ASSERT_GT(page->deviceFiles->rowCount(), 1);
    // Connected after the list was loaded, so the notes of the loading are not recorded and what
    // arrives below comes from the selection.
    QSignalSpy noted(page.get(), &RecorderPage::noted);
    for (int r = 0; r < page->deviceFiles->rowCount(); ++r) {
        const QTableWidgetItem* item = page->deviceFiles->item(r, 0);
        EXPECT_EQ(item->toolTip(), describeListRow(item->text())) << r;
        EXPECT_FALSE(item->toolTip().isEmpty()) << r;
    }
    // The first demo row is the 40 960 samples/s recording at 7.074 MHz; its size in kB follows.
    const QString first = page->deviceFiles->item(0, 0)->toolTip();
    EXPECT_TRUE(first.startsWith(QStringLiteral("recording, 40 960 samples/s, 24-bit I/Q, 7.074 MHz, "))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral(" kB"))) << first.toStdString();
    // The row with index 1 is announced as "Row 2", counted from 1 like the numbers in the file
    // names.
    page->deviceFiles->setCurrentCell(1, 0);
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.last().at(0).toString(),
              QStringLiteral("Row 2: ") + page->deviceFiles->item(1, 0)->toolTip());
}

TEST_F(RecorderPageTest, TheDeviceListIsReloadedAfterAnUploadWithoutAnotherBox)
{
    page->loadListButton->click();
    // Taken after the first load, so the one request more that is expected below is the reload
    // that follows the upload.
    const int listRequests = sim.feature<SimRecorder>().snapshot().listRequests;
    writeFile(QDir(dir.path()).filePath(QStringLiteral("up.HEX")), QByteArray(1500, 'u'));
    page->refreshFolder();
    page->folderFiles->setCurrentItem(page->folderFiles->findItems(QStringLiteral("up.HEX"), Qt::MatchExactly).value(0));
    QSignalSpy cleared(&page->fileListLoader(), &FileListLoader::rowsCleared);
    prompts.clear();
    page->uploadButton->click();
    // The complete list of boxes is compared: the upload reports its success, and the reload after
    // it must add no box of its own.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("File transfer finished successfully!")});
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().listRequests, listRequests + 1);
    EXPECT_EQ(page->deviceFiles->rowCount(), sim.feature<SimRecorder>().snapshot().fileCount);
    EXPECT_EQ(page->fileListLoader().result().outcome, DeviceOperation::Outcome::Done);

    // A refused upload leaves the list as it is.
    page->folderFiles->setCurrentItem(nullptr);
    page->uploadButton->click();
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(RecorderPageTest, TheSelectedRecordingIsPreviewedInTheBackground)
{
    // The bytes are those of the simulator's first file, under the name a download would give it,
    // since the facts checked below include the rate and the frequency.
    const QString hex = writeFile(QDir(dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")),
                                  sim.feature<SimRecorder>().fileData(0));
    writeFile(QDir(dir.path()).filePath(QStringLiteral("notes.txt")), "not a recording");
    // This name carries no sample rate. The file gets as far as the preview and fails there, while
    // notes.txt is turned away by the page at once.
    writeFile(QDir(dir.path()).filePath(QStringLiteral("norate.HEX")), QByteArray(8192, '\x11'));
    page->refreshFolder();
    const auto select = [&](const char* name) {
        page->folderFiles->setCurrentItem(
            page->folderFiles->findItems(QString::fromLatin1(name), Qt::MatchExactly).value(0));
    };

    QSignalSpy ready(&page->preview(), &RecordingPreview::ready);
    select("File1_40960Spls_7074000Hz.HEX");
    // The file is read on a thread of its own: the selection returns before the picture is there.
    EXPECT_TRUE(page->preview().computing());
    EXPECT_EQ(ready.count(), 0);
    // The time limit is generous because a whole recording is decoded; the wait ends as soon as
    // the signal has come.
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }, 60000));
    EXPECT_EQ(ready.at(0).at(0).toString(), hex);
    EXPECT_FALSE(page->previewPicture->pixmap().isNull());
    EXPECT_LE(page->previewPicture->pixmap().width(), page->previewPicture->width());
    EXPECT_LE(page->previewPicture->pixmap().height(), page->previewPicture->height());
    const QString facts = page->previewFacts->text();
    EXPECT_TRUE(facts.startsWith(QStringLiteral("40 960 samples/s, 24-bit I/Q, "))) << facts.toStdString();
    // The demo's first recording lasts 5.9 s (shorter ones are said in milliseconds, PreviewFacts).
    EXPECT_TRUE(facts.contains(QStringLiteral(" 5.9 s, 7.074 MHz, "))) << facts.toStdString();
    EXPECT_FALSE(facts.contains(QStringLiteral("about"))) << facts.toStdString();

    select("notes.txt");
    // No wait is needed here: a file that is not a recording clears the old picture within the
    // selection itself.
    EXPECT_TRUE(page->previewPicture->pixmap().isNull());
    EXPECT_EQ(page->previewFacts->text(), QStringLiteral("No preview: not a recording."));
    QSignalSpy failed(&page->preview(), &RecordingPreview::failed);
    select("norate.HEX");
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_TRUE(page->previewFacts->text().startsWith(QStringLiteral("No preview: "))) << page->previewFacts->text().toStdString();
    EXPECT_TRUE(page->previewPicture->pixmap().isNull());
    // Still the one signal of the first file, so neither of the other two selections has produced
    // a picture.
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(RecorderPageTest, ADownloadSelectsAndPreviewsTheNewFile)
{
    page->loadListButton->click();
    page->deviceFiles->setCurrentCell(0, 0);
    // The spy has to be in place before the copy, because the download itself selects the new file
    // and so starts its preview.
    QSignalSpy ready(&page->preview(), &RecordingPreview::ready);
    page->copyFileButton->click();
    ASSERT_EQ(prompts.shown.last().text, QStringLiteral("File loaded successfully!"));
    ASSERT_NE(page->folderFiles->currentItem(), nullptr);
    EXPECT_EQ(QDir(dir.path()).filePath(page->folderFiles->currentItem()->text()), page->fileDownload().writtenPath());
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }, 60000));
    EXPECT_EQ(ready.at(0).at(0).toString(), page->fileDownload().writtenPath());
    EXPECT_TRUE(page->previewFacts->text().startsWith(QStringLiteral("40 960 samples/s, 24-bit I/Q, ")))
        << page->previewFacts->text().toStdString();
}

// Rows picked with Ctrl as a user picks them.
void selectRows(QTableWidget* grid, const QList<int>& rows)
{
    // setCurrentCell drops the old selection and selects the first row; the loop then adds rows
    // without clearing. The current cell stays on the first row. `rows` must not be empty, as
    // first() is read without a check.
    grid->setCurrentCell(rows.first(), 0);
    for (const int row : rows)
        grid->selectionModel()->select(grid->model()->index(row, 0), QItemSelectionModel::Select);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(RecorderPageTest, SeveralSelectedRowsAreCopiedInOneGoAfterOneQuestionPerExistingFile)
{
    page->loadListButton->click();
    prompts.clear();
    // The first recording, the text record and the raw data; the text's file is already there.
    const QString kept = writeFile(QDir(dir.path()).filePath(QStringLiteral("File5_0Hz.TXT")), "mine");
    page->refreshFolder();
    prompts.answers = {ScriptedPrompts::Answer::No};
    QList<DeviceOperation::Progress> progress;
    QObject::connect(&page->downloadBatch(), &DeviceOperation::progressChanged, page.get(),
                     [&](const DeviceOperation::Progress& p) { progress.append(p); });
    QList<bool> controlsMeanwhile;
    // The batch runs its files through the page's single-file download, so the reports of that
    // object show the state of the buttons during each file.
    QObject::connect(&page->fileDownload(), &DeviceOperation::progressChanged, page.get(), [&] {
        controlsMeanwhile.append(page->copyFileButton->isEnabled() || page->downloadAllButton->isEnabled());
    });
    QSignalSpy noted(page.get(), &RecorderPage::noted);
    selectRows(page->deviceFiles, {0, 4, 6});
    page->copyFileButton->click();

    // One question, put before anything was sent, and no box for the files written.
    EXPECT_EQ(prompts.texts(), QStringList{FileDownload::overwriteQuestionFor(QDir::toNativeSeparators(kept))});
    EXPECT_EQ(fileBytes(kept), QByteArray("mine"));
    // Three rows are selected, but the one answered with No is not requested from the device at
    // all.
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands, 2);
    EXPECT_EQ(page->downloadBatch().result().outcome, DeviceOperation::Outcome::Done);
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.last().at(0).toString(), QStringLiteral("2 of 3 files written. 1 file already there was kept."));
    ASSERT_FALSE(controlsMeanwhile.isEmpty());
    EXPECT_FALSE(controlsMeanwhile.contains(true));
    EXPECT_TRUE(page->copyFileButton->isEnabled());

    // One bar for the whole, never going back, up to the whole total.
    ASSERT_FALSE(progress.isEmpty());
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress.at(i).percent, progress.at(i - 1).percent) << i;
    // `done` counts the files dealt with and not those written: the kept file is included, so it
    // reaches 3 of 3 although the note says that 2 were written.
    EXPECT_EQ(progress.last().done, 3);
    EXPECT_EQ(progress.last().total, 3);
    EXPECT_EQ(progress.last().percent, 100);
    EXPECT_EQ(page->transferProgress->value(), 100);

    // Each file as a single download of its row writes it.
    const QString wav = QStringLiteral("File1_40960Spls_7074000Hz.WAV");
    const QStringList written = folderEntries(dir.path());
    ASSERT_EQ(written.size(), 3) << written.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(written.contains(wav));
    QTemporaryDir single;
    // A second, empty folder lets the same rows be downloaded one by one without an overwrite
    // question, and leaves the files of the batch in place for the comparison.
    page->setFolder(single.path());
    for (const int row : {0, 6}) {
        page->deviceFiles->setCurrentCell(row, 0);
        page->copyFileButton->click();
        const QString name = QFileInfo(page->fileDownload().writtenPath()).fileName();
        ASSERT_TRUE(written.contains(name)) << name.toStdString();
        EXPECT_EQ(fileBytes(QDir(dir.path()).filePath(name)), fileBytes(page->fileDownload().writtenPath())) << row;
    }
}

TEST_F(RecorderPageTest, ADeviceThatDropsEndsDownloadAllWithItsTextAndNoPartialFile)
{
    // A text record, a screen picture of 100 blocks and raw data; the device goes after 2 blocks
    // of a file, so the picture is cut off.
    const std::vector<SimRecorder::File> demo = SimRecorder::demoFiles();
    std::vector<SimRecorder::File> files;
    for (const SimRecorder::File& file : demo) {
        // Filtering keeps the order of the demo files. The asserts below make sure that the
        // picture is the second of the three, as the expected text says "File 2".
        if (file.kindCode == "T " || file.kindCode == "S " || file.kindCode == "D ")
            files.push_back(file);
    }
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(files.at(1).kindCode, QByteArray("S "));
    // The files must be replaced before Load List, since the page works on the rows it has loaded.
    sim.feature<SimRecorder>().setFiles(files);
    page->loadListButton->click();
    ASSERT_EQ(page->deviceFiles->rowCount(), 3);
    sim.feature<SimRecorder>().setCloseAfterBlocks(2);
    prompts.clear();
    QSignalSpy noted(page.get(), &RecorderPage::noted);

    page->downloadAllButton->click();

    EXPECT_EQ(page->downloadBatch().result().outcome, DeviceOperation::Outcome::Failed);
    // The commands are for the text and for the picture that broke off. The third file is never
    // requested, because the batch ends with the first failure.
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands, 2);
    ASSERT_EQ(prompts.shown.size(), 1) << prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompts.shown.at(0).icon, Prompts::Icon::Error);
    // One box carries both the reason and the balance, so the failing file brings up no box of its
    // own beside that of the batch.
    EXPECT_EQ(prompts.shown.at(0).text,
              QStringLiteral("File 2: %1\n1 of 3 files written.").arg(FileDownload::NoResponseText));
    // The text stays; of the picture nothing, not even a temporary file.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("File1_0Hz.TXT")});
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.last().at(0).toString(), QStringLiteral("1 of 3 files written."));
    EXPECT_TRUE(page->downloadAllButton->isEnabled());
}

// Convert writes beside the selected recording what `qvnlink-cli convert --dir` writes, byte for
// byte, and says the command's line of facts in the status line.
TEST_F(RecorderPageTest, ConvertWritesWhatTheCommandWrites)
{
    const QString hex = writeFile(QDir(dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")),
                                  hexRecording(6));
    // The names differ from case to case, the 16-bit WAV having "_16" in its name. All cases can
    // therefore write into the same folder without an overwrite question, which the last check of
    // the test relies on.
    const struct {
        RecordingOutput::Format format;
        bool swap;
        QStringList files;
    } cases[] = {
        {RecordingOutput::Format::Wav16, false, {QStringLiteral("File1_40960Spls_7074000Hz_16.WAV")}},
        {RecordingOutput::Format::Sigmf16, false,
         {QStringLiteral("File1_40960Spls_7074000Hz.sigmf-data"), QStringLiteral("File1_40960Spls_7074000Hz.sigmf-meta")}},
        {RecordingOutput::Format::Wav, true, {QStringLiteral("File1_40960Spls_7074000Hz.WAV")}},
    };
    QSignalSpy noted(page.get(), &RecorderPage::noted);
    for (const auto& c : cases) {
        SCOPED_TRACE(RecordingOutput::formatName(c.format).toStdString() + (c.swap ? " swapped" : ""));
        page->refreshFolder();
        // The recording has to be selected anew in each round, because the conversion before it
        // left its own output selected.
        page->folderFiles->setCurrentItem(page->folderFiles->findItems(QFileInfo(hex).fileName(), Qt::MatchExactly).value(0));
        page->setFormat(c.format);
        page->swapOption->setChecked(c.swap);
        page->convertButton->click();
        // click() returns while the conversion is still running, and the button stays disabled
        // until it ends, so a second conversion cannot be started meanwhile.
        EXPECT_FALSE(page->convertButton->isEnabled());
        ASSERT_TRUE(waitFor([&] { return !page->converting(); }, 20000));
        EXPECT_TRUE(page->convertButton->isEnabled());
        EXPECT_EQ(page->transferProgress->value(), 100);

        // The command gets a fresh folder in each round, so it never meets files of an earlier
        // case.
        QTemporaryDir cliDir;
        QStringList args{QStringLiteral("convert"), hex, QStringLiteral("--dir"), cliDir.path(), QStringLiteral("--format"),
                         RecordingOutput::formatName(c.format)};
        if (c.swap)
            args.append(QStringLiteral("--swap"));
        const CliRun cli = runCli(args);
        ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        for (const QString& name : c.files) {
            const QByteArray written = contentOf(QDir(dir.path()).filePath(name));
            // Two files that are both missing or empty could compare as equal; the size check
            // rules that out.
            EXPECT_GT(written.size(), 500) << name.toStdString();
            EXPECT_EQ(written, contentOf(QDir(cliDir.path()).filePath(name))) << name.toStdString();
        }
        QString line = noted.last().at(0).toString();
        // The two lines differ only in the folder they name, so the page's folder is replaced by
        // the command's. The line feed ends the command's output and is not part of the status
        // line.
        EXPECT_EQ(line.replace(dir.path(), cliDir.path()) + QLatin1Char('\n'), cli.out);
        // The file just written is the one selected.
        ASSERT_NE(page->folderFiles->currentItem(), nullptr);
        // SigMF gives two files, and the one selected afterwards is the last of the list, the
        // .sigmf-meta file.
        EXPECT_EQ(page->folderFiles->currentItem()->text(), c.files.last());
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
}

// An existing file is replaced only after Yes; after No it stays as it was and nothing else is left.
TEST_F(RecorderPageTest, ConvertAsksBeforeAnExistingFileIsReplaced)
{
    const QString hex = writeFile(QDir(dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")),
                                  hexRecording(4));
    const QString wav = writeFile(QDir(dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.WAV")), "earlier");
    // No has to come before Yes: it leaves the old content in place, so the second round starts
    // with an existing file that still reads "earlier".
    const struct {
        Prompts::Answer answer;
        bool replaced;
    } cases[] = {{Prompts::Answer::No, false}, {Prompts::Answer::Yes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced);
        prompts.clear();
        prompts.answers = {c.answer};
        page->refreshFolder();
        page->folderFiles->setCurrentItem(page->folderFiles->findItems(QFileInfo(hex).fileName(), Qt::MatchExactly).value(0));
        page->setFormat(RecordingOutput::Format::Wav);
        page->convertButton->click();
        ASSERT_TRUE(waitFor([&] { return !page->converting(); }, 20000));
        ASSERT_EQ(prompts.shown.size(), 1) << prompts.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(prompts.shown.at(0).text, FileDownload::overwriteQuestionFor(QDir::toNativeSeparators(wav)));
        EXPECT_EQ(prompts.shown.at(0).buttons, Prompts::Buttons::YesNo);
        // After No the content is still "earlier" and both sides are true; after Yes it has
        // changed and both are false.
        EXPECT_EQ(contentOf(wav) == "earlier", !c.replaced);
        // Hidden files are listed too, so a temporary file left by either answer would show up.
        // The expected order is by name, with .HEX before .WAV.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QFileInfo(hex).fileName(), QFileInfo(wav).fileName()}));
    }
}

// A damaged recording is written all the same; a box says how many blocks and where the first is.
TEST_F(RecorderPageTest, ConvertReportsTheDamageOfItsInput)
{
    // Index 5 is the sixth block. It starts at 5 * 4096 = 20480, which gives the "block 6 (byte
    // 20480" expected in the box.
    const QString hex = writeFile(QDir(dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX")),
                                  hexRecording(8, 5));
    page->refreshFolder();
    page->folderFiles->setCurrentItem(page->folderFiles->findItems(QFileInfo(hex).fileName(), Qt::MatchExactly).value(0));
    // The format is not set here, so the page's default applies and the output is a .WAV file.
    page->convertButton->click();
    ASSERT_TRUE(waitFor([&] { return !page->converting(); }, 20000));
    const QString wav = QDir(dir.path()).filePath(QStringLiteral("File1_40960Spls_7074000Hz.WAV"));
    EXPECT_TRUE(QFileInfo(wav).size() > 44);
    // Exactly one box, and a warning, not an error: the file is there, but one of its 8 blocks
    // could not be decoded.
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.at(0).icon, Prompts::Icon::Warning);
    const QString text = prompts.shown.at(0).text;
    EXPECT_TRUE(text.contains(QStringLiteral("1 of 8 blocks do not decode as recorded data"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("the first is block 6 (byte 20480 of"))) << text.toStdString();
}

}   // namespace
