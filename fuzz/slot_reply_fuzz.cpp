// Slot replies of any length and any slot number, stored into an image during a read.
#include "slots/SlotProtocol.h"
#include "slots/SlotTexts.h"

#include <cstdlib>

// Feeds one input to storeSlotReply as a whole reply and aborts when the result kind, the image
// and the record disagree. An accepted reply must change its own slot and nothing else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    const QByteArrayView item(reinterpret_cast<const char*>(data), qsizetype(size));

    SlotImage image;
    image.resizeForRead();
    const QByteArray before = image.bytes();
    const SlotReply reply = storeSlotReply(image, item);

    if (image.size() != SlotImage::FullSize)
        std::abort();
    if (reply.kind != SlotReply::Kind::Record) {
        // Anything but a whole reply for slot 1 to 63 leaves the image as it was.
        if (image.bytes() != before || image.missingSlots().size() != 63)
            std::abort();
        // A reply of exactly the record length may be refused for other reasons, but not for its
        // length.
        if (reply.kind == SlotReply::Kind::WrongLength && size == size_t(SlotProtocol::RecordReplyLength))
            std::abort();
        return 0;
    }
    const int slot = int(reply.slot);
    // The image starts with 63 missing slots, so one stored record leaves 62. The length is tested
    // here first because sliced(8) below needs at least 8 bytes.
    if (size != size_t(SlotProtocol::RecordReplyLength) || !image.holdsSlot(slot) || image.missingSlots().size() != 62)
        std::abort();
    if (image.bytes().mid(SlotImage::recordOffset(slot), SlotRecord::Size) != item.sliced(8).toByteArray())
        std::abort();
    // Zeroing the stored slot must give back the image from before the reply, which shows that no
    // neighbouring slot was touched.
    QByteArray rest = image.bytes();
    rest.replace(SlotImage::recordOffset(slot), SlotRecord::Size, QByteArray(SlotRecord::Size, '\0'));
    if (rest != before)
        std::abort();

    SlotRowTexts row;
    showSlotRecord(reply.record, row, locale);
    if (row[2].size() < 12 || row[11].isEmpty())
        std::abort();
    // The first test keeps an empty optional from being dereferenced; after its 4 leading bytes
    // the command must carry the record unchanged.
    if (!slotWriteCommand(image, slot) || slotWriteCommand(image, slot)->mid(4) != reply.record.bytes())
        std::abort();
    return 0;
}
