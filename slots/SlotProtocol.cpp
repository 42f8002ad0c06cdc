/*
 * Builds the bytes of the slot commands and takes replies apart. Write and clear share one head
 * and differ in the 256 bytes after it; storeSlotReply lets only a reply of kind Record reach the
 * image.
 */
#include "slots/SlotProtocol.h"

#include <QtEndian>

namespace {

QByteArray slotCommandHead(int slot)
{
    // Bytes 2 and 3 keep the zeros of the fill: slot 63 gives 17, 63, 0, 0.
    QByteArray command(4, '\0');
    command[0] = char(SlotProtocol::WriteCode);
    command[1] = char(slot);
    return command;
}

} // namespace

QByteArray slotReadRequest()
{
    return QByteArray(1, char(SlotProtocol::ReadCode));
}

QByteArray slotWriteCommand(int slot, const SlotRecord& record)
{
    return slotCommandHead(slot) + record.bytes();
}

std::optional<QByteArray> slotWriteCommand(const SlotImage& image, int slot)
{
    if (const auto record = image.record(slot))
        return slotWriteCommand(slot, *record);
    return std::nullopt;
}

QByteArray slotClearCommand(int slot)
{
    return slotCommandHead(slot) + QByteArray(SlotRecord::Size, '\0');
}

SlotReply parseSlotReply(QByteArrayView item)
{
    SlotReply reply;
    // A new SlotReply already says WrongLength.
    if (item.size() != SlotProtocol::RecordReplyLength)
        return reply;
    // Set before the range check, so an OtherSlot reply still tells its number. isSlot takes 64
    // bits, so a large value cannot turn negative on the way.
    reply.slot = qFromLittleEndian<quint32>(item.data() + 4);
    if (!SlotImage::isSlot(reply.slot)) {
        reply.kind = SlotReply::Kind::OtherSlot;
        return reply;
    }
    reply.kind = SlotReply::Kind::Record;
    reply.record = SlotRecord(item.sliced(8));
    return reply;
}

SlotReply storeSlotReply(SlotImage& image, QByteArrayView item)
{
    SlotReply reply = parseSlotReply(item);
    if (reply.kind == SlotReply::Kind::Record)
        image.storeRecord(int(reply.slot), reply.record.bytes());
    return reply;
}

QString slotBytesText(int slot)
{
    if (slot == SlotImage::SlotCount)
        return QStringLiteral("16128  OK!");
    return QString::number(qint64(slot) * SlotRecord::Size);
}
