// Slot files of any size, shown in the table and edited. The first bytes of the input choose the
// edit (slot, column, typed text); the rest is the file.
#include "slots/SlotTable.h"
#include "slots/SlotTableExport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    if (size < 3)
        return 0;
    const int row = data[0] % 66 - 1;             // -1 .. 64, a few outside the table
    const int column = data[1] % 2 ? SlotTagColumn : SlotNameColumn;
    const size_t typedLength = data[2] % 32;
    if (size < 3 + typedLength)
        return 0;
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(typedLength));
    const QByteArray file(reinterpret_cast<const char*>(data + 3 + typedLength), qsizetype(size - 3 - typedLength));

    SlotImage image;
    image.replaceContent(file);
    SlotTable table(image, locale);
    table.showImage();
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        const bool whole = qsizetype(slot) * SlotRecord::Size <= file.size();
        if (image.holdsSlot(slot) != whole || table.text(2, slot).isEmpty() == whole)
            std::abort();
    }
    // One line of twelve fields per slot, whatever bytes the names hold.
    const QString tabText = slotTableTabText(table);
    if (tabText.count(QLatin1Char('\n')) != SlotImage::SlotCount
        || tabText.count(QLatin1Char('\t')) != SlotImage::SlotCount * (SlotTextColumns - 1))
        std::abort();
    (void)slotTableCsv(table);

    table.selectCell(column, row);
    table.setText(column, row, typed);
    table.leave();

    // Only a slot whose whole record the file holds takes an edit: the image never grows.
    const bool writes = row >= 1 && row <= SlotImage::SlotCount && !typed.isEmpty()
                        && qsizetype(row) * SlotRecord::Size <= file.size();
    const qsizetype offset = SlotImage::recordOffset(row)
        + (column == SlotNameColumn ? SlotRecord::SlotNameOffset : SlotRecord::TagByteOffset);
    const qsizetype width = column == SlotNameColumn ? SlotRecord::SlotNameLength : 1;
    if (!writes) {
        if (image.bytes() != file)
            std::abort();
        return 0;
    }
    if (image.size() != file.size())
        std::abort();
    // Everything outside the edited field is the file's own.
    QByteArray expected = file;
    expected.replace(offset, width, image.bytes().mid(offset, width));
    if (image.bytes() != expected)
        std::abort();
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        if (image.holdsSlot(slot) != (qsizetype(slot) * SlotRecord::Size <= file.size()))
            std::abort();
    }
    if (column == SlotTagColumn && (quint8(image.bytes().at(offset)) & 0xF0) != 0xC0)
        std::abort();
    return 0;
}
