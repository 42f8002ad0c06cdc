#include "slots/DemoSlots.h"
#include "slots/SlotMoves.h"

#include "SlotTestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

SlotImage demoImage(qsizetype size = SlotImage::FullSize)
{
    SlotImage image;
    image.replaceContent(demoSlotBytes().left(size));
    return image;
}

QByteArray recordOf(const SlotImage& image, int slot)
{
    return image.bytes().mid(SlotImage::recordOffset(slot), SlotImage::RecordSize);
}

// Each case names, for the slots it changes, which demo record each of them holds afterwards;
// every other slot keeps its own, and every record arrives with all of its 256 bytes.
TEST(SlotMoves, WholeRecordsTravelUnchanged)
{
    const struct {
        const char* name;
        std::function<std::optional<QString>(SlotImage&)> change;
        std::map<int, int> holds;   // slot -> demo record it holds now
    } cases[] = {
        {"copy 3 to 7", [](SlotImage& i) { return copySlot(i, 3, 7); }, {{7, 3}}},
        {"copy onto itself", [](SlotImage& i) { return copySlot(i, 9, 9); }, {}},
        {"swap 2 and 60", [](SlotImage& i) { return swapSlots(i, 2, 60); }, {{2, 60}, {60, 2}}},
        {"move 5 up to 2", [](SlotImage& i) { return moveSlot(i, 5, 2); }, {{2, 5}, {3, 2}, {4, 3}, {5, 4}}},
        {"move 2 down to 5", [](SlotImage& i) { return moveSlot(i, 2, 5); }, {{2, 3}, {3, 4}, {4, 5}, {5, 2}}},
        {"move 63 to 60", [](SlotImage& i) { return moveSlot(i, 63, 60); }, {{60, 63}, {61, 60}, {62, 61}, {63, 62}}},
        {"put two records at 62",
         [](SlotImage& i) {
             EXPECT_EQ(putRecords(i, 62, {demoSlotRecord(10).bytes(), demoSlotRecord(11).bytes(),
                                          demoSlotRecord(12).bytes()}),
                       2);
             return std::optional<QString>();
         },
         {{62, 10}, {63, 11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotImage image = demoImage();
        EXPECT_EQ(c.change(image), std::nullopt);
        ASSERT_EQ(image.size(), SlotImage::FullSize);
        EXPECT_TRUE(image.missingSlots().isEmpty());
        for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
            const auto moved = c.holds.find(slot);
            const int expected = moved == c.holds.end() ? slot : moved->second;
            EXPECT_EQ(recordOf(image, slot), demoSlotRecord(expected).bytes()) << "slot " << slot;
        }
    }
}

TEST(SlotMoves, TakeRecordsAndEmptySlot)
{
    SlotImage image = demoImage();
    EXPECT_EQ(takeRecords(image, 62, 5), (QList<QByteArray>{demoSlotRecord(62).bytes(), demoSlotRecord(63).bytes()}));
    emptySlot(image, 4);
    EXPECT_EQ(recordOf(image, 4), QByteArray(256, '\0'));
    EXPECT_TRUE(image.holdsSlot(4));
}

// A slot taken from must hold a record that came from a file or the device; a refusal leaves
// every byte where it was.
TEST(SlotMoves, RefusalsLeaveTheImageAsItWas)
{
    const struct {
        const char* name;
        std::function<std::optional<QString>(SlotImage&)> change;
        const char* problem;
    } cases[] = {
        {"copy from a slot beyond the file", [](SlotImage& i) { return copySlot(i, 5, 1); }, "slot 5 holds no record"},
        {"copy to slot 64", [](SlotImage& i) { return copySlot(i, 1, 64); }, "slot 64 is not 1 to 63"},
        {"copy from slot 0", [](SlotImage& i) { return copySlot(i, 0, 1); }, "slot 0 is not 1 to 63"},
        {"swap with a slot beyond the file", [](SlotImage& i) { return swapSlots(i, 1, 9); }, "slot 9 holds no record"},
        {"move across a slot beyond the file", [](SlotImage& i) { return moveSlot(i, 1, 6); }, "slot 5 holds no record"},
        // The far end is the first slot the file lacks, in either direction.
        {"move down to the first slot beyond the file", [](SlotImage& i) { return moveSlot(i, 1, 5); },
         "slot 5 holds no record"},
        {"move up from the first slot beyond the file", [](SlotImage& i) { return moveSlot(i, 5, 2); },
         "slot 5 holds no record"},
        // A copy must not fill the file up with empty slots on its way to the target.
        {"copy to the first slot beyond the file", [](SlotImage& i) { return copySlot(i, 1, 5); },
         "slot 5 holds no record"},
        {"copy to slot 63 beyond the file", [](SlotImage& i) { return copySlot(i, 2, 63); }, "slot 63 holds no record"},
        {"put records across the end of the file",
         [](SlotImage& i) {
             EXPECT_EQ(putRecords(i, 5, {demoSlotRecord(10).bytes()}), 0);
             return std::optional<QString>(QStringLiteral("none put"));
         },
         "none put"},
        {"empty a slot beyond the file",
         [](SlotImage& i) {
             emptySlot(i, 40);
             return std::optional<QString>(QStringLiteral("none emptied"));
         },
         "none emptied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotImage image = demoImage(4 * 256 + 100);
        const QByteArray before = image.bytes();
        EXPECT_EQ(c.change(image), QString::fromLatin1(c.problem));
        EXPECT_EQ(image.bytes(), before);
        EXPECT_EQ(image.size(), 4 * 256 + 100);
        EXPECT_EQ(image.missingSlots().size(), 59);
    }
}

} // namespace
