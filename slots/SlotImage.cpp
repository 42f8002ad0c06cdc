/*
 * Keeps the bytes and the marks in held_ in step. A marked slot always lies wholly inside bytes_,
 * and record() relies on that when it slices without a check of its own.
 */
#include "slots/SlotImage.h"

void SlotImage::replaceContent(const QByteArray& content)
{
    bytes_ = content;
    held_.reset();
    // With 600 bytes, slots 1 and 2 (ending at 256 and 512) are marked; slot 3 would end at 768
    // and is not.
    for (int slot = 1; slot <= SlotCount; ++slot)
        held_.set(size_t(slot), recordOffset(slot) + RecordSize <= bytes_.size());
}

void SlotImage::resizeForRead()
{
    if (bytes_.size() > FullSize)
        bytes_.truncate(FullSize);
    else
        bytes_.append(FullSize - bytes_.size(), '\0');
}

bool SlotImage::storeRecord(int slot, QByteArrayView record)
{
    if (!isSlot(slot) || record.size() != RecordSize)
        return false;
    const qsizetype end = recordOffset(slot) + RecordSize;
    // The image must grow first, because writeField refuses anything past the end. Slot 3 stored
    // into an empty image makes it 768 bytes long.
    if (end > bytes_.size())
        bytes_.append(end - bytes_.size(), '\0');
    writeField(recordOffset(slot), record);
    held_.set(size_t(slot));
    return true;
}

bool SlotImage::writeField(qsizetype offset, QByteArrayView field)
{
    if (offset < 0 || offset + field.size() > bytes_.size())
        return false;
    bytes_.replace(offset, field.size(), field.toByteArray());
    return true;
}

std::optional<SlotRecord> SlotImage::record(int slot) const
{
    if (!holdsSlot(slot))
        return std::nullopt;
    return SlotRecord(QByteArrayView(bytes_).sliced(recordOffset(slot), RecordSize));
}

QList<int> SlotImage::missingSlots() const
{
    QList<int> missing;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        if (!held_.test(size_t(slot)))
            missing.append(slot);
    }
    return missing;
}
