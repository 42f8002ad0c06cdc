/*
 * Checks the helpers that build records and list rows in the device's format. Bytes go through
 * rawRecord into a Record that gives its length in units of 256 bytes and is read back in blocks
 * of 4096, so 16 units fill one block. The remaining tests pin the repeatable test bytes and the
 * column layout of a list row.
 */
#include "recorder/DeviceRecords.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceRecords, RawRecordPadsTheLastBlockWithFF)
{
    const QByteArray bytes = DeviceRecords::demoBytes(25600, 7);
    const DeviceRecords::Record record = DeviceRecords::rawRecord(bytes, 0x40);
    EXPECT_EQ(record.flags, 0x40);
    EXPECT_EQ(record.announcedLength, 100u);
    ASSERT_EQ(record.blockCount(), 7u);   // 7 x 16 >= 100: the 7-block file
    EXPECT_EQ(record.data.left(bytes.size()), bytes);
    EXPECT_EQ(record.data.mid(bytes.size()), QByteArray(28672 - 25600, '\xFF'));
    EXPECT_EQ(record.block(6).size(), 4096);
    EXPECT_TRUE(record.block(7).isEmpty());

    EXPECT_EQ(DeviceRecords::rawRecord(QByteArray(4096 * 16, 'x'), 0).blockCount(), 16u);
    EXPECT_EQ(DeviceRecords::rawRecord(QByteArray(4096 * 16 + 1, 'x'), 0).blockCount(), 17u);
    // Units round up: 65536 bytes fill 256 units, and one byte more opens the 257th, which in turn
    // needs a 17th block.
    EXPECT_EQ(DeviceRecords::unitsFor(4096 * 16 + 1), 257u);
}

TEST(DeviceRecords, DemoBytesAreRepeatableAndVaried)
{
    const QByteArray a = DeviceRecords::demoBytes(4096, 1);
    EXPECT_EQ(a, DeviceRecords::demoBytes(4096, 1));
    EXPECT_NE(a, DeviceRecords::demoBytes(4096, 2));
    EXPECT_GT(a.count(a.at(0)), 0);
    // An even spread of 4096 bytes over 256 values gives about 16 of each, so 100 leaves ample
    // room.
    EXPECT_LT(a.count(a.at(0)), 100);   // not one byte repeated
}

TEST(DeviceRecords, GroupedFrequency)
{
    EXPECT_EQ(DeviceRecords::groupedFrequency(0), QByteArray("0"));
    EXPECT_EQ(DeviceRecords::groupedFrequency(999), QByteArray("999"));
    EXPECT_EQ(DeviceRecords::groupedFrequency(1000), QByteArray("1,000"));
    EXPECT_EQ(DeviceRecords::groupedFrequency(7074000), QByteArray("7,074,000"));
    EXPECT_EQ(DeviceRecords::groupedFrequency(144800000), QByteArray("144,800,000"));
}

TEST(DeviceRecords, ListRowLayout)
{
    // The size is passed in 256-byte units and printed divided by four, so 400 becomes 100.
    EXPECT_EQ(DeviceRecords::formatListRow(3, "B1", 400, 7074000),
              QByteArray("   3 B1    100    7,074,000"));
    // Five digits overflow the four-character number field and push the later columns right by
    // one.
    EXPECT_EQ(DeviceRecords::formatListRow(12345, "S ", 1600, 0),
              QByteArray("12345 S     400            0"));
    // A longer code is cut to two characters, a shorter one filled with a blank.
    EXPECT_EQ(DeviceRecords::formatListRow(1, "T", 4, 0).mid(5, 2), QByteArray("T "));
    EXPECT_EQ(DeviceRecords::formatListRow(1, "XYZ", 4, 0).mid(5, 3), QByteArray("XY "));
}

} // namespace
