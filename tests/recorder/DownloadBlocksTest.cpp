/*
 * Checks the receiving side of a download, from message bytes to saved text or a drawn picture.
 * The flags and length of a file header start a DownloadBlocks, whose counter grows by 16 units of
 * 256 bytes for each 4096-byte block; completion, group requests, expected sequence and progress
 * are checked against that counter. The flags also choose how a block is handled, and picture
 * blocks advance a separate column. Input comes largely from the message and record builders, so
 * building and parsing are held to one layout.
 */
#include "display/ScanPicture.h"
#include "display/ScanProtocol.h"
#include "recorder/DeviceRecords.h"
#include "recorder/DownloadBlocks.h"
#include "recorder/RecorderProtocol.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace RecorderProtocol;

const quint8* bytesOf(const QByteArray& a)
{
    return reinterpret_cast<const quint8*>(a.constData());
}

TEST(DownloadBlocks, FileHeaderSaysFlagsAndLength)
{
    // The explicit size 8 is needed because the literal contains a zero byte, which would
    // otherwise end the array early. Byte 2 is 0x77 to show that parsing ignores it;
    // fileHeaderMessage writes 0 there. The length is little-endian, so 64 00 01 80 reads as
    // 0x80010064, with the top bit kept as part of an unsigned value.
    const QByteArray message = QByteArray("\x0D\x02\x77\xE5\x64\x00\x01\x80", 8);
    const auto header = fileHeader(bytesOf(message), 8);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->recordFlags, 0xE5);
    EXPECT_EQ(header->announcedLength, 0x80010064u);
    EXPECT_EQ(messageCode(bytesOf(message), 8), FileHeaderCode);
    EXPECT_FALSE(fileHeader(bytesOf(message), 7).has_value());
    EXPECT_EQ(fileHeaderMessage(0xE5, 0x80010064u), QByteArray("\x0D\x02\x00\xE5\x64\x00\x01\x80", 8));
}

TEST(DownloadBlocks, DataBlockSaysSequenceAndData)
{
    QByteArray data(4096, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    const QByteArray message = dataBlockMessage(0x1230, data);
    ASSERT_EQ(message.size(), 4100);
    // The sequence follows the two code bytes, low byte first. These 4 bytes plus 4096 of data
    // make 4100, and a message one byte short is refused rather than returned as a partial block.
    EXPECT_EQ(message.left(4), QByteArray("\x0D\x03\x30\x12", 4));
    const auto block = dataBlock(bytesOf(message), 4100);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->sequence, 0x1230);
    EXPECT_EQ(block->data, QByteArrayView(data));
    EXPECT_FALSE(dataBlock(bytesOf(message), 4099).has_value());
}

TEST(DownloadBlocks, ResultWordIsTheWhole32Bits)
{
    // A result word has no code in front: all four bytes are the value, low byte first. A
    // three-byte piece gives neither a word nor a message code.
    const QByteArray message = resultWordMessage(0x00550006);
    EXPECT_EQ(message, QByteArray("\x06\x00\x55\x00", 4));
    EXPECT_EQ(resultWord(bytesOf(message), 4), 0x00550006u);
    EXPECT_FALSE(resultWord(bytesOf(message), 3).has_value());
    EXPECT_EQ(messageCode(bytesOf(message), 3), 0);
}

TEST(DownloadBlocks, CommandsOfListAndDownload)
{
    EXPECT_EQ(listRequest(), QByteArray("\x0D\x01", 2));
    EXPECT_EQ(nextRowRequest(), QByteArray(1, '\0'));
    // Both requests are the same single zero byte, so the bytes alone cannot tell a next row from
    // a next group.
    EXPECT_EQ(nextGroupRequest(), QByteArray(1, '\0'));
    // This starts with the same 0D 03 as a data block, but a 32-bit little-endian value follows
    // instead of a 16-bit sequence.
    EXPECT_EQ(uploadStartCommand(0x01020304), QByteArray("\x0D\x03\x04\x03\x02\x01", 6));
}

// The blocks after which a next-group request goes out and the block that completes the file.
struct Flow {
    std::vector<quint32> requestsAfter;   // 0 = after the header
    quint32 blocks = 0;
};

// Plays a whole download without any data and records when requests fall due. The cap on blocks
// ends the loop for a length that never completes, such as 0.
Flow runFlow(quint32 announcedLength, quint32 maxBlocks = 100)
{
    DownloadBlocks d;
    d.start({0x00, announcedLength});
    Flow flow;
    if (d.groupRequestDue())
        flow.requestsAfter.push_back(0);
    while (!d.complete() && flow.blocks < maxBlocks) {
        // The sequence is tested before countBlock because a block carries the counter value from
        // before it is added: the first carries 0, the second 16.
        EXPECT_TRUE(d.inSequence(blockSequence(flow.blocks)));
        d.countBlock();
        ++flow.blocks;
        if (d.groupRequestDue())
            flow.requestsAfter.push_back(flow.blocks);
    }
    return flow;
}

TEST(DownloadBlocks, GroupRequestsAndCompletion)
{
    // A request falls due after the header and after every 16th block, unless that block completes
    // the file. With length 257 the counter stands at 256 after block 16, so one more group is
    // requested; with length 256 the same count is already complete.
    const struct {
        quint32 length;
        std::vector<quint32> requests;
        quint32 blocks;
    } cases[] = {
        {100, {0}, 7},            // 7 x 16 = 112 >= 100
        {1, {0}, 1},
        {16, {0}, 1},
        {256, {0}, 16},           // exactly 16 blocks: the one request after the header
        {257, {0, 16}, 17},       // 17 blocks: a second request after block 16
        {512, {0, 16}, 32},
        {513, {0, 16, 32}, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const Flow flow = runFlow(c.length);
        EXPECT_EQ(flow.requestsAfter, c.requests);
        EXPECT_EQ(flow.blocks, c.blocks);
        EXPECT_EQ(blockCount(c.length), c.blocks);
    }
}

TEST(DownloadBlocks, LengthZeroNeverCompletesAndShowsBusy)
{
    DownloadBlocks d;
    d.start({0x00, 0});
    // With length 0 there is nothing to divide by, so -1 stands for unknown progress instead of a
    // percentage.
    EXPECT_EQ(d.progressPercent(), -1);
    const Flow flow = runFlow(0, 40);
    EXPECT_EQ(flow.blocks, 40u);
    EXPECT_EQ(flow.requestsAfter, (std::vector<quint32>{0, 16, 32}));
}

TEST(DownloadBlocks, SequenceIsTheCountersLow16Bits)
{
    DownloadBlocks d;
    d.start({0x00, 0xFFFFFFFFu});
    EXPECT_EQ(d.expectedSequence(), 0);
    EXPECT_FALSE(d.inSequence(16));
    // Each block adds 16, so 4096 blocks bring the counter to 65536. The counter itself keeps
    // growing in 32 bits; only the sequence derived from it wraps to 0.
    for (int i = 0; i < 4096; ++i)
        d.countBlock();
    EXPECT_EQ(d.blockCounter(), 65536u);
    EXPECT_EQ(d.expectedSequence(), 0);   // wrapped, as the device's sequence value does
    EXPECT_EQ(blockSequence(4096), 0);
    d.countBlock();
    EXPECT_TRUE(d.inSequence(16));
    EXPECT_FALSE(d.inSequence(0));
    // A new header starts over.
    d.start({0x20, 1600});
    EXPECT_EQ(d.blockCounter(), 0u);
    EXPECT_EQ(d.pictureColumn(), 0u);
}

TEST(DownloadBlocks, ProgressTruncatesAndStopsAtFull)
{
    DownloadBlocks d;
    d.start({0x00, 100});
    EXPECT_EQ(d.progressPercent(), 0);
    d.countBlock();
    EXPECT_EQ(d.progressPercent(), 16);
    for (int i = 0; i < 6; ++i)
        d.countBlock();
    // The counter moves in whole blocks and so may pass the announced length: 7 blocks give 112 of
    // 100, and the percentage is held at 100.
    EXPECT_EQ(d.blockCounter(), 112u);
    EXPECT_EQ(d.progressPercent(), 100);
    // One block against a length of 3 would be 533 percent without the limit.
    d.start({0x00, 3});
    d.countBlock();
    EXPECT_EQ(d.progressPercent(), 100);
}

TEST(DownloadBlocks, CompressionRateText)
{
    // The rate is output bytes divided by received bytes, which are the counter times 256: 21800 /
    // (16 x 256) gives 5.322. Three decimals are rounded, so 8191 / 4096 shows as 2.000. A counter
    // of 0 gives no text, which also avoids dividing by zero. In the last direct call 2^24 units
    // are 2^32 bytes, so that product has to be formed in more than 32 bits.
    const QLocale c = QLocale::c();
    EXPECT_EQ(compressionRateText(0, 0, c), std::nullopt);   // label keeps its text
    EXPECT_EQ(compressionRateText(4096, 16, c), QLatin1String("Compression Rate: 1.000"));
    EXPECT_EQ(compressionRateText(0, 112, c), QLatin1String("Compression Rate: 0.000"));
    EXPECT_EQ(compressionRateText(21800, 16, c), QLatin1String("Compression Rate: 5.322"));
    EXPECT_EQ(compressionRateText(2658, 16, c), QLatin1String("Compression Rate: 0.649"));
    EXPECT_EQ(compressionRateText(8191, 16, c), QLatin1String("Compression Rate: 2.000"));
    // The user's decimal separator, never a group separator.
    EXPECT_EQ(compressionRateText(21800, 16, QLocale(QLocale::German)),
              QLatin1String("Compression Rate: 5,322"));
    EXPECT_EQ(compressionRateText(quint64(4096) * 2000, 16, QLocale(QLocale::English)),
              QLatin1String("Compression Rate: 2000.000"));
    // Counted past 4 GiB of output.
    EXPECT_EQ(compressionRateText(quint64(5) << 32, quint32(1) << 24, c),
              QLatin1String("Compression Rate: 5.000"));

    DownloadBlocks d;
    // One of two blocks has arrived. The rate uses the 16 units received, not the 32 announced,
    // which would give 0.500.
    d.start({0x00, 32});
    d.countBlock();
    d.addOutput(4096);
    EXPECT_EQ(d.compressionRateText(c), QLatin1String("Compression Rate: 1.000"));
}

TEST(DownloadBlocks, KindAndHandlingByFlags)
{
    // The top three bits decide the kind. With 0x20 clear it is a recording; with 0x20 set, the
    // two bits above it select a picture when both are clear, text when both are set, and
    // undefined otherwise. The low five bits change nothing here. Text words are reversed even
    // when conversion is off.
    const struct {
        quint8 flags;
        DownloadKind kind;
        BlockHandling converted;
        BlockHandling raw;
    } cases[] = {
        {0x00, DownloadKind::Recording, BlockHandling::Decode, BlockHandling::Unchanged},
        {0xC5, DownloadKind::Recording, BlockHandling::Decode, BlockHandling::Unchanged},
        {0x20, DownloadKind::Picture, BlockHandling::Picture, BlockHandling::Unchanged},
        {0x25, DownloadKind::Picture, BlockHandling::Picture, BlockHandling::Unchanged},
        {0xE0, DownloadKind::Text, BlockHandling::ReverseWords, BlockHandling::ReverseWords},
        {0xFF, DownloadKind::Text, BlockHandling::ReverseWords, BlockHandling::ReverseWords},
        {0x60, DownloadKind::Undefined, BlockHandling::Unchanged, BlockHandling::Unchanged},
        {0xA0, DownloadKind::Undefined, BlockHandling::Unchanged, BlockHandling::Unchanged},
    };
    for (const auto& c : cases) {
        // The cast makes the trace print a number, since a quint8 would be streamed as a
        // character.
        SCOPED_TRACE(int(c.flags));
        EXPECT_EQ(downloadKindOf(c.flags), c.kind);
        EXPECT_EQ(blockHandling(c.flags, true), c.converted);
        EXPECT_EQ(blockHandling(c.flags, false), c.raw);
    }
}

TEST(DownloadBlocks, HeaderMustMatchTheRowsKindCode)
{
    // For recordings the code must agree with the top two bits: A with 0x00, B1 with 0x40, B2 with
    // 0x80, B3 with 0xC0. An unknown code such as X9 accepts a recording but not a picture or
    // text, and flags of undefined kind are accepted even for S and T rows.
    const struct {
        const char* kind;
        quint8 flags;
        bool matches;
    } cases[] = {
        {"A ", 0x00, true},  {"A ", 0x40, false}, {"B1", 0x40, true},  {"B2", 0x80, true},
        {"B3", 0xC4, true},  {"B3", 0x80, false}, {"S ", 0x20, true},  {"S ", 0x00, false},
        {"T ", 0xE0, true},  {"T ", 0x20, false}, {"A ", 0xE0, false}, {"A ", 0x20, false},
        {"X9", 0x80, true},  {"X9", 0x20, false}, {"X9", 0xE0, false}, {"S ", 0x60, true},
        {"T ", 0xA0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.flags));
        const FileListRow row(QStringLiteral("   1 ") + QLatin1String(c.kind)
                              + QStringLiteral("     1   7,000"));
        ASSERT_TRUE(row.readable());
        EXPECT_EQ(headerMatchesRow(row, c.flags), c.matches);
    }
    EXPECT_FALSE(KindMismatchText.isEmpty());
}

TEST(DownloadBlocks, TextWordsReversed)
{
    EXPECT_EQ(reverseWords(QByteArray("ABCDEFGH")), QByteArray("DCBAHGFE"));
    // A last group of fewer than four bytes is reversed within itself, so EF becomes FE.
    EXPECT_EQ(reverseWords(QByteArray("ABCDEF")), QByteArray("DCBAFE"));
    EXPECT_EQ(reverseWords(QByteArray()), QByteArray());

    const QByteArray text = "Hello, recorder! This is a text record.\r\n";
    // The 41 bytes of text end one byte into a word, so the padding has to be in place before the
    // words are reversed. Otherwise the final line feed would come back behind three FF bytes.
    const DeviceRecords::Record record = DeviceRecords::textRecord(text);
    EXPECT_EQ(record.flags, 0xE0);
    EXPECT_EQ(record.announcedLength, 1u);
    ASSERT_EQ(record.blockCount(), 1u);
    const QByteArray saved = reverseWords(record.block(0));
    ASSERT_EQ(saved.size(), 4096);   // the whole block is written
    EXPECT_EQ(saved.left(text.size()), text);
    EXPECT_EQ(saved.mid(text.size()), QByteArray(4096 - text.size(), '\xFF'));
}

QByteArray testScreen()
{
    // One byte per pixel, row after row. The product term matters: with 3x + 5y alone, a shift of
    // 5 columns right and 3 rows up would give the same value and could hide a misplaced pixel.
    QByteArray screen(800 * 480, '\0');
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x)
            screen[y * 800 + x] = char((x * 3 + y * 5 + (x * y) / 7) & 0xFF);
    return screen;
}

TEST(DownloadBlocks, PictureRecordDrawsTheScreenInEveryLayout)
{
    const QByteArray screen = testScreen();
    for (quint8 layout : {quint8(0), DeviceRecords::HalvesLayout, DeviceRecords::SixteenthsLayout,
                          quint8(DeviceRecords::HalvesLayout | DeviceRecords::SixteenthsLayout)}) {
        SCOPED_TRACE(int(layout));
        const DeviceRecords::Record record = DeviceRecords::pictureRecord(screen, layout);
        EXPECT_EQ(record.flags, 0x20 | layout);
        // 100 blocks of 8 columns make the 800 columns. A column takes 480 bytes, so a block uses
        // 3840 of its 4096, and the record is longer than the 384000 bytes of the screen.
        EXPECT_EQ(record.announcedLength, 1600u);
        ASSERT_EQ(record.blockCount(), 100u);

        ScanPicture picture;
        DownloadBlocks d;
        d.start({record.flags, record.announcedLength});
        for (quint32 b = 0; b < record.blockCount(); ++b) {
            // The block is drawn before countPictureBlock moves the column on by 8, so the first
            // lands at column 0 and the last at 792. The column and the block counter are
            // separate, and both must be advanced for every picture block.
            drawPictureBlock(picture, d.pictureColumn(), record.block(b), d.recordFlags());
            d.countPictureBlock();
            d.countBlock();
        }
        EXPECT_TRUE(d.complete());
        const QImage& image = picture.image();
        // Mismatches are summed so that a wrong layout gives one failure instead of up to 384000.
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                wrong += image.pixel(x + 4, y + 5) != pixelColor(quint8(screen[y * 800 + x]));
        EXPECT_EQ(wrong, 0);
        // Column 4 onwards: what lies left of it is not drawn.
        EXPECT_EQ(image.pixel(3, 5), qRgb(0, 0, 0));
    }
}

TEST(DownloadBlocks, PictureBlockLayoutPositions)
{
    // A block whose bytes name their own position modulo 251, drawn without layout bits, with
    // bit 2 and with bit 0: column c's first byte (row 3) comes from the layout's offset.
    QByteArray block(4096, '\0');
    // 251 is prime, so column starts that are 512 apart still differ: offset 512 holds 10 and 1024
    // holds 20. Modulo 256 they would all hold 0.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i % 251);
    const struct {
        quint8 flags;
        // Columns are 480 bytes apart by default and 512 apart with bit 2. Bit 0 starts columns 4
        // to 7 at 2048, so column 4 moves there from 1920; together with bit 2 it changes nothing,
        // because 4 x 512 is 2048 already.
        int offsets[8];
    } cases[] = {
        {0x20, {0, 480, 960, 1440, 1920, 2400, 2880, 3360}},
        {0x24, {0, 512, 1024, 1536, 2048, 2560, 3072, 3584}},
        {0x21, {0, 480, 960, 1440, 2048, 2528, 3008, 3488}},
        {0x25, {0, 512, 1024, 1536, 2048, 2560, 3072, 3584}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flags));
        ScanPicture picture;
        drawPictureBlock(picture, 16, block, c.flags);
        for (int col = 0; col < 8; ++col) {
            EXPECT_EQ(pictureColumnOffset(col, c.flags), c.offsets[col]);
            // Byte k goes to row k xor 3: the column's byte 0 lands on picture row 3 + 5.
            EXPECT_EQ(picture.image().pixel(16 + col + 4, 3 + 5),
                      pixelColor(quint8(c.offsets[col] % 251)));
            // Row 0 takes byte 3 of the column, so each group of four bytes is drawn in reverse
            // order.
            EXPECT_EQ(picture.image().pixel(16 + col + 4, 0 + 5),
                      pixelColor(quint8((c.offsets[col] + 3) % 251)));
        }
    }
}

TEST(DownloadBlocks, PictureColumnsPastTheRightEdgeAreDropped)
{
    QByteArray block(4096, '\xFF');
    ScanPicture picture;
    drawPictureBlock(picture, 800, block, 0x20);   // x + 4 = 804 .. 811
    // Column 5 of the block lands on x = 809, which is still inside the image and is therefore
    // drawn.
    EXPECT_EQ(picture.image().pixel(809, 10), pixelColor(0xFF));
    // This start is 8 below 2^32, so adding the margin of 4 and a column index in 32 bits would
    // wrap round to the left edge from column 4 on.
    drawPictureBlock(picture, 0xFFFFFFF8u, block, 0x20);   // nothing, no overflow
    EXPECT_EQ(picture.image().pixel(4, 10), qRgb(0, 0, 0));
}

} // namespace
