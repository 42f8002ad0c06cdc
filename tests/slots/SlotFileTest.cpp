/*
 * Checks how slot images travel between disk, memory and device commands, measured against the
 * fixed demo data of 63 records with 256 bytes each. The file tests write a file into a temporary
 * folder, load it into a SlotImage, and compare the image or the file saved from it byte for byte.
 * An empty QString from loadSlotFile or saveSlotFile means success; any other text is the error.
 * The command tests build packets from an image and check that a write command exists only for a
 * slot that holds a record.
 */
#include "slots/DemoSlots.h"
#include "slots/SlotFile.h"
#include "slots/SlotProtocol.h"
#include "slots/SlotTable.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include "SlotTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The locale is fixed so that the expected texts do not depend on the settings of the machine
// running the tests.
const QLocale German(QLocale::German, QLocale::Germany);

// Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value. A file
// that does not open is reported with its path, and the caller then compares against an empty
// array.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(SlotFile, LoadAndSaveByteForByteWhateverTheSize)
{
    const QByteArray demo = demoSlotBytes();
    ASSERT_EQ(demo.size(), 16128);
    // held counts complete records only: 16127 bytes are 62 records and 255 bytes over, and 3 *
    // 256 + 100 bytes hold 3. The incomplete rest still has to come back in the saved file.
    const struct { QByteArray content; int held; } cases[] = {
        {demo, 63},
        {demo + QByteArray("trailing bytes beyond slot 63"), 63},
        {demo.left(16127), 62},
        {demo.left(3 * 256 + 100), 3},
        {demo.left(255), 0},
        {QByteArray(), 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.size());
        const QString in = writeFile(dir.filePath(QStringLiteral("in.Mem")), c.content);
        const QString out = dir.filePath(QStringLiteral("out.Mem"));
        SlotImage image;
        image.replaceContent(QByteArray(20000, 'z'));   // a former image is replaced whole
        ASSERT_EQ(loadSlotFile(in, image), QString());
        EXPECT_EQ(image.bytes(), c.content);
        for (int slot = 1; slot <= 63; ++slot)
            EXPECT_EQ(image.holdsSlot(slot), slot <= c.held) << slot;
        EXPECT_EQ(image.missingSlots().size(), 63 - c.held);
        ASSERT_EQ(saveSlotFile(out, image), QString());
        EXPECT_EQ(readAll(out), c.content);
    }
}

// A load keeps a short tail for the save to write back, and reads no further than the slots of a
// longer file, whatever its size (the largest here is sparse: nothing of it is written).
TEST(SlotFile, ALoadTakesTheSlotsAndAShortTailAndNoMore)
{
    // The longest file that is loaded whole. One byte more and the tail is dropped entirely, not
    // shortened: the image is then 16128 bytes, as the kept + 1 case expects.
    const qint64 kept = 16128 + SlotFileKeptTail;
    // The last size is 6 GiB, more than 32 bits can count, so fileSize must carry the full 64-bit
    // length.
    const struct {
        qint64 size;
        bool whole;
    } cases[] = {
        {16128, true}, {16129, true}, {kept, true}, {kept + 1, false}, {6LL << 30, false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = writeFile(dir.filePath(QStringLiteral("in.Mem")), demoSlotBytes());
        {
            // The block ends the QFile before the load, so that loadSlotFile meets a file nobody
            // else has open.
            QFile grown(path);
            ASSERT_TRUE(grown.resize(c.size));
        }
        SlotImage image;
        SlotFileExtent extent;
        ASSERT_EQ(loadSlotFile(path, image, &extent), QString());
        EXPECT_EQ(extent.whole, c.whole);
        EXPECT_EQ(extent.fileSize, c.size);
        EXPECT_EQ(extent.longerThanSlots(), c.size > 16128);
        EXPECT_EQ(image.size(), c.whole ? c.size : 16128);
        EXPECT_EQ(image.bytes().left(16128), demoSlotBytes());
        EXPECT_TRUE(image.missingSlots().isEmpty());
    }
}

TEST(SlotFile, LoadedRecordsFillTheirRowsFromTheirOffsets)
{
    QTemporaryDir dir;
    const QString in = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
    SlotImage image;
    ASSERT_EQ(loadSlotFile(in, image), QString());
    SlotTable table(image, German);
    table.showImage();
    for (int row = 1; row <= 63; ++row) {
        // The expected row is made straight from the demo record, without the image, so a wrong
        // record offset on the way through file and table shows up as another slot's texts.
        SlotRowTexts expected;
        showSlotRecord(demoSlotRecord(row), expected, German);
        for (int column = 1; column <= 11; ++column)
            EXPECT_EQ(table.text(column, row), expected[size_t(column)]) << row << "," << column;
    }
}

TEST(SlotFile, AnEditedImageSavesOnlyTheEditedBytesChanged)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("demo.Mem")), demoSlotBytes());
    SlotImage image;
    ASSERT_EQ(loadSlotFile(path, image), QString());
    SlotTable table(image, German);
    table.showImage();
    // The table's calls take the column first and then the row: this is the name column of slot 3,
    // and (11, 1) below is the tag column of slot 1.
    table.selectCell(1, 3);
    table.setText(1, 3, QStringLiteral("Hallo"));
    table.selectCell(11, 1);
    table.setText(11, 1, QStringLiteral("7"));
    // No other cell is selected after the second edit, so the table is left before the image is
    // saved.
    table.leave();
    ASSERT_EQ(saveSlotFile(path, image), QString());
    QByteArray expected = demoSlotBytes();
    // Slot 3 starts at 2 * 256 = 512 and its name field 18 bytes later, at 530. The name is filled
    // with blanks to the full 17 bytes, so nothing of the former name remains.
    expected.replace(530, 17, "Hallo            ");
    // Byte 1 of slot 1 holds the tag in its low four bits. The high bits 0xC0 stay, so tag 7 is
    // stored as 192 + 7 = 199.
    expected[1] = char(199);
    EXPECT_EQ(readAll(path), expected);
}

TEST(SlotFile, FailuresNameTheFileAndChangeNothing)
{
    QTemporaryDir dir;
    SlotImage image;
    image.replaceContent(demoSlotBytes());
    const QString missing = dir.filePath(QStringLiteral("missing.Mem"));
    // The image already holds the demo bytes, so a load that emptied it before finding the file
    // missing would be noticed here.
    const QString error = loadSlotFile(missing, image);
    EXPECT_TRUE(error.contains(missing));
    EXPECT_EQ(image.bytes(), demoSlotBytes());
    EXPECT_EQ(image.missingSlots().size(), 0);

    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder/x.Mem"));
    // The parent folders do not exist, and a save must not create them.
    EXPECT_TRUE(saveSlotFile(noFolder, image).contains(noFolder));
    EXPECT_FALSE(QFile::exists(noFolder));

    // Saving onto a folder fails and leaves the folder as it was.
    const QString folder = dir.filePath(QStringLiteral("folder.Mem"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(saveSlotFile(folder, image).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(SlotImage, ReadSetsSixteenThousandBytesWithZerosThatHoldNoSlot)
{
    // 1000 bytes are 3 records and 232 bytes of a fourth. Those 232 bytes stay in the image, but
    // slot 4 still counts as missing.
    const struct { QByteArray content; int held; } cases[] = {
        {QByteArray(), 0},
        {demoSlotBytes().left(1000), 3},
        {demoSlotBytes() + QByteArray(500, 'x'), 63},
    };
    for (const auto& c : cases) {
        SlotImage image;
        image.replaceContent(c.content);
        image.resizeForRead();
        ASSERT_EQ(image.size(), 16128);
        // Bytes beyond 16128 are cut off; shorter content keeps its place at the front, with zeros
        // after it.
        EXPECT_EQ(image.bytes().left(qMin<qsizetype>(c.content.size(), 16128)), c.content.left(16128));
        if (c.content.size() < 16128) {
            EXPECT_EQ(image.bytes().mid(c.content.size()), QByteArray(16128 - c.content.size(), '\0'));
        }
        // The image is at full length by now, so what a slot holds cannot be told from the size:
        // after 1000 bytes, 60 slots are still missing.
        EXPECT_EQ(image.missingSlots().size(), 63 - c.held);
    }
}

TEST(SlotCommands, ReadWriteAndClearBytes)
{
    EXPECT_EQ(slotReadRequest(), QByteArray(1, char(16)));

    SlotImage image;
    image.replaceContent(demoSlotBytes());
    for (const int slot : {1, 5, 63}) {
        const auto command = slotWriteCommand(image, slot);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->size(), 260);
        // The length 4 is given because the literal contains zero bytes, where it would otherwise
        // end. The head is the code 0x11, the slot number and two zeros; the 256 record bytes
        // follow, 260 in all.
        EXPECT_EQ(command->left(4), QByteArray("\x11\0\0\0", 4).replace(1, 1, QByteArray(1, char(slot))));
        EXPECT_EQ(command->mid(4), demoSlotBytes().mid((slot - 1) * 256, 256));
        // Clearing is a write of zeros: the same head as the write command, then 256 zero bytes.
        const QByteArray clear = slotClearCommand(slot);
        EXPECT_EQ(clear.left(4), command->left(4));
        EXPECT_EQ(clear.mid(4), QByteArray(256, '\0'));
    }
    // Slot 5 once more with its head spelled out, so that the check does not rest on the replace()
    // above. Its record starts at 4 * 256 = 1024.
    const auto five = slotWriteCommand(image, 5);
    ASSERT_TRUE(five.has_value());
    EXPECT_EQ(five->left(4), QByteArray("\x11\x05\0\0", 4));
    EXPECT_EQ(five->mid(4), demoSlotBytes().mid(1024, 256));
}

TEST(SlotCommands, ASlotThatWasNeverReadIsNeverSent)
{
    SlotImage image;
    image.replaceContent(demoSlotBytes().left(1000));
    image.resizeForRead();
    QString cell = QStringLiteral("Name");
    // Slot 10 has only zeros from resizeForRead. Editing its name must not make it count as read,
    // or a record made up of zeros and a name would be sent to the device.
    commitSlotCell(image, SlotNameColumn, 10, cell);
    // Runs from 0 to 64 so that the numbers just outside 1 to 63 are refused as well.
    for (int slot = 0; slot <= 64; ++slot)
        EXPECT_EQ(slotWriteCommand(image, slot).has_value(), slot >= 1 && slot <= 3) << slot;
    QList<int> missing;
    for (int slot = 4; slot <= 63; ++slot)
        missing.append(slot);
    EXPECT_EQ(image.missingSlots(), missing);
}

TEST(SlotCommands, ByteCountText)
{
    // The text is the byte count up to and including the slot, slot * 256, so 3 gives 768. Only
    // the last slot adds the closing mark.
    const struct { int slot; const char* text; } cases[] = {
        {1, "256"}, {3, "768"}, {4, "1024"}, {62, "15872"}, {63, "16128  OK!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slotBytesText(c.slot), QString::fromLatin1(c.text));
}

} // namespace
