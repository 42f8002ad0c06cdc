#pragma once

#include "link/Prompts.h"
#include "slots/SlotImage.h"
#include "slots/SlotTable.h"
#include "slots/SlotTransfer.h"

#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <optional>

class DeviceLink;
class FileOpenDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The "Speicherplätze" page: the 63 memory slots as a table with their name and tag editable,
// read from, written to and cleared on the device, loaded from and saved to slot files. The file
// operations come through File > Open and File > Save even while the page is not shown.
class SlotPage : public QWidget {
    Q_OBJECT
public:
    // `openDialog` and `saveDialog` are the window's one open dialog and one save dialog, shared
    // with the other pages.
    SlotPage(DeviceLink& link, FileOpenDialog& openDialog, Prompts::FileDialog& saveDialog,
             QWidget* parent = nullptr);
    ~SlotPage() override;

    SlotImage& image() { return image_; }
    SlotTable& table() { return table_; }
    SlotTransfer& transfer() { return transfer_; }
    // Every change the window makes to the image: commits, moves, cuts, pastes, imports.
    QUndoStack& undoStack() { return undoStack_; }

    // Whole rows travel through the clipboard as their records under this type, and as the
    // table's TAB line for other programs.
    static const QString RecordsMimeType;
    // The save dialog's kinds for File > Export: GQRX, SDR++, CSV.
    static const QString ExportFilter;

    QTableWidget* slotGrid = nullptr;
    QLabel* slotsLabel = nullptr;
    QPushButton* readButton = nullptr;
    QLabel* bytesLabel = nullptr;
    QLabel* slotByteCounter = nullptr;
    QPushButton* writeButton = nullptr;
    QPushButton* clearButton = nullptr;
    QLabel* slotFileLabel = nullptr;
    QListWidget* slotFileStatus = nullptr;

signals:
    // What the selected cell holds, for the status line.
    void noted(const QString& text);

public slots:
    void readSlots();
    void writeSlots();
    void clearSlots();
    // File > Open and File > Save at the "Recorder" position: load and save a slot file.
    void loadFromFile();
    // True when the file was written.
    bool saveToFile();
    void selectCell(int column, int row);
    void leaveGrid();

    // The cell being typed in hands its text over and is committed, as leaving the table would.
    void commitPendingEdit() { finishEditing(); }
    // Edits made since the slots were last loaded, read, saved or written to the device.
    bool hasUnsavedEdits() const { return !undoStack_.isClean(); }

    // Editing with undo. The pending cell is committed first, so it is part of what is undone.
    void undo();
    void redo();
    // Edit > Cut, Copy, Paste: the whole record of the current row; a cut leaves zeros behind.
    void cutRow();
    void copyRow();
    void pasteRow();
    // A row dragged by its fixed cell: the record of `from` goes to `to`, those between shift.
    void moveRow(int from, int to);
    // File > Import: names and tags from a CSV list (the open dialog), all lines or none.
    void importFromFile();
    // File > Export: the slots that are not empty as GQRX bookmarks, an SDR++ frequency list or
    // the table as CSV, by the kind chosen in the save dialog. True when the file was written.
    bool exportToFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTable();
    // Columns whose fixed texts would not fit their designed width get the room they need.
    void fitColumns();
    void showStatus(const QString& text);
    // The widget shows what the table model holds for a row (or every row).
    void showRow(int row);
    void showAll();
    void runTransfer(SlotTransfer::Direction direction);
    // Before the cell selected last is committed: a name it cannot store as typed is not
    // committed at all. Returns the name the cell shows again after the commit, and tells why.
    std::optional<QString> refuseUnstorableName();
    // A name typed into row `row` is judged as soon as the editor hands it over (Return, Tab,
    // a click elsewhere): a name the record cannot hold puts the stored one back at once.
    void refuseNameAtOnce(int row);

    // The undo side of editing.
    void commitWithUndo(const std::function<void()>& commit);
    void finishEditing();
    bool applyChange(const QString& text, const std::function<std::optional<QString>(SlotImage&)>& change);
    void showState(const SlotImage& state);

    DeviceLink& link_;
    FileOpenDialog& openDialog_;
    Prompts::FileDialog& saveDialog_;
    // The slot file loaded or saved last: what the save dialog offers (never a picture's name).
    QString slotFileName_;
    SlotImage image_;
    SlotTable table_{image_};
    SlotTransfer transfer_;
    bool showing_ = false;   // the widget is being filled from the model, not edited by the user
    QUndoStack undoStack_;
    int dragRow_ = 0;        // the row whose fixed cell the mouse pressed, while it is held
    // A name refused as it was handed over: the row and the stored name the cell shows again
    // once the selection moves on, and why (said after the next cell's description).
    struct RefusedName {
        int row;
        QString stored;
    };
    std::optional<RefusedName> refusedName_;
    QString refusal_;
};
