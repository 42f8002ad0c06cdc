#pragma once

#include "slots/SlotImage.h"
#include "slots/SlotTexts.h"

#include <QLocale>
#include <QString>

#include <array>

// The slot table's content and its editing rules, without a widget: 64 rows of 12 texts
// (row 0 and column 0 stay empty), the cell selected last and whether editing is on. Commits
// go into the image given at construction.
class SlotTable {
public:
    static constexpr int RowCount = SlotImage::SlotCount + 1;

    explicit SlotTable(SlotImage& image, const QLocale& locale = QLocale());

    const QLocale& locale() const { return locale_; }
    const SlotImage& image() const { return image_; }
    QString text(int column, int row) const;
    // What the user types into a cell (no check while typing).
    void setText(int column, int row, const QString& text);

    // showSlotRecord for row 1 to 63.
    void showRecord(const SlotRecord& record, int row);
    // After a file load: every slot that holds data is shown, every other row is emptied.
    void showImage();

    // Commits the cell selected last, then selects (column, row); editing is on only in columns
    // 1 and 11. The selection is always allowed.
    void selectCell(int column, int row);
    // Leaving the table commits the cell selected last.
    void leave();
    bool editing() const { return editing_; }
    int selectedColumn() const { return column_; }
    int selectedRow() const { return row_; }

private:
    void commit();
    static bool inside(int column, int row);

    SlotImage& image_;
    QLocale locale_;
    std::array<SlotRowTexts, RowCount> rows_;
    int column_ = 0;
    int row_ = 0;
    bool editing_ = false;
};
