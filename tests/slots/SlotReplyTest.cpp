/*
 * Checks how single replies of the device are stored in a slot image, and that the demo data used
 * throughout has the properties the tests rely on. A reply is 264 bytes: a 32-bit code word, a
 * 32-bit slot number and the 256 bytes of the record. storeSlotReply returns what kind of reply it
 * found, and it changes the image only for a record of slot 1 to 63.
 */
#include "slots/DemoSlots.h"
#include "slots/SlotProtocol.h"
#include "support/TestSupport.h"

#include "SlotTestPrinters.h"

#include <gtest/gtest.h>

namespace {

QByteArray replyItem(quint32 slot, const QByteArray& record, quint32 codeWord = 16)
{
    return le32(codeWord) + le32(slot) + record;
}

TEST(SlotReply, RepliesOutOfOrderLandAtTheirSlots)
{
    SlotImage image;
    // Gives the image its full 16128 zero bytes before the first reply, so that slot 63 has a
    // place even if it arrives before the others.
    image.resizeForRead();
    // Slot 5 comes twice: a repeated reply is stored again and still reported as a record.
    const int order[] = {5, 4, 63, 1, 5};
    for (const int slot : order) {
        const SlotReply reply = storeSlotReply(image, replyItem(quint32(slot), demoSlotRecord(slot).bytes()));
        EXPECT_EQ(reply.kind, SlotReply::Kind::Record);
        EXPECT_EQ(reply.slot, quint32(slot));
        EXPECT_EQ(reply.record.bytes(), demoSlotRecord(slot).bytes());
    }
    for (int slot = 1; slot <= 63; ++slot) {
        const bool stored = slot == 1 || slot == 4 || slot == 5 || slot == 63;
        EXPECT_EQ(image.holdsSlot(slot), stored) << slot;
        EXPECT_EQ(image.bytes().mid((slot - 1) * 256, 256),
                  stored ? demoSlotBytes().mid((slot - 1) * 256, 256) : QByteArray(256, '\0'))
            << slot;
    }
    EXPECT_EQ(image.size(), 16128);
    EXPECT_EQ(image.bytes().mid(1024, 256), demoSlotRecord(5).bytes());
}

TEST(SlotReply, OnlyTheLowByteOfTheCodeWordCounts)
{
    SlotImage image;
    image.resizeForRead();
    // The low byte of 0xABCDEF10 is 0x10 = 16, the code the other replies use; the upper three
    // bytes must not matter.
    const SlotReply reply = storeSlotReply(image, replyItem(7, demoSlotRecord(7).bytes(), 0xABCDEF10));
    EXPECT_EQ(reply.kind, SlotReply::Kind::Record);
    EXPECT_TRUE(image.holdsSlot(7));
}

TEST(SlotReply, AnyOtherLengthStoresNothing)
{
    const QByteArray whole = replyItem(2, demoSlotRecord(2).bytes());
    // Among these are the 8 bytes of the head alone, the 256 bytes of a record's length, one byte
    // too few (263), one too many (265), and two complete replies in one item, of which not even
    // the first is stored.
    const QByteArray items[] = {
        QByteArray(), whole.left(1), whole.left(8), whole.left(256), whole.left(263),
        whole + QByteArray(1, '\0'), whole + whole,
    };
    for (const QByteArray& item : items) {
        SlotImage image;
        image.resizeForRead();
        const SlotReply reply = storeSlotReply(image, item);
        EXPECT_EQ(reply.kind, SlotReply::Kind::WrongLength) << item.size();
        EXPECT_EQ(image.bytes(), QByteArray(16128, '\0'));
        EXPECT_EQ(image.missingSlots().size(), 63);
    }
}

TEST(SlotReply, ASlotOutsideOneToSixtyThreeIsIgnored)
{
    // The slot must be compared as a full unsigned 32-bit number. 256 + 5 would pass as slot 5 if
    // only its low byte were read, and the last two are negative when taken as signed.
    for (const quint32 slot : {0u, 64u, 255u, 256u + 5u, 0x80000001u, 0xFFFFFFFFu}) {
        SlotImage image;
        image.replaceContent(demoSlotBytes());
        // The record is filled with x, so storing it in any slot would alter the demo bytes.
        const SlotReply reply = storeSlotReply(image, replyItem(slot, QByteArray(256, 'x')));
        EXPECT_EQ(reply.kind, SlotReply::Kind::OtherSlot) << slot;
        EXPECT_EQ(reply.slot, slot);
        EXPECT_EQ(image.bytes(), demoSlotBytes());
    }
}

TEST(DemoSlots, SixtyThreeNamedSlotsEveryTimeTheSame)
{
    const QByteArray bytes = demoSlotBytes();
    EXPECT_EQ(bytes.size(), 16128);
    // Other tests call demoSlotBytes() again for their expected values, which works only if each
    // call gives the same bytes.
    EXPECT_EQ(demoSlotBytes(), bytes);
    for (int slot = 1; slot <= 63; ++slot) {
        const SlotRecord record(bytes.mid((slot - 1) * 256, 256));
        EXPECT_FALSE(record.slotName().trimmed().isEmpty()) << slot;
        // Modes 0 to 5 are the ones that have a text in the table.
        EXPECT_LT(record.mode(), 6) << slot;
        EXPECT_GT(record.frequency(), 0) << slot;
        EXPECT_EQ(record.tagByte() & 0xF0, 0xC0) << slot;
    }
}

} // namespace
