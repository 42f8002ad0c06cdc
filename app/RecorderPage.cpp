#include "app/RecorderPage.h"

#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "recorder/FileListRow.h"

#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>

const QString RecorderPage::FolderKey = QStringLiteral("Recorder/Folder");

std::unique_ptr<QSettings> RecorderPage::settings()
{
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("qvnlink"), QStringLiteral("qvnlink"));
}

namespace {
const QString Up = QStringLiteral("..");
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

RecorderPage::RecorderPage(DeviceLink& link, DisplayCopy& copy, QWidget* parent)
    : QWidget(parent), link_(link), loader_(link), download_(link, copy), upload_(link)
{
    setObjectName(QStringLiteral("RecorderPage"));

    SG_Files = new QTableWidget(1, 1, this);
    SG_Files->setObjectName(QStringLiteral("SG_Files"));
    SG_Files->horizontalHeader()->hide();
    SG_Files->verticalHeader()->hide();
    SG_Files->setColumnWidth(0, GridWidth);
    SG_Files->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SG_Files->verticalHeader()->setDefaultSectionSize(RowHeight);
    SG_Files->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG_Files->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SG_Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Files->setSelectionMode(QAbstractItemView::SingleSelection);
    SG_Files->setShowGrid(false);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(11);
    SG_Files->setFont(font);
    SG_Files->setGeometry(8, 8, GridWidth + SG_Files->verticalScrollBar()->sizeHint().width() + 4, 470);
    SG_Files->setCurrentCell(0, 0);
    connect(SG_Files, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { SG_FilesSelectCell(column, row); });

    const int x = 250;
    B_List = button(this, "B_List", QStringLiteral("Load List"), QRect(x, 8, 160, 28));
    B_Files = button(this, "B_Files", QStringLiteral("Copy File"), QRect(x, 44, 160, 28));
    B_Upload = button(this, "B_Upload", QStringLiteral("Upload File"), QRect(x, 80, 160, 28));
    CB_Deco = new QCheckBox(FileListRow::WavCaption, this);
    CB_Deco->setObjectName(QStringLiteral("CB_Deco"));
    CB_Deco->setGeometry(x, 124, 220, 22);
    CB_Deco->setChecked(true);
    CB_Swap = new QCheckBox(QStringLiteral("Swap L/R (Invert Spectrum)"), this);
    CB_Swap->setObjectName(QStringLiteral("CB_Swap"));
    CB_Swap->setGeometry(x, 150, 220, 22);
    CB_Swap->setChecked(false);
    L_Deco = new QLabel(QStringLiteral("Compression Rate:"), this);
    L_Deco->setObjectName(QStringLiteral("L_Deco"));
    L_Deco->setGeometry(x, 184, 220, 20);
    PB_Files = new QProgressBar(this);
    PB_Files->setObjectName(QStringLiteral("PB_Files"));
    PB_Files->setRange(0, 100);
    PB_Files->setValue(0);
    PB_Files->setGeometry(x, 210, 220, 20);

    const int fx = 500;
    L_RFolder = new QLabel(this);
    L_RFolder->setObjectName(QStringLiteral("L_RFolder"));
    L_RFolder->setGeometry(fx, 8, 465, 20);
    DLB_RFile = new QListWidget(this);
    DLB_RFile->setObjectName(QStringLiteral("DLB_RFile"));
    DLB_RFile->setGeometry(fx, 32, 465, 180);
    FLB_Files = new QListWidget(this);
    FLB_Files->setObjectName(QStringLiteral("FLB_Files"));
    FLB_Files->setGeometry(fx, 220, 465, 258);

    connect(B_List, &QPushButton::clicked, this, &RecorderPage::B_ListClick);
    connect(B_Files, &QPushButton::clicked, this, &RecorderPage::B_FilesClick);
    connect(B_Upload, &QPushButton::clicked, this, &RecorderPage::B_UploadClick);
    connect(CB_Deco, &QCheckBox::clicked, this, &RecorderPage::CB_DecoClick);
    connect(DLB_RFile, &QListWidget::itemDoubleClicked, this, &RecorderPage::DLB_RFileDblClick);

    connect(&loader_, &FileListLoader::rowsCleared, this, &RecorderPage::clearRows);
    connect(&loader_, &FileListLoader::rowAdded, this, &RecorderPage::setRow);
    for (DeviceOperation* operation : {static_cast<DeviceOperation*>(&loader_), static_cast<DeviceOperation*>(&download_),
                                       static_cast<DeviceOperation*>(&upload_)}) {
        connect(operation, &DeviceOperation::busyChanged, this, [this](bool busy) { setOperationControlsEnabled(!busy); });
        connect(operation, &DeviceOperation::progressChanged, this, &RecorderPage::showProgress);
    }
    connect(&download_, &DeviceOperation::busyChanged, this, [this](bool busy) {
        CB_Deco->setEnabled(!busy);
        CB_Swap->setEnabled(!busy && CB_Deco->isChecked());
        // A busy bar (a file announced with length 0) does not outlast its download.
        if (!busy && PB_Files->maximum() == 0) {
            PB_Files->setRange(0, 100);
            PB_Files->setValue(0);
        }
    });
    connect(&upload_, &DeviceOperation::busyChanged, this, &RecorderPage::busyChanged);
    connect(&download_, &FileDownload::compressionRateChanged, L_Deco, &QLabel::setText);
    connect(&download_, &FileDownload::folderChanged, this, &RecorderPage::refreshFolder);

    setFolder(settings()->value(FolderKey, QDir::currentPath()).toString());
}

void RecorderPage::setFolder(const QString& path)
{
    const QDir dir(path);
    folder_ = dir.exists() ? dir.absolutePath() : QDir::currentPath();
    settings()->setValue(FolderKey, folder_);
    refreshFolder();
}

void RecorderPage::refreshFolder()
{
    const QDir dir(folder_);
    L_RFolder->setText(QDir::toNativeSeparators(folder_));
    DLB_RFile->clear();
    if (!dir.isRoot())
        DLB_RFile->addItem(Up);
    DLB_RFile->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    const QString selected = FLB_Files->currentItem() ? FLB_Files->currentItem()->text() : QString();
    FLB_Files->clear();
    FLB_Files->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    const QList<QListWidgetItem*> again = FLB_Files->findItems(selected, Qt::MatchExactly);
    if (!selected.isEmpty() && !again.isEmpty())
        FLB_Files->setCurrentItem(again.first());
}

void RecorderPage::DLB_RFileDblClick()
{
    const QListWidgetItem* item = DLB_RFile->currentItem();
    if (!item)
        return;
    QDir dir(folder_);
    if (item->text() == Up ? dir.cdUp() : dir.cd(item->text()))
        setFolder(dir.absolutePath());
}

void RecorderPage::setOperationControlsEnabled(bool enabled)
{
    B_List->setEnabled(enabled);
    B_Files->setEnabled(enabled);
    B_Upload->setEnabled(enabled);
}

void RecorderPage::showProgress(const DeviceOperation::Progress& progress)
{
    // A length of 0 gives no figure to show: a busy bar.
    if (progress.percent < 0) {
        PB_Files->setRange(0, 0);
        return;
    }
    PB_Files->setRange(0, 100);
    PB_Files->setValue(std::min(progress.percent, 100));
}

void RecorderPage::clearRows()
{
    SG_Files->clearContents();
    SG_Files->setRowCount(1);
    SG_Files->setCurrentCell(0, 0);
}

void RecorderPage::setRow(int index, const QString& text)
{
    if (index >= SG_Files->rowCount())
        SG_Files->setRowCount(index + 1);
    SG_Files->setItem(index, 0, new QTableWidgetItem(text));
}

void RecorderPage::B_ListClick()
{
    loader_.run();
    SG_FilesSelectCell(0, 0);
}

void RecorderPage::SG_FilesSelectCell(int ACol, int ARow)
{
    const QTableWidgetItem* item = SG_Files->item(ARow, ACol);
    if (const std::optional<QString> caption = ::SG_FilesSelectCell(item ? item->text() : QString()))
        CB_Deco->setText(*caption);
}

void RecorderPage::B_FilesClick()
{
    const int row = SG_Files->currentRow();
    const QTableWidgetItem* item = SG_Files->item(row, 0);
    FileDownload::Request request;
    request.rowIndex = row;
    request.rowText = item ? item->text() : QString();
    request.folder = folder_;
    request.convert = CB_Deco->isChecked();
    request.swap = CB_Swap->isChecked();
    download_.setRequest(request);
    download_.run();
}

void RecorderPage::B_UploadClick()
{
    PB_Files->setRange(0, 100);
    PB_Files->setValue(0);
    const QListWidgetItem* item = FLB_Files->currentItem();
    upload_.setFile(item ? QDir(folder_).filePath(item->text()) : QString());
    upload_.run();
}

void RecorderPage::CB_DecoClick()
{
    CB_Swap->setEnabled(swapEnabled(CB_Deco->isChecked()));
}
