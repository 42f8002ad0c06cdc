/*
 * Copies, swaps and shifts whole records by way of record() and storeRecord(). The three functions
 * that return a reason check every slot they touch before the first store, so a refusal never
 * leaves a half-done move.
 */
#include "slots/SlotMoves.h"

#include <QtGlobal>

namespace {

std::optional<QString> notASlot(int slot)
{
    if (SlotImage::isSlot(slot))
        return std::nullopt;
    return QStringLiteral("slot %1 is not 1 to 63").arg(slot);
}

std::optional<QString> noRecord(const SlotImage& image, int slot)
{
    if (auto problem = notASlot(slot))
        return problem;
    if (image.holdsSlot(slot))
        return std::nullopt;
    return QStringLiteral("slot %1 holds no record").arg(slot);
}

} // namespace

std::optional<QString> copySlot(SlotImage& image, int from, int to)
{
    for (const int slot : {from, to}) {
        if (auto problem = noRecord(image, slot))
            return problem;
    }
    image.storeRecord(to, image.record(from)->bytes());
    return std::nullopt;
}

std::optional<QString> swapSlots(SlotImage& image, int a, int b)
{
    for (const int slot : {a, b}) {
        if (auto problem = noRecord(image, slot))
            return problem;
    }
    // Taken out first, since the next line overwrites slot a.
    const QByteArray first = image.record(a)->bytes();
    image.storeRecord(a, image.record(b)->bytes());
    image.storeRecord(b, first);
    return std::nullopt;
}

std::optional<QString> moveSlot(SlotImage& image, int from, int to)
{
    for (int slot = qMin(from, to); slot <= qMax(from, to); ++slot) {
        if (auto problem = noRecord(image, slot))
            return problem;
    }
    const QByteArray moving = image.record(from)->bytes();
    const int step = from < to ? 1 : -1;
    // Each slot takes its neighbour's record before that neighbour is overwritten. Moving 2 to 5
    // fills 2, 3, 4 from 3, 4, 5; moving 5 to 2 fills 5, 4, 3 from 4, 3, 2. The record set aside
    // then goes to the free end.
    for (int slot = from; slot != to; slot += step)
        image.storeRecord(slot, image.record(slot + step)->bytes());
    image.storeRecord(to, moving);
    return std::nullopt;
}

QList<QByteArray> takeRecords(const SlotImage& image, int first, int count)
{
    QList<QByteArray> records;
    // Slots without a record are passed over, so the list can be shorter than count and a position
    // in it need not match a slot.
    for (int slot = first; slot < first + count && SlotImage::isSlot(slot); ++slot) {
        if (const auto record = image.record(slot))
            records.append(record->bytes());
    }
    return records;
}

int putRecords(SlotImage& image, int first, const QList<QByteArray>& records)
{
    int stored = 0;
    for (const QByteArray& record : records) {
        // Stops at the first record that does not fit: four records from slot 62 on give 2.
        if (!image.holdsSlot(first + stored) || !image.storeRecord(first + stored, record))
            break;
        ++stored;
    }
    return stored;
}

void emptySlot(SlotImage& image, int slot)
{
    if (image.holdsSlot(slot))
        image.storeRecord(slot, SlotRecord().bytes());
}
