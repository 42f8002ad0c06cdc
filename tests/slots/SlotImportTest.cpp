/*
 * Checks the import of slot names and tags from a CSV list. readSlotImport turns the bytes into
 * entries or a problem text, slotImportProblem compares the entries with an image, and
 * applySlotImport writes them into it. The expected images are the demo bytes with just the named
 * fields patched, so a stray write anywhere else fails the comparison. The last test sends the
 * table's own CSV export back through the import.
 */
#include "slots/DemoSlots.h"
#include "slots/SlotImport.h"
#include "slots/SlotTable.h"
#include "slots/SlotTableExport.h"

#include "SlotTestPrinters.h"

#include <gtest/gtest.h>

namespace {

SlotImage demoImage()
{
    SlotImage image;
    image.replaceContent(demoSlotBytes());
    return image;
}

// What one CSV line is expected to change in the demo image. The test patches these values into
// the demo bytes itself, so they are stored bytes and not the texts of the list.
struct Change {
    int slot;
    // Must point to at least 17 bytes, since the test copies that many. The text is in
    // Windows-1252 and filled up with blanks.
    const char* name;   // the 17 bytes stored, or null for none
    // The whole stored byte, not the tag: the high bits 0xC0 are included, so tag 5 is 192 + 5 =
    // 197.
    int tagByte;        // -1 for none
};

// Lines that can all be imported, and what they change; nothing else of the image changes.
TEST(SlotImport, GoodListsChangeTheNamesAndTagsTheyGive)
{
    // The lists are UTF-8 and the record is Windows-1252: in the BOM case the two bytes C3 BC
    // become the single byte FC, and the three bytes E2 82 AC become 80. Blank lines and lines
    // starting with # give no entry.
    const struct {
        const char* name;
        QByteArray csv;
        std::vector<Change> changes;
    } cases[] = {
        {"plain", "Slot,Name,Tag\n3,Hallo,5\n", {{3, "Hallo            ", 197}}},
        {"BOM, CRLF, comments and blank lines",
         "\xEF\xBB\xBF# from the club list\r\nSlot,Name,Tag\r\n\r\n# 63 too\r\n1,Kanal \xC3\xBC \xE2\x82\xAC,0\r\n63,X,15\r\n",
         {{1, "Kanal \xFC \x80        ", 192}, {63, "X                ", 207}}},
        {"columns in another order, others ignored", "Tag,Remark,Name,Slot\n4,whatever,Neu,10\n",
         {{10, "Neu              ", 196}}},
        {"quotes around a comma and a quote", "Slot,Name,Tag\n2,\"Say \"\"hi\"\", ok\",\n",
         {{2, "Say \"hi\", ok     ", -1}}},
        {"an empty name or tag leaves the field", "Slot,Name,Tag\n5,,3\n6,Only name,\n",
         {{5, nullptr, 195}, {6, "Only name        ", -1}}},
        {"seventeen characters fill the field", "Slot,Name,Tag\n7,ABCDEFGHIJKLMNOPQ,1\n",
         {{7, "ABCDEFGHIJKLMNOPQ", 193}}},
        {"only the header", "Slot,Name,Tag\n", {}},
        {"numbers with blanks around them", "Slot , Name , Tag\n 8 ,Acht, 2 \n", {{8, "Acht             ", 194}}},
        // Every line end reads alike, also mixed and without one at the end.
        {"CR line ends", "Slot,Name,Tag\r3,Hallo,5\r4,Welt,6\r", {{3, "Hallo            ", 197}, {4, "Welt             ", 198}}},
        {"mixed line ends", "Slot,Name,Tag\r\n3,Hallo,5\r\r4,Welt,6\n5,X,7",
         {{3, "Hallo            ", 197}, {4, "Welt             ", 198}, {5, "X                ", 199}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SlotImportList list = readSlotImport(c.csv);
        ASSERT_TRUE(list.ok()) << list.problem.toStdString();
        // A list with only its header is a good list with no entries, and applying it leaves the
        // image as it was.
        EXPECT_EQ(list.entries.size(), qsizetype(c.changes.size()));
        SlotImage image = demoImage();
        // No value means no objection: the demo image holds a record in each of the 63 slots.
        EXPECT_EQ(slotImportProblem(list.entries, image), std::nullopt);
        applySlotImport(image, list.entries);
        QByteArray expected = demoSlotBytes();
        for (const Change& change : c.changes) {
            // Within a record the name field starts at byte 18 and the tag is in byte 1. For slot
            // 3 these are bytes 530 and 513 of the image.
            const qsizetype record = SlotImage::recordOffset(change.slot);
            if (change.name)
                expected.replace(record + 18, 17, QByteArray(change.name, 17));
            if (change.tagByte >= 0)
                expected[record + 1] = char(change.tagByte);
        }
        EXPECT_EQ(image.bytes(), expected);
    }
}

// One line that cannot be imported refuses the whole list, naming its line and why.
TEST(SlotImport, OneBadLineRefusesTheWholeList)
{
    const struct {
        const char* name;
        QByteArray csv;
        const char* problem;
    } cases[] = {
        {"slot 64", "Slot,Name,Tag\n1,A,1\n64,B,2\n", "line 3: slot \"64\" is not 1 to 63"},
        {"slot 0", "Slot,Name,Tag\n0,A,1\n", "line 2: slot \"0\" is not 1 to 63"},
        {"slot not a number", "Slot,Name,Tag\n# first\nfive,A,1\n", "line 3: slot \"five\" is not 1 to 63"},
        {"tag 16", "Slot,Name,Tag\n1,A,16\n", "line 2: tag \"16\" is not 0 to 15"},
        {"tag a letter", "Slot,Name,Tag\n1,A,A\n", "line 2: tag \"A\" is not 0 to 15"},
        {"name of 18 characters", "Slot,Name,Tag\n1,ABCDEFGHIJKLMNOPQR,1\n",
         "line 2: The name \"ABCDEFGHIJKLMNOPQR\" cannot be stored as given: 18 characters long, the field holds 17"},
        {"name with a character Windows-1252 lacks", "Slot,Name,Tag\n1,Smile \xF0\x9F\x98\x80,1\n",
         "line 2: The name \"Smile \xF0\x9F\x98\x80\" cannot be stored as given: characters not in Windows-1252: \xF0\x9F\x98\x80"},
        {"slot given twice", "Slot,Name,Tag\n4,A,1\n5,B,1\n4,C,1\n", "line 4: slot 4 is already given in line 2"},
        {"too few fields", "Slot,Name,Tag\n4,A\n", "line 2: 2 fields where the header has 3"},
        {"no Slot column", "Number,Name,Tag\n4,A,1\n", "line 1: the header line must name the columns Slot, Name and Tag"},
        {"no header at all", "# nothing\n\n", "no header line with the columns Slot, Name and Tag"},
        {"not UTF-8", "Slot,Name,Tag\n1,A,1\n2,Gr\xFC\xDF,1\n", "line 3: not UTF-8 text"},
        {"a quote left open", "Slot,Name,Tag\n1,\"A,1\n2,B,1\n", "line 2: a quote is not closed"},
        {"a quote left open after CR", "Slot,Name,Tag\r1,\"A,1\r2,B,1\r", "line 2: a quote is not closed"},
        {"line numbers count CR line ends", "Slot,Name,Tag\r1,A,1\r64,B,2\r", "line 3: slot \"64\" is not 1 to 63"},
        // A control character in any field, quoted or not, refuses the list: nothing cut short,
        // nothing stored that would split an export's line later.
        {"NUL inside a slot number", QByteArray("Slot,Name,Tag\n1,A,1\n6\0" "3,B,2\n", 28), "line 3: a field holds a NUL"},
        {"NUL inside a tag", QByteArray("Slot,Name,Tag\n6,B,1\0" "5\n", 22), "line 2: a field holds a NUL"},
        {"NUL in a quoted name", QByteArray("Slot,Name,Tag\n6,\"A\0B\",1\n", 24), "line 2: a field holds a NUL"},
        {"TAB in a name", "Slot,Name,Tag\n6,A\tB,1\n", "line 2: a field holds a TAB"},
        {"TAB in a quoted name", "Slot,Name,Tag\n6,\"A\tB\",1\n", "line 2: a field holds a TAB"},
        {"line break in a quoted name", "Slot,Name,Tag\n1,A,1\n6,\"A\nB\",1\n", "line 3: a field holds a line break"},
        {"CR in a quoted name", "Slot,Name,Tag\r\n6,\"A\rB\",1\r\n", "line 2: a field holds a line break"},
        {"escape in a name", "Slot,Name,Tag\n6,A\x1b[2J,1\n", "line 2: a field holds the control character U+001B"},
        {"DEL in a tag", "Slot,Name,Tag\n6,A,1\x7f\n", "line 2: a field holds the control character U+007F"},
        {"C1 control in a name", "Slot,Name,Tag\n6,A\xc2\x85,1\n", "line 2: a field holds the control character U+0085"},
        {"control character in the header", "Slot,Name\x01,Tag\n6,A,1\n", "line 1: a field holds the control character U+0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SlotImportList list = readSlotImport(c.csv);
        EXPECT_FALSE(list.ok());
        // The expected text is read as UTF-8 because one of the messages repeats a character
        // outside Latin-1.
        EXPECT_EQ(list.problem, QString::fromUtf8(c.problem));
        EXPECT_TRUE(list.entries.isEmpty());
    }
}

TEST(SlotImport, EverySlotNamedMustHoldARecord)
{
    SlotImage image;
    // Three whole records, so slot 2 can be changed and slot 7 cannot.
    image.replaceContent(demoSlotBytes().left(3 * 256));
    const SlotImportList list = readSlotImport("Slot,Name,Tag\n2,A,1\n7,B,1\n");
    // Reading succeeds because 7 lies within 1 to 63. Only the comparison with an image can tell
    // that the slot is empty there, which is why slotImportProblem has to come before
    // applySlotImport.
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(slotImportProblem(list.entries, image), QStringLiteral("line 3: slot 7 holds no record"));
}

// The table's own CSV (slots show --csv, slots export --format csv) reads back: its names and
// tags land where they came from.
TEST(SlotImport, TheTablesCsvReadsBack)
{
    SlotImage source = demoImage();
    SlotTable table(source, QLocale(QLocale::German, QLocale::Germany));
    table.showImage();
    const SlotImportList list = readSlotImport(slotTableCsv(table).toUtf8());
    ASSERT_TRUE(list.ok()) << list.problem.toStdString();
    EXPECT_EQ(list.entries.size(), 63);

    // The target differs from the demo in every name and tag, so only the import can bring these
    // back. The rest of each record is left alone because the CSV import carries just names and
    // tags.
    QByteArray blank = demoSlotBytes();
    for (int slot = 1; slot <= 63; ++slot) {
        blank.replace(SlotImage::recordOffset(slot) + 18, 17, QByteArray(17, '-'));
        // Tag 0 with the high bits 0xC0 that every demo tag byte has, so the final comparison
        // covers the whole byte.
        blank[SlotImage::recordOffset(slot) + 1] = char(0xC0);
    }
    SlotImage image;
    image.replaceContent(blank);
    applySlotImport(image, list.entries);
    // Equality here also needs the blanks at the end of each name to come back, since all 17 bytes
    // of the field were overwritten.
    EXPECT_EQ(image.bytes(), demoSlotBytes());
}

} // namespace
