/*
 * Keeps the displayed texts apart from the image: typing changes only the text array, and a cell's
 * text is offered to the image when the selection moves or the table is left. Showing records
 * fills the texts in the other direction.
 */
#include "slots/SlotTable.h"

SlotTable::SlotTable(SlotImage& image, const QLocale& locale)
    : image_(image)
    , locale_(locale)
{
}

bool SlotTable::inside(int column, int row)
{
    return column >= 0 && column < SlotTextColumns && row >= 0 && row < RowCount;
}

QString SlotTable::text(int column, int row) const
{
    return inside(column, row) ? rows_[size_t(row)][size_t(column)] : QString();
}

void SlotTable::setText(int column, int row, const QString& text)
{
    if (inside(column, row))
        rows_[size_t(row)][size_t(column)] = text;
}

void SlotTable::showRecord(const SlotRecord& record, int row)
{
    if (SlotImage::isSlot(row))
        showSlotRecord(record, rows_[size_t(row)], locale_);
}

void SlotTable::showImage()
{
    for (int row = 1; row <= SlotImage::SlotCount; ++row) {
        if (const auto record = image_.record(row))
            showRecord(*record, row);
        else
            rows_[size_t(row)] = SlotRowTexts();
    }
}

void SlotTable::selectCell(int column, int row)
{
    // Must run before column_ and row_ change, because it writes back the cell they still name.
    commit();
    editing_ = column == SlotNameColumn || column == SlotTagColumn;
    column_ = column;
    row_ = row;
}

void SlotTable::leave()
{
    commit();
}

void SlotTable::commit()
{
    // The text goes in by reference, so the commit can replace what the cell shows.
    if (inside(column_, row_))
        commitSlotCell(image_, column_, row_, rows_[size_t(row_)][size_t(column_)]);
}
