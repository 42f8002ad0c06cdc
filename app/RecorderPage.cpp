/*
 * Copies recordings from the device's file list into a folder on the PC, uploads and converts
 * files, and previews the one selected. The constructor wires the device operations to one set of
 * controls and one progress bar. Button handlers start device work with run(), whereas a
 * conversion has a thread of its own and comes back through finishConversion(). A newly written
 * file is selected in the folder's list, which starts its preview. updateOperationControls()
 * derives from the busy states and convertThread_ what may start next, so both have to be current
 * when it is called.
 */
#include "app/RecorderPage.h"

#include "app/Anchors.h"
#include "app/CellDescriptions.h"
#include "app/PageIndex.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "link/Prompts.h"
#include "recorder/FileListRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>

#include <algorithm>

namespace {
// A static inside a function is built at its first use, so the folder can be set early without
// depending on the order in which static objects are built.
QString& startFolder()
{
    static QString folder;
    return folder;
}

// The entry for the parent folder. openSubfolder() recognises it by this text, so the list and the
// comparison have to use the same constant.
const QString Up = QStringLiteral("..");
// Over a row such as "   2 B1  25600   7,000,000": number, kind code, size, frequency.
const QString ListHeading = QStringLiteral(" No. Kind Size    Frequency");
constexpr int GridWidth = 210;
constexpr int RowHeight = 20;

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}
}   // namespace

// Has to be called before a page is built: the constructor reads the folder once, at its end, and
// a later call does not move an existing page.
void RecorderPage::setStartFolder(const QString& path)
{
    startFolder() = path;
}

RecorderPage::RecorderPage(DeviceLink& link, DisplayCopy& copy, QWidget* parent)
    : QWidget(parent), link_(link), loader_(link), download_(link, copy), upload_(link), batch_(link, download_)
{
    setObjectName(QStringLiteral("RecorderPage"));

    deviceFiles = new QTableWidget(1, 1, this);
    deviceFiles->setObjectName(QStringLiteral("SG_Files"));
    // One heading over the one column, its words over the fields of the device's rows.
    deviceFiles->setHorizontalHeaderLabels({ListHeading});
    deviceFiles->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    deviceFiles->horizontalHeaderItem(0)->setToolTip(
        QStringLiteral("Number of the file on the device, kind code, size in kB, frequency in Hz"));
    deviceFiles->verticalHeader()->hide();
    deviceFiles->setColumnWidth(0, GridWidth);
    deviceFiles->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    deviceFiles->verticalHeader()->setDefaultSectionSize(RowHeight);
    deviceFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    deviceFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Shift and Ctrl pick several rows to copy in one go.
    deviceFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    deviceFiles->setShowGrid(false);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(11);
    deviceFiles->setFont(font);
    // The scroll bar is always shown, so its width is added to the column's. With one of 16 pixels
    // the table is 230 wide and ends at 238, short of the buttons at 250.
    deviceFiles->setGeometry(8, 8, GridWidth + deviceFiles->verticalScrollBar()->sizeHint().width() + 4, 470);
    deviceFiles->setCurrentCell(0, 0);
    // Connected after the first cell was made current, so building the page notes nothing. The
    // signal gives the row first, selectCell() takes the column first.
    connect(deviceFiles, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { selectCell(column, row); });

    const int x = 250;
    loadListButton = button(this, "B_List", QStringLiteral("Load List"), QRect(x, 8, 160, 28));
    copyFileButton = button(this, "B_Files", QStringLiteral("Copy File"), QRect(x, 44, 160, 28));
    uploadButton = button(this, "B_Upload", QStringLiteral("Upload File"), QRect(x, 80, 160, 28));
    convertButton = button(this, "convertButton", QStringLiteral("Convert"), QRect(x, 276, 160, 28));
    convertButton->setToolTip(QStringLiteral("Convert the file selected in the folder (.HEX, WAV, RF64 or SigMF) into "
                                             "the chosen format, beside it"));
    decompressOption = new QCheckBox(FileListRow::WavCaption, this);
    decompressOption->setObjectName(QStringLiteral("CB_Deco"));
    decompressOption->setGeometry(x, 124, 150, 22);
    decompressOption->setChecked(true);
    formatChoice = new QComboBox(this);
    formatChoice->setObjectName(QStringLiteral("formatChoice"));
    formatChoice->setGeometry(x + 152, 123, 84, 24);
    // The caption is for the user; the format's name travels as item data, and format() and
    // setFormat() go by that. Captions can change without touching either, but an entry without
    // data would be read as WAV.
    formatChoice->addItem(QStringLiteral("WAV"), RecordingOutput::formatName(RecordingOutput::Format::Wav));
    formatChoice->addItem(QStringLiteral("WAV 16"), RecordingOutput::formatName(RecordingOutput::Format::Wav16));
    formatChoice->addItem(QStringLiteral("SigMF"), RecordingOutput::formatName(RecordingOutput::Format::Sigmf));
    formatChoice->addItem(QStringLiteral("SigMF 16"), RecordingOutput::formatName(RecordingOutput::Format::Sigmf16));
    formatChoice->setToolTip(QStringLiteral("What a recording becomes: WAV as the device writes it (SDR#, HDSDR, SDR "
                                            "Console, SDRuno), 16-bit WAV (SDR++, SDRangel), SigMF (IQEngine, "
                                            "SigDigger, GNU Radio) or 16-bit SigMF (Inspectrum)"));
    // Kept while the window runs; each start offers the device's own WAV again.
    formatChoice->setCurrentIndex(0);
    swapOption = new QCheckBox(QStringLiteral("Swap L/R (Invert Spectrum)"), this);
    swapOption->setObjectName(QStringLiteral("CB_Swap"));
    swapOption->setGeometry(x, 150, 220, 22);
    swapOption->setChecked(false);
    compressionRateLabel = new QLabel(QStringLiteral("Compression Rate:"), this);
    compressionRateLabel->setObjectName(QStringLiteral("L_Deco"));
    compressionRateLabel->setGeometry(x, 184, 220, 20);
    transferProgress = new QProgressBar(this);
    transferProgress->setObjectName(QStringLiteral("PB_Files"));
    transferProgress->setRange(0, 100);
    transferProgress->setValue(0);
    transferProgress->setGeometry(x, 210, 220, 20);
    downloadAllButton = button(this, "B_FilesAll", QStringLiteral("Download all"), QRect(x, 240, 160, 28));
    downloadAllButton->setToolTip(QStringLiteral("Copies every file of the list into the folder, as Copy File "
                                                 "copies one; several rows selected with Shift or Ctrl are "
                                                 "copied by Copy File alike"));

    const int fx = 500;
    folderLabel = new QLabel(this);
    folderLabel->setObjectName(QStringLiteral("L_RFolder"));
    folderLabel->setGeometry(fx, 8, 465, 20);
    subfolderList = new QListWidget(this);
    subfolderList->setObjectName(QStringLiteral("DLB_RFile"));
    subfolderList->setGeometry(fx, 32, 465, 88);
    folderFiles = new QListWidget(this);
    folderFiles->setObjectName(QStringLiteral("FLB_Files"));
    folderFiles->setGeometry(fx, 128, 465, 140);
    buildPreview(fx);

    // The device's list grows downwards; the folder's lists and the preview take the rest of the
    // room, the preview the larger share. The buttons keep their column.
    auto* anchors = new Anchors(this, DesignedPageSize);
    // The second figures of the shares below add up the heights above them: 0, then 0.2, then 0.2
    // + 0.3 = 0.5, then 1 for the facts line. Whoever changes one height has to change the figures
    // under it, or the parts drift over each other as the window grows.
    anchors->tie(deviceFiles, Anchors::Left | Anchors::Top | Anchors::Bottom);
    anchors->tie(folderLabel, Anchors::Left | Anchors::Top | Anchors::Right);
    anchors->tie(subfolderList, Anchors::Share{0, 0, 1, 0.2});
    anchors->tie(folderFiles, Anchors::Share{0, 0.2, 1, 0.3});
    anchors->tie(previewPicture, Anchors::Share{0, 0.5, 1, 0.5});
    anchors->tie(previewFacts, Anchors::Share{0, 1, 1, 0});
    // A new size of the picture is a new picture: it is drawn again for the room it has.
    previewPicture->installEventFilter(this);

    connect(loadListButton, &QPushButton::clicked, this, &RecorderPage::loadList);
    connect(copyFileButton, &QPushButton::clicked, this, &RecorderPage::copyFile);
    connect(downloadAllButton, &QPushButton::clicked, this, &RecorderPage::downloadAll);
    connect(uploadButton, &QPushButton::clicked, this, &RecorderPage::uploadFile);
    connect(convertButton, &QPushButton::clicked, this, &RecorderPage::convertSelectedFile);
    // Connected after the initial choice, so only later changes are announced, those made by
    // setFormat() included.
    connect(formatChoice, &QComboBox::currentIndexChanged, this, [this] { emit formatChosen(format()); });
    // clicked comes from the user's action, not from setChecked(): code that changes the box has
    // to call updateSwapOption() itself.
    connect(decompressOption, &QCheckBox::clicked, this, &RecorderPage::updateSwapOption);
    connect(subfolderList, &QListWidget::itemDoubleClicked, this, &RecorderPage::openSubfolder);
    connect(folderFiles, &QListWidget::currentItemChanged, this, &RecorderPage::previewSelectedFile);
    connect(folderFiles, &QListWidget::itemDoubleClicked, this, [this](const QListWidgetItem* item) {
        const QString path = QDir(folder_).filePath(item->text());
        if (RecordingPreview::mayBeRecording(path))
            emit openRecordingRequested(path);
    });

    connect(&loader_, &FileListLoader::rowsCleared, this, &RecorderPage::clearRows);
    connect(&loader_, &FileListLoader::rowAdded, this, &RecorderPage::setRow);
    // The casts give the list one element type, the common base, so that one loop can connect the
    // four operations alike.
    for (DeviceOperation* operation : {static_cast<DeviceOperation*>(&loader_), static_cast<DeviceOperation*>(&download_),
                                       static_cast<DeviceOperation*>(&upload_), static_cast<DeviceOperation*>(&batch_)}) {
        connect(operation, &DeviceOperation::busyChanged, this, &RecorderPage::updateOperationControls);
        connect(operation, &DeviceOperation::progressChanged, this, [this, operation](const DeviceOperation::Progress& p) {
            // While a batch runs its bar is the whole batch's, not the running file's.
            if (operation == &batch_ || !batch_.busy())
                showProgress(p);
        });
    }
    // Of the operations, only the upload passes its busy state on to listeners outside the page.
    connect(&upload_, &DeviceOperation::busyChanged, this, &RecorderPage::busyChanged);
    // The page notes how many files a batch wrote, however it ended: a box is left to failures.
    batch_.setSuccessBoxShown(false);
    connect(&batch_, &DownloadBatch::fileStarted, this, [this](int position, int count, const QString& rowText) {
        emit noted(QStringLiteral("Copying file %1 of %2: %3").arg(position).arg(count).arg(rowText.trimmed()));
    });
    connect(&download_, &FileDownload::compressionRateChanged, compressionRateLabel, &QLabel::setText);
    // A download that changes the folder has the lists read again, so the new file is there when
    // copyFile() looks for it.
    connect(&download_, &FileDownload::folderChanged, this, &RecorderPage::refreshFolder);

    // While the window is being dragged larger the picture is drawn once, when it rests.
    redrawPreview_.setSingleShot(true);
    redrawPreview_.setInterval(150);
    connect(&redrawPreview_, &QTimer::timeout, this, [this] {
        // previewSelectedFile() returns early when path and time are those it remembers. Both are
        // therefore forgotten first; otherwise the same file would not be drawn for the new size.
        const QString path = std::exchange(previewPath_, QString());
        previewStamp_ = QDateTime();
        if (!path.isEmpty())
            previewSelectedFile();
    });

    // Comes last because it fills the lists and starts a preview, for which the widgets and
    // connections above have to exist.
    setFolder(startFolder().isEmpty() ? QDir::currentPath() : startFolder());
}

RecorderPage::~RecorderPage()
{
    // A conversion may still be running, and its worker uses this page. It is told to stop, its
    // finished signal is cut off so that finishConversion() cannot be called on a page being
    // destroyed, and the wait makes sure the thread has ended before it is deleted.
    if (convertThread_) {
        stopConversion_->store(true);
        disconnect(convertThread_, nullptr, this, nullptr);
        convertThread_->wait();
        delete convertThread_;
    }
}

void RecorderPage::buildPreview(int x)
{
    previewPicture = new QLabel(this);
    previewPicture->setObjectName(QStringLiteral("I_Preview"));
    previewPicture->setGeometry(x, 276, 465, 144);
    previewPicture->setAlignment(Qt::AlignCenter);
    previewFacts = new QLabel(this);
    previewFacts->setObjectName(QStringLiteral("L_PreviewFacts"));
    // Three lines: a reason why there is no preview is said whole.
    previewFacts->setGeometry(x, 422, 465, 56);
    previewFacts->setWordWrap(true);
    previewFacts->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The facts are known before the picture is: they replace the "Reading ..." text at once, and
    // the picture follows with ready.
    connect(&preview_, &RecordingPreview::opened, this, [this](const QString& file, const RecordingPreview::Facts& facts) {
        previewFacts->setText(RecordingPreview::factsLine(facts));
        previewFacts->setToolTip(file);
    });
    connect(&preview_, &RecordingPreview::ready, this,
            [this](const QString&, const QImage& picture, const RecordingPreview::Facts& facts) {
                previewPicture->setPixmap(QPixmap::fromImage(picture));
                previewFacts->setText(RecordingPreview::factsLine(facts));
            });
    connect(&preview_, &RecordingPreview::failed, this, [this](const QString& file, const QString& reason) {
        previewPicture->clear();
        // The file's folder is the one shown above; its whole path is in the tooltip.
        QString shortReason = reason;
        // The reason may contain the whole path, which would fill the narrow label; only the
        // file's name is left in it.
        shortReason.replace(QDir::toNativeSeparators(file), QFileInfo(file).fileName());
        previewFacts->setText(QStringLiteral("No preview: %1").arg(shortReason));
    });
}

bool RecorderPage::eventFilter(QObject* watched, QEvent* event)
{
    // start() on a running timer begins its 150 ms anew, so a stream of resizes ends in one
    // redraw. The event itself goes on to the base class and is not swallowed.
    if (watched == previewPicture && event->type() == QEvent::Resize && !previewPath_.isEmpty())
        redrawPreview_.start();
    return QWidget::eventFilter(watched, event);
}

// Runs on a new selection and after each reading of the folder, so it has to be cheap when nothing
// changed. Path and modification time together decide that: a file overwritten under the same name
// has a new time and is read again, an untouched one keeps its picture.
void RecorderPage::previewSelectedFile()
{
    const QListWidgetItem* item = folderFiles->currentItem();
    const QString path = item ? QDir(folder_).filePath(item->text()) : QString();
    const QDateTime stamp = path.isEmpty() ? QDateTime() : QFileInfo(path).lastModified();
    if (path == previewPath_ && stamp == previewStamp_)
        return;
    previewPath_ = path;
    previewStamp_ = stamp;
    previewPicture->clear();
    previewFacts->setToolTip(path);
    if (path.isEmpty() || !RecordingPreview::mayBeRecording(path)) {
        // A preview still under way belongs to the file selected before; it is cancelled so that
        // its picture does not turn up beside this text.
        preview_.cancel();
        previewFacts->setText(path.isEmpty() ? QString() : QStringLiteral("No preview: not a recording."));
        return;
    }
    previewFacts->setText(QStringLiteral("Reading %1 ...").arg(item->text()));
    // The picture is made for the label's present size, which is why a later resize asks for it
    // again.
    preview_.start(path, previewPicture->size());
}

void RecorderPage::setFolder(const QString& path)
{
    const QDir dir(path);
    // A folder that does not exist, such as one removed since it was noted, gives way to the
    // current directory, so folder_ is absolute when the lists are read.
    folder_ = dir.exists() ? dir.absolutePath() : QDir::currentPath();
    refreshFolder();
}

void RecorderPage::refreshFolder()
{
    const QDir dir(folder_);
    folderLabel->setText(QDir::toNativeSeparators(folder_));
    subfolderList->clear();
    // A root has no parent to go to, so it gets no ".." entry.
    if (!dir.isRoot())
        subfolderList->addItem(Up);
    subfolderList->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    // Taken as a copy of the text, since clear() below deletes the items.
    const QString selected = folderFiles->currentItem() ? folderFiles->currentItem()->text() : QString();
    {
        // The selection is put back as it was; the preview follows only what really changed.
        const QSignalBlocker quiet(folderFiles);
        folderFiles->clear();
        folderFiles->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
        // A file that has gone is not found; the list then has no such selection, and the preview
        // is emptied by the call below.
        const QList<QListWidgetItem*> again = folderFiles->findItems(selected, Qt::MatchExactly);
        if (!selected.isEmpty() && !again.isEmpty())
            folderFiles->setCurrentItem(again.first());
    }
    // The blocked signals told nobody about the selection, so the preview is brought up to date by
    // hand, once instead of for each step.
    previewSelectedFile();
}

void RecorderPage::openSubfolder()
{
    const QListWidgetItem* item = subfolderList->currentItem();
    if (!item)
        return;
    QDir dir(folder_);
    // cd() and cdUp() return false when the folder cannot be entered, for instance because it was
    // deleted after the list was read; the page then stays where it is.
    if (item->text() == Up ? dir.cdUp() : dir.cd(item->text()))
        setFolder(dir.absolutePath());
}

// Covers the device operations but not a conversion, which is known by convertThread_. Whoever
// wants to know whether the page is idle has to check both.
bool RecorderPage::operationBusy() const
{
    return loader_.busy() || download_.busy() || upload_.busy() || batch_.busy();
}

// The one place that works out which controls are open, from the present state and not from the
// signal that led here. It is called on each change of a busy state and when a conversion starts
// or ends; a new kind of work has to call it too.
void RecorderPage::updateOperationControls()
{
    // A batch stays busy between its files: nothing else starts in the gap.
    const bool enabled = !operationBusy() && convertThread_ == nullptr;
    loadListButton->setEnabled(enabled);
    copyFileButton->setEnabled(enabled);
    uploadButton->setEnabled(enabled);
    downloadAllButton->setEnabled(enabled);
    const bool downloading = download_.busy() || batch_.busy();
    decompressOption->setEnabled(!downloading);
    // Swapping is part of converting, so the box opens only with "Decompress" ticked.
    swapOption->setEnabled(!downloading && decompressOption->isChecked());
    // The format is Convert's too, so it stays open without "Decompress"; a conversion keeps
    // the choice it started with.
    formatChoice->setEnabled(!downloading && convertThread_ == nullptr);
    // A busy bar (a file announced with length 0) does not outlast its download.
    if (!downloading && transferProgress->maximum() == 0) {
        transferProgress->setRange(0, 100);
        transferProgress->setValue(0);
    }
    convertButton->setEnabled(enabled);
}

void RecorderPage::showProgress(const DeviceOperation::Progress& progress)
{
    // A length of 0 gives no figure to show: a busy bar.
    if (progress.percent < 0) {
        transferProgress->setRange(0, 0);
        return;
    }
    // The range comes first: after a busy bar it is 0 to 0, and a value would have nothing to show
    // against. A figure over 100, say 104, is shown as 100.
    transferProgress->setRange(0, 100);
    transferProgress->setValue(std::min(progress.percent, 100));
}

void RecorderPage::clearRows()
{
    // Takes the rows but leaves the heading. One empty row stays, so there is a cell to be current
    // before the first row arrives.
    deviceFiles->clearContents();
    deviceFiles->setRowCount(1);
    deviceFiles->setCurrentCell(0, 0);
}

void RecorderPage::setRow(int index, const QString& text)
{
    // Rows may come with any index from 0: index 5 in a table of one row makes it six rows long,
    // the gap staying without items. Code that reads the table therefore has to expect a null
    // item.
    if (index >= deviceFiles->rowCount())
        deviceFiles->setRowCount(index + 1);
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(describeListRow(text));
    deviceFiles->setItem(index, 0, item);
}

void RecorderPage::loadList()
{
    loader_.run();
    // The caption follows the first row; the status line keeps what the load did.
    showCaptionOf(0, 0);
}

// A cell for which there is no caption leaves the checkbox text as it was; an absent item is
// treated like an empty cell.
void RecorderPage::showCaptionOf(int column, int row)
{
    const QTableWidgetItem* item = deviceFiles->item(row, column);
    if (const std::optional<QString> caption = captionForCell(item ? item->text() : QString()))
        decompressOption->setText(*caption);
}

void RecorderPage::selectCell(int column, int row)
{
    showCaptionOf(column, row);
    const QTableWidgetItem* item = deviceFiles->item(row, column);
    const QString description = item ? describeListRow(item->text()) : QString();
    // Rows count from 0 in the table and from 1 for the user: the first is noted as "Row 1". Empty
    // cells are passed over silently.
    if (!description.isEmpty())
        emit noted(QStringLiteral("Row %1: %2").arg(row + 1).arg(description));
}

// Takes the settings as they stand at the click, so changes made afterwards do not reach a running
// copy. The row is left out: copyFile() adds its own, and downloadRows() hands the rows over
// separately.
FileDownload::Request RecorderPage::chosenRequest() const
{
    FileDownload::Request request;
    request.folder = folder_;
    request.convert = decompressOption->isChecked();
    request.swap = swapOption->isChecked();
    request.format = format();
    return request;
}

void RecorderPage::copyFile()
{
    QList<int> selected;
    for (const QModelIndex& index : deviceFiles->selectionModel()->selectedIndexes()) {
        // The selection is given by cells; the check keeps each row once even if the table should
        // get a second column.
        if (!selected.contains(index.row()))
            selected.append(index.row());
    }
    if (selected.size() > 1) {
        // The selection need not come in the table's order: rows 7, 2 and 4 are copied as 2, 4, 7.
        // With one row or none selected, the current row is copied below.
        std::sort(selected.begin(), selected.end());
        downloadRows(selected, copyFileButton->text());
        return;
    }
    const int row = deviceFiles->currentRow();
    const QTableWidgetItem* item = deviceFiles->item(row, 0);
    FileDownload::Request request = chosenRequest();
    request.rowIndex = row;
    request.rowText = item ? item->text() : QString();
    download_.setRequest(request);
    download_.run();
    // The file just written is the one to look at next.
    selectLocalFile(download_.writtenPath());
}

void RecorderPage::selectLocalFile(const QString& path)
{
    // A file written to another folder than the one shown cannot be selected here. An empty path,
    // as when nothing was written, ends here too.
    if (path.isEmpty() || QFileInfo(path).absolutePath() != QDir(folder_).absolutePath())
        return;
    const QList<QListWidgetItem*> found = folderFiles->findItems(QFileInfo(path).fileName(), Qt::MatchExactly);
    if (!found.isEmpty())
        folderFiles->setCurrentItem(found.first());
}

void RecorderPage::downloadAll()
{
    QList<int> rows;
    for (int r = 0; r < deviceFiles->rowCount(); ++r) {
        const QTableWidgetItem* item = deviceFiles->item(r, 0);
        // The table has at least one row even before a list is loaded, so empty rows are left out
        // and not requested from the device.
        if (item && !item->text().isEmpty())
            rows.append(r);
    }
    downloadRows(rows, downloadAllButton->text());
}

// Shared by "Download all" and a selection of several rows. Each row keeps its place in the table
// together with its text, while one request holds the settings for the whole batch.
void RecorderPage::downloadRows(const QList<int>& rows, const QString& caption)
{
    QList<DownloadBatch::Row> batchRows;
    for (const int r : rows) {
        const QTableWidgetItem* item = deviceFiles->item(r, 0);
        batchRows.append({r, item ? item->text() : QString()});
    }
    // Every row becomes a file in the folder: a screen picture also as its bitmap.
    FileDownload::Request request = chosenRequest();
    request.pictureToFile = true;
    batch_.setRows(batchRows);
    batch_.setRequest(request);
    batchCaption_ = caption;
    transferProgress->setRange(0, 100);
    transferProgress->setValue(0);
    const DeviceOperation::Result result = batch_.run();
    // A refused batch copied nothing, so there is no count to note; any other end, including a
    // stopped one, reports how far it came.
    if (result.outcome != DeviceOperation::Outcome::Refused)
        emit noted(batch_.countText());
}

RecordingOutput::Format RecorderPage::format() const
{
    return RecordingOutput::formatFromName(formatChoice->currentData().toString()).value_or(RecordingOutput::Format::Wav);
}

void RecorderPage::setFormat(RecordingOutput::Format format)
{
    // A format that the list does not offer gives -1 and leaves the choice alone. A real change
    // emits formatChosen, just as a choice by the user does.
    const int index = formatChoice->findData(RecordingOutput::formatName(format));
    if (index >= 0)
        formatChoice->setCurrentIndex(index);
}

// Works in three stages: the plan names the files to be written, faults and overwrite questions
// are settled while nothing has been touched, and only then does a thread do the work.
// finishConversion() takes over when it ends.
void RecorderPage::convertSelectedFile()
{
    // The pointer doubles as the mark of a running conversion: it is set below and cleared in
    // finishConversion(), so a second one cannot start in between.
    if (convertThread_)
        return;
    const QListWidgetItem* item = folderFiles->currentItem();
    if (!item) {
        emit noted(QStringLiteral("Select a file in the folder's list first."));
        return;
    }
    const QString input = QDir(folder_).filePath(item->text());
    Conversion::Request request;
    request.inputs = {input};
    request.folder = folder_;
    request.format = format();
    request.commandWords = false;
    // As for a download: a swap greyed out with "Decompress" unticked does not apply.
    request.swap = swapOption->isChecked() && swapEnabled(decompressOption->isChecked());
    const Conversion::Plan plan = Conversion::plan(request, input);
    Prompts& prompts = link_.prompts();
    const QStringList clashes = Conversion::clashes(request, {plan});
    // A fault of the plan goes before clashes; of several clashes the first is reported. value(0)
    // gives an empty string for an empty list, which means there is no objection.
    const QString refusal = plan.fault != Conversion::Fault::None ? plan.faultText : clashes.value(0);
    if (!refusal.isEmpty()) {
        emit noted(refusal);
        prompts.error(refusal);
        return;
    }
    // One conversion may write several files, and each existing one is asked about. A single No
    // ends the whole conversion, with none of them written.
    for (const QString& name : plan.files) {
        if (QFileInfo::exists(name)
            && !prompts.ask(FileDownload::overwriteQuestionFor(QDir::toNativeSeparators(name)), Prompts::Icon::Error)) {
            emit noted(QStringLiteral("Not converted: \"%1\" stays as it was.").arg(QFileInfo(name).fileName()));
            return;
        }
    }

    // Shared by the worker, which fills it, and the finished handler, which reads it. The handler
    // runs after the work is done, so the two do not meet and no lock is needed.
    auto result = std::make_shared<Conversion::Result>();
    stopConversion_ = std::make_shared<std::atomic<bool>>(false);
    // The worker holds its own reference to the flag, so it stays valid for the thread whatever
    // becomes of the member.
    const std::shared_ptr<std::atomic<bool>> stop = stopConversion_;
    // The bar moves by whole percents: the worker posts only when the figure changes.
    convertThread_ = QThread::create([this, request, plan, result, stop] {
        // No percentage equals -1, so the first report is posted even when it is 0.
        int shown = -1;
        *result = Conversion::run(
            request, plan,
            [this, &shown](qint64 done, qint64 total) {
                // Whole percents, rounded down: 37 of 80 gives 46. A total of 0 would divide by
                // zero and counts as 0.
                const int percent = total > 0 ? int(done * 100 / total) : 0;
                if (percent == shown)
                    return;
                shown = percent;
                // Widgets may be touched only in the GUI thread, so the figure is queued to the
                // page, which lives there.
                QMetaObject::invokeMethod(this, [this, percent] { transferProgress->setValue(percent); },
                                          Qt::QueuedConnection);
            },
            stop.get());
    });
    // With the page as receiver the handler runs in the GUI thread, where it may change widgets
    // and show boxes. Connected before the start, so that even a very short conversion is not
    // missed.
    connect(convertThread_, &QThread::finished, this,
            [this, request, result] { finishConversion(request, *result); });
    // Comes after convertThread_ is set, because it reads the pointer to lock the buttons.
    updateOperationControls();
    transferProgress->setRange(0, 100);
    transferProgress->setValue(0);
    emit noted(QStringLiteral("Converting %1 ...").arg(item->text()));
    // Below normal priority, so that a long conversion leaves processor time to the window and the
    // link.
    convertThread_->start(QThread::LowPriority);
}

void RecorderPage::finishConversion(const Conversion::Request& request, const Conversion::Result& result)
{
    // Deleted later, not at once, since this is reached from the thread's own finished signal. The
    // pointer has to be null before the controls are updated, or they would stay locked.
    convertThread_->deleteLater();
    convertThread_ = nullptr;
    updateOperationControls();
    transferProgress->setValue(result.written ? 100 : 0);
    // Read again before the file is selected below, which finds it only if the list already shows
    // it. A failed conversion refreshes too, so the list matches what is on the disk.
    refreshFolder();
    Prompts& prompts = link_.prompts();
    if (!result.written) {
        emit noted(result.error);
        prompts.error(result.error);
        return;
    }
    selectLocalFile(result.mainName);
    emit noted(Conversion::summary(request, result));
    // Written whole all the same; the user learns where the damage starts before listening.
    if (!result.damage.isEmpty())
        prompts.message(result.damage, Prompts::Icon::Warning, Prompts::Buttons::Ok);
}

void RecorderPage::uploadFile()
{
    transferProgress->setRange(0, 100);
    transferProgress->setValue(0);
    const QListWidgetItem* item = folderFiles->currentItem();
    // Without a selection the operation gets an empty name; the page itself makes no check and
    // leaves the answer to upload_.
    upload_.setFile(item ? QDir(folder_).filePath(item->text()) : QString());
    // The device now holds one more file: its list shows it without another click.
    const DeviceOperation::Result result = upload_.run();
    // Only a finished upload reloads the list. Its note comes after the reload, so that it is the
    // last thing said.
    if (result.outcome == DeviceOperation::Outcome::Done) {
        reloadListQuietly();
        // What the user did is the upload; the list that follows it is no news of its own.
        emit noted(result.text);
    }
}

void RecorderPage::reloadListQuietly()
{
    // Quiet holds for this one load; it is taken back afterwards so that the next "Load List"
    // reports as usual.
    loader_.setQuiet(true);
    loader_.run();
    loader_.setQuiet(false);
    showCaptionOf(0, 0);
}

void RecorderPage::updateSwapOption()
{
    // Does not ask whether a download runs: the "Decompress" box is greyed out then and cannot be
    // clicked.
    swapOption->setEnabled(swapEnabled(decompressOption->isChecked()));
}
