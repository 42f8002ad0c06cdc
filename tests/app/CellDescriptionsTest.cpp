/*
 * Checks the sentences that explain a table cell in words: recorder list rows, slot grid cells,
 * and the number formats both rely on. The list rows are mostly built by the recorder's own
 * formatter and read back, so a change to the row layout shows up here too. Each test runs a table
 * of inputs against exact expected text.
 */
#include "app/CellDescriptions.h"
#include "recorder/DeviceRecords.h"
#include "recorder/FileListRow.h"
#include "recorder/RecorderProtocol.h"

#include <gtest/gtest.h>

namespace {

// Formats a row and passes it through the field parser, as a described row would be. The size is
// fixed at 4096, which the descriptions give as 1 024 kB, a quarter of the number.
QString listRow(quint32 number, const char* kindCode, quint64 hz)
{
    return FileListRow::fromField(DeviceRecords::formatListRow(number, kindCode, 4096, hz)).text();
}

// An unknown kind is quoted with its trailing blank and keeps its frequency even at 0 Hz, where
// pictures and text leave it out. An unreadable size, "abc", drops only the size from the
// sentence, and an empty row gives an empty description.
TEST(CellDescriptions, ListRowsSayTheirKindInWords)
{
    const struct {
        QString row;
        QString expected;
    } rows[] = {
        {listRow(1, "A ", 7074000), QStringLiteral("recording, 40 960 samples/s, 24-bit I/Q, 7.074 MHz, 1 024 kB")},
        {listRow(2, "B1", 14074000), QStringLiteral("recording, 81 920 samples/s, 32-bit I/Q, 14.074 MHz, 1 024 kB")},
        {listRow(3, "B2", 10136500), QStringLiteral("recording, 163 840 samples/s, 32-bit I/Q, 10.1365 MHz, 1 024 kB")},
        {listRow(4, "B3", 77500), QStringLiteral("recording, 327 680 samples/s, 32-bit I/Q, 77.5 kHz, 1 024 kB")},
        {listRow(5, "S ", 0), QStringLiteral("screen picture, 1 024 kB")},
        {listRow(6, "T ", 0), QStringLiteral("text, 1 024 kB")},
        {listRow(7, "D ", 0), QStringLiteral("record of kind \"D \", 0 Hz, 1 024 kB")},
        {listRow(12345, "B1", 7074000), QStringLiteral("recording, 81 920 samples/s, 32-bit I/Q, 7.074 MHz, 1 024 kB")},
        {QStringLiteral("   1 B1"), QStringLiteral("a row too short to read")},
        {QStringLiteral("   8 B1 abc        7,074,000"), QStringLiteral("recording, 81 920 samples/s, 32-bit I/Q, 7.074 MHz")},
        {QString(), QString()},
    };
    for (const auto& r : rows)
        EXPECT_EQ(describeListRow(r.row), r.expected) << r.row.toStdString();
}

// Row 0 yields the column title alone and column 0 the slot alone. Cell text is passed on
// untouched, hence the two blanks before "0 Ohm".
TEST(CellDescriptions, SlotCellsNameTheirColumnUnitAndSlot)
{
    const struct {
        int column;
        int row;
        QString text;
        QString expected;
    } cells[] = {
        {2, 15, QStringLiteral("07.100.000,0"), QStringLiteral("Slot 15, Frequency (Hz): 07.100.000,0")},
        {7, 3, QStringLiteral(" 0 Ohm"), QStringLiteral("Slot 3, Ohm setting (0 Ohm or 50 Ohm):  0 Ohm")},
        {1, 1, QStringLiteral("DCF77"), QStringLiteral("Slot 1, Name (up to 17 characters, editable): DCF77")},
        {11, 63, QStringLiteral("15"), QStringLiteral("Slot 63, Tag number (0 to 15, editable): 15")},
        {9, 0, QString(), QStringLiteral("Lower band edge (k = kHz, M = MHz)")},
        {0, 8, QString(), QStringLiteral("Slot 8")},
    };
    for (const auto& c : cells)
        EXPECT_EQ(describeSlotCell(c.column, c.row, c.text), c.expected) << c.column << "," << c.row;
    for (int column = 1; column <= 11; ++column)
        EXPECT_FALSE(slotColumnTitle(column).isEmpty()) << column;
}

// Megahertz keep at least three decimals and grow to six when needed: 7000000 gives 7.000, 7074001
// gives 7.074001. Kilohertz carry no padding, so 1000 gives 1.
TEST(CellDescriptions, NumbersInWords)
{
    EXPECT_EQ(groupedNumber(0), QStringLiteral("0"));
    EXPECT_EQ(groupedNumber(999), QStringLiteral("999"));
    EXPECT_EQ(groupedNumber(1000), QStringLiteral("1 000"));
    EXPECT_EQ(groupedNumber(-1234567), QStringLiteral("-1 234 567"));
    EXPECT_EQ(frequencyInWords(500), QStringLiteral("500 Hz"));
    EXPECT_EQ(frequencyInWords(1000), QStringLiteral("1 kHz"));
    EXPECT_EQ(frequencyInWords(7000000), QStringLiteral("7.000 MHz"));
    EXPECT_EQ(frequencyInWords(7074001), QStringLiteral("7.074001 MHz"));
}

}  // namespace
