/*
 * Checks the texts that a slot record shows in its table row, and the conversions behind them.
 * showSlotRecord fills a SlotRowTexts whose indexes 1 to 11 are the columns; a value without a
 * text leaves the former text standing, so the row passed in is input as well as output. The tests
 * set values through the setters of SlotRecord or directly in its bytes and compare with literal
 * texts. Further tests cover the Windows-1252 conversion of names and the short form of slot
 * lists.
 */
#include "slots/SlotTable.h"
#include "slots/SlotTexts.h"
#include "slots/Windows1252.h"

#include "SlotTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The two locales use point and comma the opposite way round, so a fixed separator in the code
// would fail one of them.
const QLocale German(QLocale::German, QLocale::Germany);
const QLocale English(QLocale::English, QLocale::UnitedStates);

TEST(SlotTexts, FrequencyIsFilledAtTheFrontToTwelveCharacters)
{
    // The value is in tenths. Its text is laid over the right end of a zero pattern of twelve
    // characters: 1'234'567 gives 123.456,7, and the first three characters 00. stay in front. A
    // sign lands inside the pattern the same way, so -15 gives 00.000.0-1,5. Texts longer than
    // twelve characters are kept whole. The smallest value is written as a subtraction because
    // 2'147'483'648 does not fit an int.
    const struct { qint32 tenths; const char* german; const char* english; } cases[] = {
        {71'000'000, "07.100.000,0", "07,100,000.0"},
        {0, "00.000.000,0", "00,000,000.0"},
        {-15, "00.000.0-1,5", "00,000,0-1.5"},
        {5, "00.000.000,5", "00,000,000.5"},
        {1'234'567, "00.123.456,7", "00,123,456.7"},
        {999'999'999, "99.999.999,9", "99,999,999.9"},
        {-123'456'789, "-12.345.678,9", "-12,345,678.9"},
        {2'147'483'647, "214.748.364,7", "214,748,364.7"},
        {-2'147'483'647 - 1, "-214.748.364,8", "-214,748,364.8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slotFrequencyText(c.tenths, German), QString::fromUtf8(c.german)) << c.tenths;
        EXPECT_EQ(slotFrequencyText(c.tenths, English), QString::fromUtf8(c.english)) << c.tenths;
    }
}

TEST(SlotTexts, SignedWordCarriesASignColumn)
{
    // Values above zero get one blank and a plus sign; zero and negative values get two blanks,
    // and the minus follows them.
    const struct { qint16 value; const char* german; } cases[] = {
        {700, " +700"}, {0, "  0"}, {-700, "  -700"}, {1, " +1"}, {-1, "  -1"},
        {32767, " +32.767"}, {-32768, "  -32.768"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slotSignedWordText(c.value, German), QString::fromUtf8(c.german)) << c.value;
    EXPECT_EQ(slotSignedWordText(-1234, English), QStringLiteral("  -1,234"));
}

// Changes one raw byte in a copy of the record. This allows tag bytes with any high bits, not just
// a tag number.
SlotRecord withByte(const SlotRecord& r, int offset, int value)
{
    QByteArray bytes = r.bytes();
    bytes[offset] = char(value);
    return SlotRecord(bytes);
}

SlotRecord fullRecord()
{
    SlotRecord r;
    // The name has twelve characters. EveryColumnOfARecord expects five blanks after it, as the
    // field is filled up to 17.
    r.setSlotName("Radio K\xf6ln \x80");  // Windows-1252: ö and the euro sign
    r.setFrequency(71'000'000);
    r.setMode(3);
    r.setUnsignedWord(65535);
    r.setSignedWord(-700);
    // 7 instead of 1: a flag counts as set whenever it is not zero, and shows " 1 kHz" here.
    r.setKilohertzFlag(7);
    r.setOhmFlag(0);
    r.setDecibelFlag(1);
    r.setLowerEdgeChoice(7);
    r.setUpperEdgeChoice(1);
    r.setTagNumber(12);
    return r;
}

TEST(SlotTexts, EveryColumnOfARecord)
{
    SlotRowTexts row;
    showSlotRecord(fullRecord(), row, German);
    // Index 0 belongs to no column and stays empty, so that the index equals the column number.
    const char* const expected[12] = {
        "", "Radio Köln €     ", "07.100.000,0", "USB", "65.535", "  -700",
        " 1 kHz", "50 Ohm", "20 dB", "AUS", "170k", "12",
    };
    for (int column = 0; column < 12; ++column)
        EXPECT_EQ(row[size_t(column)], QString::fromUtf8(expected[column])) << "column " << column;
}

TEST(SlotTexts, TablesOfModesFlagsAndEdges)
{
    const char* const modes[] = {"Auto", "DSB", "LSB", "USB", "SSB", "CW"};
    const char* const lower[] = {"Auto", "1,8M", "3,5M", "7,0M", "10M", "14M", "50M", "AUS"};
    const char* const upper[] = {"Auto", "170k", "2,0M", "3,8M", "7,2M", "11M", "54M", "AUS"};
    // There are eight edge choices but only six modes, so v % 6 keeps the mode inside its table.
    // The flags are never set here, which gives the same three texts each time.
    for (int v = 0; v < 8; ++v) {
        SlotRecord r;
        r.setMode(quint8(v % 6));
        r.setLowerEdgeChoice(quint8(v));
        r.setUpperEdgeChoice(quint8(v));
        SlotRowTexts row;
        showSlotRecord(r, row, German);
        EXPECT_EQ(row[3], QString::fromLatin1(modes[v % 6]));
        EXPECT_EQ(row[9], QString::fromLatin1(lower[v]));
        EXPECT_EQ(row[10], QString::fromLatin1(upper[v]));
        EXPECT_EQ(row[6], QStringLiteral("75 kHz"));
        EXPECT_EQ(row[7], QStringLiteral("50 Ohm"));
        EXPECT_EQ(row[8], QStringLiteral(" 0 dB"));
    }
    SlotRecord flags;
    // Only the highest bit is set, which must count as set just like 1.
    flags.setOhmFlag(0x80);
    SlotRowTexts row;
    showSlotRecord(flags, row, German);
    EXPECT_EQ(row[7], QStringLiteral(" 0 Ohm"));
}

TEST(SlotTexts, ValuesOutsideATableKeepTheOldText)
{
    SlotRowTexts row;
    showSlotRecord(fullRecord(), row, German);
    // Modes end at 5 and edges at 7, so 6 and 8 are the first values without a text and 255 is the
    // largest a byte can hold.
    const struct { int mode, lower, upper; } cases[] = {{9, 8, 8}, {6, 255, 200}, {255, 9, 8}};
    for (const auto& c : cases) {
        // Each case starts from a copy of the filled row, so the texts expected to remain are USB,
        // AUS and 170k every time.
        SlotRowTexts shown = row;
        SlotRecord r = fullRecord();
        r.setMode(quint8(c.mode));
        r.setLowerEdgeChoice(quint8(c.lower));
        r.setUpperEdgeChoice(quint8(c.upper));
        r.setFrequency(0);
        r = withByte(r, SlotRecord::TagByteOffset, 197);
        showSlotRecord(r, shown, German);
        EXPECT_EQ(shown[3], QStringLiteral("USB"));
        EXPECT_EQ(shown[9], QStringLiteral("AUS"));
        EXPECT_EQ(shown[10], QStringLiteral("170k"));
        EXPECT_EQ(shown[2], QStringLiteral("00.000.000,0"));   // the others are replaced
        EXPECT_EQ(shown[11], QStringLiteral("5"));              // TagByte 197 AND 15
    }
    SlotRowTexts tags;
    // The tag is the low four bits, whatever the upper ones are: 0x35 shows 5, 0x0F shows 15, 0xF0
    // shows 0 and 0xC7 shows 7.
    for (const int tagByte : {0x35, 0x0F, 0xF0, 0xC7}) {
        showSlotRecord(withByte(SlotRecord(), SlotRecord::TagByteOffset, tagByte), tags, German);
        EXPECT_EQ(tags[11], QString::number(tagByte & 15));
    }
    // A row that was never filled has no former text to keep, so the cell stays empty.
    SlotRowTexts empty;
    SlotRecord r;
    r.setMode(9);
    showSlotRecord(r, empty, German);
    EXPECT_EQ(empty[3], QString());
}

TEST(SlotTexts, NameEndsAtTheFirstZeroOrAfterSeventeenBytes)
{
    // The lengths are given where a field contains zeros or fewer than 17 characters. Byte 0x81
    // has no character in Windows-1252 and is shown as U+0081, so that it can be turned back.
    const struct { QByteArray field; const char* shown; } cases[] = {
        {QByteArray("ABC\0DEFGHIJKLMNOPQ", 17), "ABC"},
        {QByteArray("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOPQ"},
        {QByteArray(17, '\0'), ""},
        {QByteArray("\xe4\xf6\xfc\xdf\x80\x9f\x81", 7) + QByteArray(10, '\0'), "äöüß€Ÿ\u0081"},
    };
    for (const auto& c : cases) {
        QByteArray bytes(SlotRecord::Size, '\0');
        bytes.replace(SlotRecord::SlotNameOffset, 17, c.field);
        bytes[SlotRecord::SlotNameOffset + 17] = 'X';   // the byte after the name is not part of it
        SlotRowTexts row;
        showSlotRecord(SlotRecord(bytes), row, German);
        EXPECT_EQ(row[1], QString::fromUtf8(c.shown));
    }
}

TEST(SlotTexts, EveryNameByteSurvivesTheTripThroughTheCell)
{
    // All 256 values are tried because a name cell that is read and written back must not alter a
    // byte, including bytes that Windows-1252 leaves undefined.
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString text = fromWindows1252(byte);
        ASSERT_EQ(text.size(), 1) << b;
        EXPECT_EQ(toWindows1252(text), byte) << b;
    }
    EXPECT_EQ(fromWindows1252("\x80\x8a\x9f\xe4"), QStringLiteral("\u20ac\u0160\u0178\u00e4"));
    // A character that Windows-1252 lacks becomes one question mark. The emoji takes two QChars in
    // the string and must still give only one.
    EXPECT_EQ(toWindows1252(QStringLiteral("\u0394\u20ac\U0001F600x")), QByteArray("?\x80?x"));
}

TEST(SlotTexts, SlotNumbersAsRuns)
{
    // Two neighbours already form a run, so 4 and 5 give 4-5, while 2 and 5 stay apart. An empty
    // list gives an empty text.
    const struct { QList<int> numbers; const char* text; } cases[] = {
        {{}, ""}, {{4}, "4"}, {{4, 5}, "4-5"}, {{2, 5, 7, 8, 9}, "2, 5, 7-9"}, {{1, 2, 3, 63}, "1-3, 63"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slotNumbersText(c.numbers), QString::fromLatin1(c.text));
}

} // namespace
