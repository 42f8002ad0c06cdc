#pragma once

#include "slots/SlotImage.h"
#include "slots/SlotRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// What travels for the memory slots: the read, write and clear commands and the slot reply.

namespace SlotProtocol {
constexpr quint8 ReadCode = 16;    // the byte alone: the next slot's record, please
constexpr quint8 WriteCode = 17;   // write and clear: code, slot, 0, 0, 256 record bytes
constexpr int WriteCommandLength = 260;
// The reply to a read request, in the common table: code word, slot number, 256 record bytes.
// It takes the rest of its frame.
constexpr qint32 RecordReply = ReadCode;
constexpr int RecordReplyLength = 264;
static_assert(WriteCommandLength == 4 + SlotRecord::Size && RecordReplyLength == 8 + SlotRecord::Size);
}  // namespace SlotProtocol

// The read request is the command byte alone: a slot number after it would reach the device
// as a command byte of its own. The reply names the slot it carries.
QByteArray slotReadRequest();
// 17, slot, 0, 0 and the record.
QByteArray slotWriteCommand(int slot, const SlotRecord& record);
// The write command for a slot that holds data; nothing for a slot the image does not hold,
// so a record that was never read is never sent.
std::optional<QByteArray> slotWriteCommand(const SlotImage& image, int slot);
// 17, slot, 0, 0 and 256 zero bytes.
QByteArray slotClearCommand(int slot);

struct SlotReply {
    enum class Kind {
        Record,       // slot 1 to 63 with its record
        OtherSlot,    // a whole item for a slot outside 1 to 63: stores nothing, is ignored
        WrongLength,  // "Error on reading!", stores nothing
    };
    Kind kind = Kind::WrongLength;
    quint32 slot = 0;
    SlotRecord record;
};

// item runs from the reply's code word to the end of its frame; only 264 bytes make a reply.
SlotReply parseSlotReply(QByteArrayView item);
// Parses the item and stores a record reply into the image.
SlotReply storeSlotReply(SlotImage& image, QByteArrayView item);

// The byte count shown after slot n: n * 256, and "16128  OK!" once slot 63 is done.
QString slotBytesText(int slot);

// The texts of the slot transfer.
inline const QString SlotReadStartText = QStringLiteral("Try to read out...");
inline const QString SlotReadDoneText = QStringLiteral("Read from QVN34!");
inline const QString SlotReplyErrorText = QStringLiteral("Error on reading!");
inline const QString SlotWriteErrorText = QStringLiteral("Error on saving!");
inline const QString SlotClearErrorText = QStringLiteral("Fehler beim Speichern!");
inline const QString SlotClearQuestion = QStringLiteral("Wirklich alle Speicherplätze im QVN34 löschen?");
