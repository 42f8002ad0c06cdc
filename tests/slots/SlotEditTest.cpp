/*
 * Checks how text typed into the slot table reaches the bytes of a slot image. commitSlotCell
 * writes one cell and reports whether it did. SlotTable remembers the selected cell and commits it
 * when another is selected or the table is left, while showImage goes the other way and fills the
 * cells from the image. Byte positions follow from records of 256 bytes: a row starts at (row - 1)
 * * 256, with the tag in byte 1 and the name in 17 bytes from byte 18.
 */
#include "slots/DemoSlots.h"
#include "slots/SlotTable.h"
#include "slots/SlotTexts.h"

#include "SlotTestPrinters.h"

#include <gtest/gtest.h>

namespace {

const QLocale German(QLocale::German, QLocale::Germany);

SlotImage demoImage()
{
    SlotImage image;
    image.replaceContent(demoSlotBytes());
    return image;
}

TEST(SlotCommit, NameIsCutOrFilledToSeventeenAtTheRecordsNameField)
{
    // The offset is (row - 1) * 256 + 18, for row 3 512 + 18 = 530. Names are stored one byte a
    // character: ü as 0xFC and € as 0x80, its Windows-1252 code. The emoji has no such code and
    // becomes a single ?, although it takes two QChars.
    const struct { int row; const char* typed; const char* stored; qsizetype offset; } cases[] = {
        {3, "Hallo", "Hallo            ", 530},
        {1, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQ", 18},
        {63, "Kanal ü €", "Kanal \xfc \x80        ", 15890},
        {2, "Smile \U0001F600!", "Smile ?!         ", 274},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SlotImage image = demoImage();
        const QByteArray before = image.bytes();
        QString cell = QString::fromUtf8(c.typed);
        EXPECT_TRUE(commitSlotCell(image, SlotNameColumn, c.row, cell));
        const QByteArray stored(c.stored, 17);
        EXPECT_EQ(image.bytes().mid(c.offset, 17), stored);
        EXPECT_EQ(cell.size(), 17);
        // Only six characters are compared because € has no Latin-1 code and would not survive
        // toLatin1().
        EXPECT_EQ(cell.toLatin1().left(6), stored.left(6));
        // Nothing else of the image changes.
        QByteArray expected = before;
        expected.replace(c.offset, 17, stored);
        EXPECT_EQ(image.bytes(), expected);
    }
}

TEST(SlotCommit, TagTakesTheLowBitsOfTheFirstCharacter)
{
    // Each stored value is 192 plus the low four bits of the first character: 7 is 0x37 and gives
    // 199, A is 0x41 and gives 193, the same as 1. Of 15 only the 1 counts.
    const struct { const char* typed; int stored; } cases[] = {
        {"7", 199}, {"A", 193}, {"0", 192}, {"15", 193}, {"?", 207}, {"O", 207},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SlotImage image = demoImage();
        QString cell = QString::fromLatin1(c.typed);
        EXPECT_TRUE(commitSlotCell(image, SlotTagColumn, 1, cell));
        EXPECT_EQ(quint8(image.bytes().at(1)), c.stored);
        EXPECT_EQ(cell, QString::fromLatin1(c.typed));   // left as typed
    }
}

TEST(SlotCommit, TagLetterShowsItsNumberAfterTheNextLoad)
{
    SlotImage image = demoImage();
    SlotTable table(image, German);
    table.showImage();
    table.selectCell(11, 1);
    table.setText(11, 1, QStringLiteral("A"));
    // Moving to another cell is what commits the A; the cell goes on showing it until the image is
    // shown again.
    table.selectCell(2, 1);
    EXPECT_EQ(quint8(image.bytes().at(1)), 193);
    EXPECT_EQ(table.text(11, 1), QStringLiteral("A"));
    table.showImage();
    EXPECT_EQ(table.text(11, 1), QStringLiteral("1"));
}

TEST(SlotCommit, NothingIsWrittenOutsideTheTwoColumnsOrForAnEmptyText)
{
    const struct { int column, row; const char* text; } cases[] = {
        {1, 3, ""}, {11, 3, ""}, {2, 3, "12"}, {3, 3, "USB"}, {0, 3, "x"}, {12, 3, "x"},
        {1, 0, "Name"}, {11, 0, "7"}, {1, 64, "Name"}, {1, -1, "Name"},
    };
    for (const auto& c : cases) {
        SlotImage image = demoImage();
        QString cell = QString::fromLatin1(c.text);
        EXPECT_FALSE(commitSlotCell(image, c.column, c.row, cell)) << c.column << "," << c.row;
        EXPECT_EQ(image.bytes(), demoSlotBytes());
        EXPECT_EQ(cell, QString::fromLatin1(c.text));
    }
}

// A row without a record takes no edit: the image neither grows nor gets a field in bytes that
// were never read, which a save would write and a later load take for a record.
TEST(SlotCommit, ARowWithoutARecordTakesNoEdit)
{
    // Only 1000 bytes are read, while row 10 starts at byte 2304.
    SlotImage unread;
    unread.replaceContent(demoSlotBytes().left(1000));
    unread.resizeForRead();
    // In the 600-byte image the name field of slot 3, bytes 530 to 546, does lie inside, yet the
    // record would run to byte 767. An incomplete record counts as none.
    const struct {
        const char* name;
        SlotImage image;
        int column, row;
        const char* typed;
    } cases[] = {
        {"name beyond the end", [] { SlotImage i; i.replaceContent(QByteArray(300, 'x')); return i; }(), 1, 3, "Neu"},
        {"tag beyond the end", [] { SlotImage i; i.replaceContent(QByteArray(300, 'x')); return i; }(), 11, 63, "7"},
        {"name in a slot cut by the end", [] { SlotImage i; i.replaceContent(QByteArray(600, 'x')); return i; }(), 1, 3,
         "Neu"},
        {"name in a slot not read", unread, 1, 10, "Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotImage image = c.image;
        QString cell = QString::fromLatin1(c.typed);
        EXPECT_FALSE(commitSlotCell(image, c.column, c.row, cell));
        EXPECT_EQ(image.bytes(), c.image.bytes());
        EXPECT_EQ(image.missingSlots(), c.image.missingSlots());
        // A text refused for want of a record is cleared from the cell, where a wrong column or
        // row leaves it as typed.
        EXPECT_EQ(cell, QString());
    }
}

TEST(SlotTable, EditingOnlyInNameAndTagColumns)
{
    // The image is empty here: whether a cell can be edited follows from its column, not from a
    // record.
    SlotImage image;
    SlotTable table(image, German);
    EXPECT_FALSE(table.editing());
    const struct { int column; bool editing; } cases[] = {
        {1, true}, {2, false}, {11, true}, {0, false}, {3, false}, {10, false}, {1, true},
    };
    for (const auto& c : cases) {
        table.selectCell(c.column, 5);
        EXPECT_EQ(table.editing(), c.editing) << c.column;
        EXPECT_EQ(table.selectedColumn(), c.column);
        EXPECT_EQ(table.selectedRow(), 5);
    }
}

TEST(SlotTable, SelectingAndLeavingCommitTheCellSelectedLast)
{
    SlotImage image = demoImage();
    SlotTable table(image, German);
    table.showImage();

    // Before any selection the remembered cell is (0, 0): leaving writes nothing.
    table.leave();
    EXPECT_EQ(image.bytes(), demoSlotBytes());

    table.selectCell(1, 3);
    table.setText(1, 3, QStringLiteral("Hallo"));
    EXPECT_EQ(image.bytes(), demoSlotBytes());   // no check or write while typing
    table.selectCell(1, 4);
    EXPECT_EQ(image.bytes().mid(530, 17), QByteArray("Hallo            "));
    EXPECT_EQ(table.text(1, 3), QStringLiteral("Hallo            "));

    // An emptied name cell is not written back.
    const QByteArray name4 = image.bytes().mid(768 + 18, 17);
    table.setText(1, 4, QString());
    table.leave();
    EXPECT_EQ(image.bytes().mid(768 + 18, 17), name4);
    EXPECT_EQ(table.text(1, 4), QString());

    table.selectCell(11, 2);
    table.setText(11, 2, QStringLiteral("9"));
    table.leave();
    // Slot 2's tag byte: 192 + 9.
    EXPECT_EQ(quint8(image.bytes().at(256 + 1)), 201);
    // The remembered cell stays: leaving again writes the same again.
    table.leave();
    EXPECT_EQ(quint8(image.bytes().at(256 + 1)), 201);
}

TEST(SlotTable, ShowImageEmptiesRowsWithoutARecord)
{
    SlotImage image;
    image.replaceContent(demoSlotBytes());
    SlotTable table(image, German);
    table.showImage();
    // Row 40 must have text first, or finding it empty later would prove nothing.
    EXPECT_FALSE(table.text(1, 40).isEmpty());
    // Three whole records and 100 bytes of the fourth, so row 4 must come out empty too.
    image.replaceContent(demoSlotBytes().left(3 * 256 + 100));
    table.showImage();
    for (int row = 1; row <= 63; ++row) {
        for (int column = 1; column <= 11; ++column)
            EXPECT_EQ(table.text(column, row).isEmpty(), row > 3) << row << "," << column;
    }
}

} // namespace
