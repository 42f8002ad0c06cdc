/*
 * Shows the slot image as an editable table and turns typing, dragging, cut, paste and import into
 * undo steps. Typed text goes from the grid to table_ and is committed to image_ when the
 * selection moves or the focus leaves; commitWithUndo() compares the image before and after.
 * Changes to whole rows go through applyChange(), which edits a copy and lets the pushed command
 * show it by way of showState(). A read from the device and a file load replace the image outside
 * the undo stack and therefore clear it. While showing_ is set, cell changes made by the page
 * itself are not taken for typing.
 */
#include "app/SlotPage.h"

#include "app/Anchors.h"
#include "app/CellDescriptions.h"
#include "app/PageIndex.h"
#include "app/QtPrompts.h"
#include "app/SlotEditCommands.h"
#include "files/PlacedFile.h"
#include "link/DeviceLink.h"
#include "recorder/FileDownload.h"
#include "slots/SlotExport.h"
#include "slots/SlotFile.h"
#include "slots/SlotImport.h"
#include "slots/SlotMoves.h"
#include "slots/SlotTableExport.h"
#include "slots/SlotTexts.h"
#include "slots/Windows1252.h"
#include "update/FileOpenDialog.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QClipboard>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <iterator>
#include <utility>

namespace {

constexpr int DesignedGridWidth = 801;
// Lower bounds in pixels for fitColumns(), 769 in all, within a grid 801 wide. The name column
// alone may end up below its entry, as it pays for others that need more.
constexpr int ColumnWidths[SlotTextColumns] = {40, 152, 75, 60, 58, 72, 55, 48, 72, 49, 47, 41};

// The widest text each column can show (the frequency with a sign, the longer flag texts).
const char* const WidestTexts[SlotTextColumns] = {"", "", "-00.000.000,0", "Auto", "65.535", "  -32.768",
                                                  "75 kHz", "50 Ohm", " 0 dB", "Auto", "Auto", "15"};

// The Qt parent deletes the widget, so the page can hold a bare pointer.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

}  // namespace

// buildTable() comes first because the anchors and the viewport's event filter further down need
// slotGrid to exist.
SlotPage::SlotPage(DeviceLink& link, FileOpenDialog& openDialog, Prompts::FileDialog& saveDialog, QWidget* parent)
    : QWidget(parent), link_(link), openDialog_(openDialog), saveDialog_(saveDialog), transfer_(link, image_)
{
    setObjectName(QStringLiteral("SlotPage"));
    buildTable();

    slotsLabel = label(this, "Label10", QStringLiteral("Speicherplätze:"), QRect(816, 8, 150, 16));
    readButton = button(this, "B_Laden", QStringLiteral("Laden vom QVN34"), QRect(816, 28, 137, 25));
    bytesLabel = label(this, "Label12", QStringLiteral("Bytes:"), QRect(816, 60, 40, 16));
    slotByteCounter = label(this, "L_SBytes", QStringLiteral("0"), QRect(860, 60, 100, 16));
    writeButton = button(this, "B_Speichern", QStringLiteral("Speichern im QVN34"), QRect(816, 84, 137, 25));
    // Stays disabled until a slot file is loaded or a transfer reports that it is no longer busy.
    writeButton->setEnabled(false);
    clearButton = button(this, "B_Loeschen", QStringLiteral("Alles Löschen"), QRect(816, 116, 137, 25));
    slotFileLabel = label(this, "Label11", QStringLiteral("Datei:"), QRect(816, 156, 60, 16));
    slotFileStatus = new QListWidget(this);
    slotFileStatus->setObjectName(QStringLiteral("LB_Speicher"));
    slotFileStatus->setGeometry(816, 176, 137, 18);
    slotFileStatus->addItem(QStringLiteral("keine"));

    // The table takes the room the window gives; the buttons keep their column at its right.
    auto* anchors = new Anchors(this, DesignedPageSize);
    anchors->tie(slotGrid, Anchors::All);
    for (QWidget* w : std::initializer_list<QWidget*>{slotsLabel, readButton, bytesLabel, slotByteCounter, writeButton,
                                                      clearButton, slotFileLabel, slotFileStatus})
        anchors->tie(w, Anchors::Top | Anchors::Right);

    connect(readButton, &QPushButton::clicked, this, &SlotPage::readSlots);
    connect(writeButton, &QPushButton::clicked, this, &SlotPage::writeSlots);
    connect(clearButton, &QPushButton::clicked, this, &SlotPage::clearSlots);

    connect(&transfer_, &SlotTransfer::statusChanged, this, &SlotPage::showStatus);
    connect(&transfer_, &SlotTransfer::bytesChanged, slotByteCounter, &QLabel::setText);
    // The record goes into table_ before the row is drawn, because showRow() takes its texts from
    // there.
    connect(&transfer_, &SlotTransfer::recordArrived, this, [this](int slot, const SlotRecord& record) {
        table_.showRecord(record, slot);
        showRow(slot);
    });
    // Clearing stays possible while a read or write waits; loading and writing do not.
    connect(&transfer_, &SlotTransfer::busyChanged, this, [this](bool busy) {
        readButton->setEnabled(!busy);
        writeButton->setEnabled(!busy);
        // Arriving records refill their rows without measuring. The columns are fitted once here,
        // when the transfer has ended.
        if (!busy)
            fitColumns();
    });

    // A record from the device replaces what the undo stack would put back.
    connect(&transfer_, &SlotTransfer::recordArrived, &undoStack_, &QUndoStack::clear);
    // Mouse events of an item view go to its viewport, so dragging needs a filter there. The
    // filter set on the table itself in buildTable() sees font, style and size changes.
    slotGrid->viewport()->installEventFilter(this);
}

// Creates an item for every cell before connecting itemChanged, so that filling the grid does not
// count as editing. Editing starts switched off; selectCell() turns it on for cells that table_
// lets the user edit.
void SlotPage::buildTable()
{
    slotGrid = new QTableWidget(SlotTable::RowCount, SlotTextColumns, this);
    slotGrid->setObjectName(QStringLiteral("SG_Speicher"));
    slotGrid->setGeometry(0, 0, DesignedGridWidth, 489);
    // Headings name each field and its unit; the fixed column numbers the slots. Row 0, the
    // designed grid's empty fixed row, stays in the model but is not shown: the heading stands
    // in its place and stays in sight while the rows scroll.
    slotGrid->verticalHeader()->hide();
    QStringList headings;
    for (int column = 0; column < SlotTextColumns; ++column)
        headings.append(slotColumnHeading(column));
    slotGrid->setHorizontalHeaderLabels(headings);
    slotGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    slotGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < SlotTextColumns; ++column)
        slotGrid->horizontalHeaderItem(column)->setToolTip(describeSlotCell(column, 0, QString()));
    slotGrid->horizontalHeader()->setDefaultSectionSize(40);
    slotGrid->verticalHeader()->setDefaultSectionSize(20);
    slotGrid->verticalHeader()->setMinimumSectionSize(1);
    QFont font = slotGrid->font();
    font.setPixelSize(11);
    slotGrid->setFont(font);
    fitColumns();
    slotGrid->installEventFilter(this);
    slotGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    slotGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    slotGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    slotGrid->setShowGrid(true);
    for (int row = 0; row < SlotTable::RowCount; ++row) {
        for (int column = 0; column < SlotTextColumns; ++column) {
            auto* item = new QTableWidgetItem;
            item->setToolTip(describeSlotCell(column, row, QString()));
            // These cells are enabled but neither selectable nor editable, so a slot number cannot
            // be typed over.
            if (row == 0 || column == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(palette().button());
            }
            if (column == 0 && row > 0) {
                item->setText(QString::number(row));
                item->setTextAlignment(Qt::AlignCenter);
            }
            slotGrid->setItem(row, column, item);
        }
    }
    slotGrid->setRowHidden(0, true);
    connect(slotGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Setting an item's text or tooltip also emits itemChanged. Without this check showRow()
        // would send its own output back into table_ as if it had been typed.
        if (showing_)
            return;
        // This hands over the text without an undo step; selectCell() or leaveGrid() commits it
        // later through commitWithUndo(). A name is checked at once, while the user still has the
        // cell in view.
        table_.setText(item->column(), item->row(), item->text());
        if (item->column() == SlotNameColumn)
            refuseNameAtOnce(item->row());
    });
    connect(slotGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { selectCell(column, row); });
    // Leaving the table means the focus goes outside it; the cell editor taking it does not count.
    // The editor has handed its text over by the time this is told.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inTable = [this](QWidget* w) { return w && (w == slotGrid || slotGrid->isAncestorOf(w)); };
        if (inTable(old) && !inTable(now))
            leaveGrid();
    });
}

// Gives each column the largest of its designed width, its widest possible text, its heading and,
// right of the names, its present contents. The name column then shrinks or grows to make the
// total fit. Runs again after loads, transfers and font or size changes.
void SlotPage::fitColumns()
{
    // An item view leaves a focus-frame margin and one pixel on each side of a cell's text; what
    // the cells hold now is measured by the view itself.
    const int margin = 2 * (slotGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, slotGrid) + 1);
    const QFontMetrics metrics(slotGrid->font());
    int widths[SlotTextColumns];
    int total = 0;
    for (int column = 0; column < SlotTextColumns; ++column) {
        int needed = metrics.horizontalAdvance(QString::fromLatin1(WidestTexts[column])) + margin;
        // Columns up to the names are left out, so a long name cannot widen the table. The call
        // goes through the base class because QTableView redeclares sizeHintForColumn() as
        // protected.
        if (column > SlotNameColumn)
            needed = std::max(needed, static_cast<const QAbstractItemView*>(slotGrid)->sizeHintForColumn(column));
        // Every line of the heading is whole.
        const QFontMetrics headingMetrics(slotGrid->horizontalHeader()->font());
        for (const QString& line : slotColumnHeading(column).split(QLatin1Char('\n')))
            needed = std::max(needed, headingMetrics.horizontalAdvance(line) + 2 * margin);
        widths[column] = std::max(ColumnWidths[column], needed);
        total += widths[column];
    }
    // What the wider columns take comes out of the name column as far as the designed table
    // would otherwise need a horizontal scroll bar.
    int designed = 0;
    for (const int width : ColumnWidths)
        designed += width;
    // If the other columns need 30 pixels more than designed, total is 799 against 769 and the
    // names drop from 152 to 122. They never go below the width of thirteen capital Ms plus the
    // margin, even if a scroll bar is then needed.
    widths[SlotNameColumn] = std::max(metrics.horizontalAdvance(QStringLiteral("MMMMMMMMMMMMM")) + margin,
                                      widths[SlotNameColumn] - std::max(0, total - designed));
    // A table grown beyond its designed width gives the room to the names.
    if (slotGrid->width() > DesignedGridWidth) {
        int others = 0;
        for (int column = 0; column < SlotTextColumns; ++column)
            others += column == SlotNameColumn ? 0 : widths[column];
        // Measured from the frame: the viewport follows the table's size only after this is told.
        const int room = slotGrid->contentsRect().width() - slotGrid->verticalScrollBar()->sizeHint().width();
        // With 999 pixels inside the frame, a scroll bar of 17 and the other columns at their
        // designed 617, the names get 365. The maximum keeps a tight room from undoing the width
        // found above.
        widths[SlotNameColumn] = std::max(widths[SlotNameColumn], room - others);
    }
    for (int column = 0; column < SlotTextColumns; ++column)
        slotGrid->setColumnWidth(column, widths[column]);
}

// Copies one row from table_ to the grid, starting at column 1 because column 0 holds the fixed
// slot number. showing_ is a plain flag and not a counter: it is false on return, so code that
// needs it set must not call this in between.
void SlotPage::showRow(int row)
{
    showing_ = true;
    for (int column = 1; column < SlotTextColumns; ++column) {
        QTableWidgetItem* item = slotGrid->item(row, column);
        const QString text = table_.text(column, row);
        item->setText(text);
        item->setToolTip(describeSlotCell(column, row, text));
    }
    showing_ = false;
}

// Reads from table_, so after the image is replaced table_.showImage() has to run first. The
// columns are fitted once at the end instead of per row.
void SlotPage::showAll()
{
    for (int row = 1; row < SlotTable::RowCount; ++row)
        showRow(row);
    fitColumns();
}

void SlotPage::showStatus(const QString& text)
{
    slotFileStatus->clear();
    slotFileStatus->addItem(text);
}

// Moves the selection in table_, which commits the cell being left. The order matters: the old
// position is read before table_ forgets it, a refused name is withheld before the commit, and its
// stored text is put back after it.
void SlotPage::selectCell(int column, int row)
{
    // Qt reports -1 for row and column when no cell is current.
    if (column < 0 || row < 0)
        return;
    const int leftColumn = table_.selectedColumn();
    const int leftRow = table_.selectedRow();
    const std::optional<QString> kept = refuseUnstorableName();
    commitWithUndo([&] { table_.selectCell(column, row); });
    // The cell was emptied so that the commit would store nothing. Now table_ gets the stored name
    // back, and showRow() below draws it.
    if (kept)
        table_.setText(leftColumn, leftRow, *kept);
    if (const QTableWidgetItem* item = slotGrid->item(row, column))
        emit noted(describeSlotCell(column, row, item->text()));
    // Sent after the cell description so that the refusal is the note left standing. The exchange
    // empties it, so the next move does not repeat it.
    if (!refusal_.isEmpty())
        emit noted(std::exchange(refusal_, QString()));
    // A committed name is shown filled to 17 characters.
    if (leftRow >= 1 && leftRow < SlotTable::RowCount && leftColumn >= 1 && leftColumn < SlotTextColumns)
        showRow(leftRow);
    // Set after the move, because table_.editing() now speaks for the new cell. Without an edit
    // trigger the view opens no editor on a double click or a key press.
    slotGrid->setEditTriggers(table_.editing() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                     | QAbstractItemView::AnyKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
}

// Commits the current cell without moving the selection. It runs when the focus leaves the table
// and from finishEditing(); a call that changes nothing in the image pushes no undo step.
void SlotPage::leaveGrid()
{
    const std::optional<QString> kept = refuseUnstorableName();
    commitWithUndo([this] { table_.leave(); });
    if (kept)
        table_.setText(table_.selectedColumn(), table_.selectedRow(), *kept);
    // Below 1 there is no slot row to redraw.
    if (table_.selectedRow() >= 1)
        showRow(table_.selectedRow());
}


// Returns the stored name if the selected cell's text was refused by refuseNameAtOnce(), otherwise
// nothing. The cell is empty on return, so the caller must commit first and then put the returned
// name back.
std::optional<QString> SlotPage::refuseUnstorableName()
{
    const int column = table_.selectedColumn();
    const int row = table_.selectedRow();
    if (column != SlotNameColumn || !SlotImage::isSlot(row))
        return std::nullopt;
    if (refusedName_ && refusedName_->row == row) {
        // Refused when it was handed over; the cell commits nothing and shows the stored name.
        const QString stored = std::exchange(refusedName_, std::nullopt)->stored;
        table_.setText(column, row, QString());
        return stored;
    }
    return std::nullopt;
}

// Checks a name as soon as the editor hands it over. An unstorable one is emptied in table_ while
// the grid shows the stored name again, and refusedName_ remembers the row until the commit.
void SlotPage::refuseNameAtOnce(int row)
{
    if (!SlotImage::isSlot(row))
        return;
    const QString typed = table_.text(SlotNameColumn, row);
    // Empty text is not a refusal, as it leaves the name alone.
    const QString refusal = typed.isEmpty() ? QString() : slotNameRefusal(typed);
    if (refusal.isEmpty()) {
        // A good name typed after a bad one in the same row must drop the old refusal; otherwise
        // refuseUnstorableName() would empty the cell and the new name would be lost.
        if (refusedName_ && refusedName_->row == row)
            refusedName_.reset();
        return;
    }
    const std::optional<SlotRecord> record = image_.record(row);
    // A slot without a record has no name to go back to, so the cell turns empty.
    const QString stored = record ? fromWindows1252(record->slotName()) : QString();
    refusedName_ = RefusedName{row, stored};
    // An empty cell commits nothing, so the record keeps its name.
    table_.setText(SlotNameColumn, row, QString());
    // Unguarded, this text would return through itemChanged and overwrite the empty text that
    // table_ needs until the commit.
    showing_ = true;
    slotGrid->item(row, SlotNameColumn)->setText(stored);
    showing_ = false;
    // Said in the status line, where it takes nothing from the next edit; said again after the
    // description of the cell the selection moves to.
    refusal_ = refusal + QStringLiteral(" The name stays as it was.");
    emit noted(refusal_);
}

// Runs one transfer and reports it when it is done. With any other outcome it leaves without a
// note and without marking the stack clean.
void SlotPage::runTransfer(SlotTransfer::Direction direction)
{
    // A read replaces the image; no state from before it may come back through undo.
    const bool replacesImage = direction == SlotTransfer::Direction::Read;
    if (replacesImage)
        undoStack_.clear();
    transfer_.setDirection(direction);
    const DeviceOperation::Result result = transfer_.run();
    // Cleared a second time for steps pushed while the read ran, and before the outcome is
    // checked, since a read that stopped halfway may already have replaced some records.
    if (replacesImage)
        undoStack_.clear();
    if (result.outcome != DeviceOperation::Outcome::Done)
        return;
    switch (direction) {
    case SlotTransfer::Direction::Read:
        emit noted(QStringLiteral("%1 slots read from the QVN34.").arg(SlotImage::SlotCount));
        break;
    case SlotTransfer::Direction::Write:
        // The device holds what was edited: nothing is lost by closing now.
        undoStack_.setClean();
        emit noted(QStringLiteral("%1 slots written to the QVN34.").arg(SlotImage::SlotCount));
        break;
    case SlotTransfer::Direction::Clear:
        emit noted(QStringLiteral("%1 slots cleared in the QVN34.").arg(SlotImage::SlotCount));
        break;
    }
}

void SlotPage::readSlots()
{
    runTransfer(SlotTransfer::Direction::Read);
}

void SlotPage::writeSlots()
{
    runTransfer(SlotTransfer::Direction::Write);
}

void SlotPage::clearSlots()
{
    runTransfer(SlotTransfer::Direction::Clear);
}

// Replaces the image with a slot file. The file name, the undo stack and the table are touched
// after the load has succeeded, as an early return skips them on cancel or failure.
void SlotPage::loadFromFile()
{
    openDialog_.setDefaultExt(QStringLiteral("*.Mem"));
    openDialog_.setFilter(QStringLiteral("Memory file *.Mem|*.Mem"));
    const std::optional<QString> chosen = openDialog_.execute(link_.prompts());
    if (!chosen || chosen->isEmpty())
        return;
    showStatus(QFileInfo(*chosen).fileName());
    const QString failure = loadSlotFile(*chosen, image_);
    if (!failure.isEmpty()) {
        link_.prompts().error(failure);
        return;
    }
    // Later offered as the name in the save dialog, and the source of the name and folder for an
    // export.
    slotFileName_ = *chosen;
    undoStack_.clear();
    // A pending refusal belongs to the image just replaced; kept, it could put an old name into
    // the same row of the new one.
    refusedName_.reset();
    refusal_.clear();
    table_.showImage();
    showAll();
    writeButton->setEnabled(true);
    // The count comes from the size of the image: as many bytes as ten records take give 10.
    emit noted(QStringLiteral("%1 slots loaded from %2.")
                   .arg(image_.bytes().size() / SlotImage::RecordSize)
                   .arg(QDir::toNativeSeparators(*chosen)));
}

// Returns true when the file is written, false when the user cancels or saving fails, so a caller
// can tell whether to go on.
bool SlotPage::saveToFile()
{
    saveDialog_.defaultExt = QStringLiteral("*.Mem");
    saveDialog_.filter = QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem");
    saveDialog_.fileName = slotFileName_;
    const std::optional<QString> chosen = link_.prompts().saveFile(saveDialog_);
    if (!chosen || chosen->isEmpty())
        return false;
    slotFileName_ = *chosen;
    showStatus(QFileInfo(*chosen).fileName());
    const QString failure = saveSlotFile(*chosen, image_);
    if (!failure.isEmpty()) {
        link_.prompts().error(failure);
        return false;
    }
    // Reached after a successful save, so a failed one leaves the clean mark where it was.
    undoStack_.setClean();
    emit noted(QStringLiteral("%1 slots saved to %2.")
                   .arg(image_.bytes().size() / SlotImage::RecordSize)
                   .arg(QDir::toNativeSeparators(*chosen)));
    return true;
}

namespace {

// The save dialog's kinds, in the order of ExportFilter.
struct ExportKind {
    SlotExportFormat format;
    const char* suffix;
};
// Two kinds share the ending "csv", so the kind has to come from the position chosen in the dialog
// and cannot be told from the file name.
constexpr ExportKind ExportKinds[] = {
    {SlotExportFormat::Gqrx, "csv"},
    {SlotExportFormat::Sdrpp, "json"},
    {SlotExportFormat::Csv, "csv"},
};

}   // namespace

// Pairs of description and pattern, separated by bars. A new kind needs its entry at the same
// position in ExportKinds.
const QString SlotPage::ExportFilter =
    QStringLiteral("GQRX bookmarks *.csv|*.csv|SDR++ frequency list *.json|*.json|CSV table *.csv|*.csv");

bool SlotPage::exportToFile()
{
    // Brings text from an open editor into the image, which is what gets exported.
    finishEditing();
    Prompts::FileDialog dialog;
    dialog.defaultExt = QStringLiteral("*.csv");
    dialog.filter = ExportFilter;
    // Named after the slot file, if there is one; the kind chosen adds the extension.
    dialog.fileName = slotFileName_.isEmpty() ? QStringLiteral("bookmarks") : QFileInfo(slotFileName_).completeBaseName();
    dialog.directory = slotFileName_.isEmpty() ? QString() : QFileInfo(slotFileName_).absolutePath();
    const std::optional<Prompts::ChosenFile> chosen = link_.prompts().saveFileOfKind(dialog);
    if (!chosen || chosen->fileName.isEmpty())
        return false;
    const int kinds = int(std::size(ExportKinds));
    // Clamping keeps the index inside the table: -1 picks the first kind, 7 the last.
    const ExportKind& kind = ExportKinds[std::clamp(chosen->kind, 0, kinds - 1)];
    const QString fileName = QtPrompts::withDefaultExtension(chosen->fileName, QLatin1String(kind.suffix));
    const QString shownName = QDir::toNativeSeparators(fileName);
    const QFileInfo existing(fileName);
    // Asked about the final name, because the added extension can turn a free name into an
    // existing one, as when "list" becomes "list.csv".
    if (existing.exists() && existing.isFile()
        && !link_.prompts().ask(FileDownload::overwriteQuestionFor(shownName), Prompts::Icon::Error))
        return false;

    const SlotExport exported = exportSlots(image_, kind.format);
    PlacedFile file(fileName);
    // The chain stops at the first failure, and a short write counts as one, so commit() is
    // reached with the whole content written.
    if (!file.open() || file.write(exported.content) != exported.content.size() || !file.commit()) {
        link_.prompts().error(file.errorText());
        return false;
    }
    emit noted(QStringLiteral("%1 slots written to %2.").arg(exported.count).arg(shownName));
    return true;
}

// Editing with undo ------------------------------------------------------------------------------

SlotPage::~SlotPage()
{
    // The stack empties itself as it goes; those who watch it may already be gone.
    undoStack_.disconnect();
}

// Marks whole records on the clipboard. pasteRow() accepts nothing else, so plain text from
// another program is ignored.
const QString SlotPage::RecordsMimeType = QStringLiteral("application/x-qvnlink-slot-records");

// Runs a commit of the selected cell and pushes an undo step if the image changed by it.
void SlotPage::commitWithUndo(const std::function<void()>& commit)
{
    // Read before the commit, which may move the selection; the undo text must name the cell that
    // was left.
    const int column = table_.selectedColumn();
    const int row = table_.selectedRow();
    const SlotImage before = image_;
    commit();
    if (!slotImagesDiffer(before, image_))
        return;
    // Text outside the tag column is described as a name.
    const QString text = column == SlotTagColumn ? tagCommitText(row) : nameCommitText(row);
    undoStack_.push(new SlotImageChange(text, before, image_, [this](const SlotImage& state) { showState(state); },
                                        /*madeAlready=*/true));
}

// Call this before working on the image as a whole; otherwise text still being typed is missing
// from it and would be committed on top of the change later.
void SlotPage::finishEditing()
{
    // An editor still open hands its text to the cell, as leaving it would.
    if (QWidget* editor = slotGrid->indexWidget(slotGrid->currentIndex())) {
        // The view answers commitData by writing the editor's text to the item, which reaches
        // table_ through itemChanged. Closing first would drop the text.
        emit slotGrid->itemDelegate()->commitData(editor);
        emit slotGrid->itemDelegate()->closeEditor(editor);
    }
    leaveGrid();
}

// Makes a change to whole slots as one undo step. `change` edits a copy and returns a problem or
// nothing, so a refused change leaves the image as it was. It is called before this returns, so it
// may capture locals by reference.
bool SlotPage::applyChange(const QString& text, const std::function<std::optional<QString>(SlotImage&)>& change)
{
    finishEditing();
    SlotImage after = image_;
    if (const std::optional<QString> problem = change(after)) {
        // The problem is a sentence fragment: "slot 5 is empty" is shown as "Slot 5 is empty."
        link_.prompts().inform(problem->left(1).toUpper() + problem->mid(1) + QLatin1Char('.'));
        return false;
    }
    // Pushing calls redo(), and that puts the new state into image_ and on the screen. A change
    // without effect adds no step but still returns true.
    if (slotImagesDiffer(image_, after))
        undoStack_.push(new SlotImageChange(text, image_, after, [this](const SlotImage& state) { showState(state); },
                                            /*madeAlready=*/false));
    return true;
}

// The order is fixed: the image first, then table_ from the image, then the grid from table_.
// Undo, redo and applyChange() all end here.
void SlotPage::showState(const SlotImage& state)
{
    image_ = state;
    table_.showImage();
    showAll();
}

// Text still being typed is committed first and becomes a step of its own, so that is the step
// undone.
void SlotPage::undo()
{
    finishEditing();
    undoStack_.undo();
}

// If finishing the edit pushes a step, QUndoStack discards what could be redone, and the redo then
// does nothing.
void SlotPage::redo()
{
    finishEditing();
    undoStack_.redo();
}

void SlotPage::copyRow()
{
    finishEditing();
    const int row = slotGrid->currentRow();
    const QList<QByteArray> records = takeRecords(image_, row, 1);
    // Without a record to copy, the clipboard keeps what it holds.
    if (records.isEmpty())
        return;
    auto* data = new QMimeData;
    // Records are joined without separators, which works because pasteRow() splits them by
    // RecordSize. The tab-separated line beside them serves programs that take text.
    data->setData(RecordsMimeType, records.join());
    data->setText(slotTableTabLine(table_, row) + QLatin1Char('\n'));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void SlotPage::cutRow()
{
    const int row = slotGrid->currentRow();
    // Copying comes first, while the slot still holds its record, and also commits a name being
    // typed, so the copy includes it.
    copyRow();
    // Cutting an empty slot makes no undo step.
    if (!image_.holdsSlot(row))
        return;
    applyChange(cutText(row), [row](SlotImage& image) {
        emptySlot(image, row);
        return std::optional<QString>();
    });
}

void SlotPage::pasteRow()
{
    const int row = slotGrid->currentRow();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!SlotImage::isSlot(row) || !data || !data->hasFormat(RecordsMimeType))
        return;
    const QByteArray bytes = data->data(RecordsMimeType);
    // A length that is not a multiple of RecordSize cannot be split into whole records, so nothing
    // is pasted.
    if (bytes.isEmpty() || bytes.size() % SlotImage::RecordSize != 0)
        return;
    QList<QByteArray> records;
    for (qsizetype at = 0; at < bytes.size(); at += SlotImage::RecordSize)
        records.append(bytes.mid(at, SlotImage::RecordSize));
    // Limits the slots named in the undo text to those that exist: from the last slot on there is
    // room for SlotCount - SlotCount + 1 = 1. putRecords() still gets the full list.
    const int count = int(qMin<qsizetype>(records.size(), SlotImage::SlotCount - row + 1));
    applyChange(pasteText(row, count), [row, &records](SlotImage& image) {
        putRecords(image, row, records);
        return std::optional<QString>();
    });
}

void SlotPage::moveRow(int from, int to)
{
    // A problem returned by moveSlot() goes straight to applyChange(), which shows it and drops
    // the copy.
    applyChange(moveText(from, to), [from, to](SlotImage& image) { return moveSlot(image, from, to); });
}

// Reads a CSV list and applies it as a single undo step. A list that cannot be read or does not
// fit the image changes nothing.
void SlotPage::importFromFile()
{
    openDialog_.setDefaultExt(QStringLiteral("*.csv"));
    openDialog_.setFilter(QStringLiteral("CSV list *.csv|*.csv"));
    const std::optional<QString> chosen = openDialog_.execute(link_.prompts());
    if (!chosen || chosen->isEmpty())
        return;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        link_.prompts().error(QStringLiteral("Cannot open file \"%1\". %2").arg(*chosen, file.errorString()));
        return;
    }
    const QString name = QFileInfo(*chosen).fileName();
    const SlotImportList list = readSlotImport(file.readAll());
    if (!list.ok()) {
        link_.prompts().error(QStringLiteral("%1, %2. Nothing imported.").arg(name, list.problem));
        return;
    }
    const bool imported = applyChange(importText(name), [&list](SlotImage& image) {
        // The whole list is checked before the first entry is applied. The image here is the copy
        // taken after any open edit was committed, so the check sees the latest names.
        if (auto problem = slotImportProblem(list.entries, image))
            return problem;
        applySlotImport(image, list.entries);
        return std::optional<QString>();
    });
    // Counts the entries in the list, not the slots that changed; a list equal to the image is
    // reported as imported too.
    if (imported)
        emit noted(QStringLiteral("%1 imported from %2.")
                       .arg(list.entries.size() == 1 ? QStringLiteral("1 slot")
                                                     : QStringLiteral("%1 slots").arg(list.entries.size()),
                            QDir::toNativeSeparators(*chosen)));
}

// Serves two watched objects: the table for refitting its columns, and its viewport for dragging a
// row by its number. dragRow_ holds the row being dragged and is 0 when there is none.
bool SlotPage::eventFilter(QObject* watched, QEvent* event)
{
    // A style sheet sets the table's font when it is polished, after the columns were first fitted.
    if (watched == slotGrid
        && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange || event->type() == QEvent::Resize))
        fitColumns();
    // A row is dragged by its fixed cell in column 0, which takes no selection of its own.
    if (watched != slotGrid->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const int row = slotGrid->rowAt(at.y());
        // rowAt() gives -1 below the last row, so a press on empty space starts no drag. Returning
        // true keeps the press from the view.
        if (mouse->button() == Qt::LeftButton && slotGrid->columnAt(at.x()) == 0 && row >= 1) {
            dragRow_ = row;
            slotGrid->viewport()->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // Swallowed during a drag, so the view does not react to the moving mouse.
        if (dragRow_ >= 1)
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (dragRow_ >= 1) {
            // Cleared before moveRow(), which may show a message: mouse events arriving meanwhile
            // must not count as part of the drag.
            const int from = std::exchange(dragRow_, 0);
            slotGrid->viewport()->unsetCursor();
            const int to = slotGrid->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
            // Letting go outside the rows gives -1, and on the same row there is nothing to move;
            // both end the drag without a change.
            if (to >= 1 && to != from)
                moveRow(from, to);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
