#pragma once

#include "slots/SlotRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <bitset>
#include <optional>

// The program's copy of the device's 63 memory slots: record n at (n - 1) * 256, no header.
// Beside the bytes it knows which slots hold a record that really came from a file or from the
// device. Bytes that enter the image any other way are zero, and a slot that holds no real
// record is neither shown nor sent.
class SlotImage {
public:
    static constexpr int SlotCount = 63;
    static constexpr int RecordSize = SlotRecord::Size;
    static constexpr int FullSize = SlotCount * RecordSize; // 16128

    static constexpr qsizetype recordOffset(int slot) { return qsizetype(slot - 1) * RecordSize; }
    static constexpr bool isSlot(qint64 slot) { return slot >= 1 && slot <= SlotCount; }

    const QByteArray& bytes() const { return bytes_; }
    qsizetype size() const { return bytes_.size(); }
    bool isEmpty() const { return bytes_.isEmpty(); }

    // A slot file's content replaces everything, whatever its size. The slots whose whole record
    // lies inside it hold data; bytes beyond slot 63 are kept and saved back.
    void replaceContent(const QByteArray& content);

    // Before a read from the device: the image becomes 16128 bytes. Bytes added are zero and
    // make no slot hold data; bytes beyond slot 63 are dropped.
    void resizeForRead();

    // A record from the device for slot 1 to 63 (or one moved into a slot that holds a record);
    // the slot then holds data. Bytes added before it are zero and make no slot hold data.
    // Returns false (and stores nothing) for another slot number or a record that is not 256
    // bytes.
    bool storeRecord(int slot, QByteArrayView record);

    // A field edited in the table: written at offset. Returns false (and writes nothing) where the
    // field lies beyond the end of the image: an edit never grows the image with made-up slots
    // that a save would write and a later load take for records. Which slots hold data does not
    // change.
    bool writeField(qsizetype offset, QByteArrayView field);

    bool holdsSlot(int slot) const { return isSlot(slot) && held_.test(size_t(slot)); }
    // The record of a slot that holds data; nothing for any other slot.
    std::optional<SlotRecord> record(int slot) const;
    // The slots 1 to 63 that hold no data, in ascending order.
    QList<int> missingSlots() const;

private:
    QByteArray bytes_;
    std::bitset<SlotCount + 1> held_;
};
