/*
 * Checks how FirmwareBlocks cuts an image into numbered, filled-up blocks for the three update
 * targets. The expected blocks are built separately from the wire layout, while a driver loop
 * pulls a transfer to its end and records its blocks, counters and label changes. The tests
 * compare these block lists and also pin chosen bytes, counts and percentages by hand, mostly
 * around the last block and the point where the sequence wraps.
 */
#include "update/FirmwareBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr auto Qvn = UpdateTarget::QvnSoftware;
constexpr auto Lan = UpdateTarget::LanDriver;
constexpr auto Kcu = UpdateTarget::KcuFirmware;

// The name field takes the first ten characters, Kelto_V105, so the extension does not reach the
// wire.
const QString fileName = QStringLiteral("Kelto_V105.VXB");

// An image whose bytes differ from the filler and from their neighbours, so that a block taken
// from the wrong place or a filler in the wrong place shows.
QByteArray imageOf(int size)
{
    QByteArray image(size, '\0');
    // The remainder is at most 250, so no image byte equals the filler 0xFF. As 251 does not
    // divide the block sizes, equal offsets in neighbouring blocks differ too: byte 0 is 3 and
    // byte 256 is 38.
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    return image;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

quint8 at(const QByteArray& block, int index)
{
    // Without the cast a signed char of 0x81 would read as -127 and never match the expected
    // number.
    return static_cast<quint8>(block.at(index));
}

char imageOrFiller(const QByteArray& image, qint64 position)
{
    // Lets the builders below run to the end of a full block without treating the last one apart.
    return position < image.size() ? image.at(position) : '\xFF';
}

// The blocks the device must receive, written down group by group from the wire layout, counting
// the sequence over the whole transfer.
std::vector<QByteArray> expectedBlocks(UpdateTarget target, const QByteArray& image,
                                       const QByteArray& nameField)
{
    std::vector<QByteArray> blocks;
    const qint64 size = image.size();
    // Needed for Qvn, whose three name groups would otherwise be produced even without data.
    if (size == 0)
        return blocks;
    if (target == Qvn) {
        // Rounds up to whole 256-byte blocks, each 64 groups of 4 bytes: 300 bytes give 2 blocks,
        // so 128 groups.
        const qint64 dataGroups = (size + 255) / 256 * 64;
        std::vector<QByteArray> groups;
        for (qint64 g = 0; g < 3 + dataGroups; ++g) {
            // For Qvn every group of four bytes has its own sequence byte. It starts at 0x81,
            // reaches 0xFF at g = 126 and goes on with 0x80.
            QByteArray group(1, static_cast<char>(0x80 | ((g + 1) % 128)));
            for (int k = 0; k < 4; ++k)
                group.append(g < 3 ? nameField.at(4 * g + k) : imageOrFiller(image, 4 * (g - 3) + k));
            groups.push_back(group);
        }
        // The name groups go out as three blocks of 5 bytes, while the data groups below are
        // joined by 64 into blocks of 320 bytes.
        for (int g = 0; g < 3; ++g)
            blocks.push_back(groups[g]);
        // The number of data groups is a multiple of 64, so g + k stays inside the list.
        for (size_t g = 3; g < groups.size(); g += 64) {
            QByteArray block;
            for (size_t k = 0; k < 64; ++k)
                block.append(groups[g + k]);
            blocks.push_back(block);
        }
    } else if (target == Lan) {
        for (qint64 k = 0; k * 256 < size; ++k) {
            // Here one sequence byte covers the whole block of 256 image bytes.
            QByteArray block(1, static_cast<char>(0x80 | ((k + 1) % 128)));
            for (int i = 0; i < 256; ++i)
                block.append(imageOrFiller(image, k * 256 + i));
            blocks.push_back(block);
        }
    } else {
        for (qint64 k = 0; k * 1435 < size; ++k) {
            // The sequence of Kcu blocks starts at 2, so the first block carries 0x82 after the
            // fixed leading 23.
            QByteArray block = bytes({23, 0x80 | int((k + 2) % 128)});
            for (int i = 0; i < 1435; ++i)
                block.append(imageOrFiller(image, k * 1435 + i));
            blocks.push_back(block);
        }
    }
    return blocks;
}

QByteArray expectedNameField(const QByteArray& firstTen)
{
    QByteArray field;
    // The prefix comes from the class under test, so a comparison with this field checks its place
    // but not its value. With ten more bytes it makes up the 12 of the three name groups.
    field.append(static_cast<char>(FirmwareBlocks::QvnNameFieldPrefix[0]));
    field.append(static_cast<char>(FirmwareBlocks::QvnNameFieldPrefix[1]));
    return field + firstTen;
}

// One transfer as the controller drives it: on every acknowledgement the byte counter shows B and the
// bar the progress; unless the transfer is complete, the next block goes out.
struct Recorded {
    std::vector<QByteArray> blocks;
    // One entry longer than blocks: the state is noted before the first block and again after each
    // one.
    std::vector<qint64> shownBytes;      // the byte counter on each acknowledgement
    std::vector<int> shownProgress;      // the progress bar on each acknowledgement
    std::vector<bool> restoresLabel;     // per block: "Bytes sent:" back in the counter's label
};

Recorded drive(FirmwareBlocks& transfer)
{
    Recorded run;
    for (;;) {
        run.shownBytes.push_back(transfer.bytesSent());
        run.shownProgress.push_back(transfer.progress());
        if (transfer.atEnd())
            break;
        // Asked before nextBlock, because the answer concerns the block about to go out.
        run.restoresLabel.push_back(transfer.nextBlockRestoresSendLabel());
        run.blocks.push_back(transfer.nextBlock());
    }
    // One call past the end must yield nothing. The counts are compared after it, so they also
    // show that the extra call was not counted as a block.
    EXPECT_TRUE(transfer.nextBlock().isEmpty());
    EXPECT_EQ(transfer.blocksSent(), qint64(run.blocks.size()));
    EXPECT_EQ(transfer.totalBlocks(), qint64(run.blocks.size()));
    return run;
}

TEST(FirmwareBlocks, BeginCommands)
{
    struct Case {
        UpdateTarget target;
        int size;
        QByteArray command;
    };
    // The size stands last, as four bytes with the lowest first: 300 is 0x012C and gives 2C 01 00
    // 00. The 70000 case, 0x11170, reaches into the third byte.
    const Case cases[] = {
        {Qvn, 300, bytes({0x0C, 0x2C, 0x01, 0x00, 0x00})},
        {Qvn, 0, bytes({0x0C, 0x00, 0x00, 0x00, 0x00})},
        {Lan, 1000, bytes({0x09, 0xE8, 0x03, 0x00, 0x00})},
        {Kcu, 3000, bytes({0x17, 0x0D, 0xB3, 0x01, 0x09, 0xB8, 0x0B, 0x00, 0x00})},
        {Kcu, 70000, bytes({0x17, 0x0D, 0xB3, 0x01, 0x09, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FirmwareBlocks(c.target, imageOf(c.size), fileName).beginCommand(), c.command);
    }
    // Four different bytes settle the byte order, and the static form needs no image of that size.
    EXPECT_EQ(FirmwareBlocks::beginCommand(Lan, 0x12345678u),
              bytes({0x09, 0x78, 0x56, 0x34, 0x12}));
}

TEST(FirmwareBlocks, LanDriverOf1000Bytes)
{
    const QByteArray image = imageOf(1000);
    FirmwareBlocks transfer(Lan, image, fileName);
    const Recorded run = drive(transfer);

    ASSERT_EQ(run.blocks.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(run.blocks[k].size(), 257);
        EXPECT_EQ(at(run.blocks[k], 0), 0x81 + k);
    }
    // Three blocks hold 768 bytes, so the fourth has the remaining 232 and 24 bytes of filler.
    EXPECT_EQ(run.blocks[3].mid(1, 232), image.mid(768, 232));
    EXPECT_EQ(run.blocks[3].mid(233), QByteArray(24, '\xFF'));
    EXPECT_EQ(run.blocks, expectedBlocks(Lan, image, {}));

    // The counter moves by whole blocks, filler included, and ends at 1024 for an image of 1000
    // bytes.
    EXPECT_EQ(run.shownBytes, (std::vector<qint64>{0, 256, 512, 768, 1024}));
    // Percentages are cut, not rounded: 768 of 1000 shows 76. The last step would be 102 and is
    // held at 100.
    EXPECT_EQ(run.shownProgress, (std::vector<int>{0, 25, 51, 76, 100}));
    EXPECT_EQ(run.restoresLabel, (std::vector<bool>{false, true, true, true}));
}

TEST(FirmwareBlocks, LanDriverSequenceWrapsAfter127)
{
    // One byte over 130 blocks forces a 131st, enough to carry the sequence past its wrap.
    const QByteArray image = imageOf(130 * 256 + 1);
    FirmwareBlocks transfer(Lan, image, fileName);
    const Recorded run = drive(transfer);

    ASSERT_EQ(run.blocks.size(), 131u);
    // Block 126 is the 127th and has the highest number; the next falls back to zero, which leaves
    // only the top bit, 0x80.
    EXPECT_EQ(at(run.blocks[126], 0), 0xFF);
    EXPECT_EQ(at(run.blocks[127], 0), 0x80);
    EXPECT_EQ(at(run.blocks[128], 0), 0x81);
    EXPECT_EQ(run.blocks, expectedBlocks(Lan, image, {}));
    // "Bytes sent:" comes back with the second block; later blocks find it there already.
    for (size_t k = 0; k < run.restoresLabel.size(); ++k)
        EXPECT_EQ(run.restoresLabel[k], k >= 1 && k <= 118) << k;
}

TEST(FirmwareBlocks, QvnSoftwareOf300Bytes)
{
    const QByteArray image = imageOf(300);
    FirmwareBlocks transfer(Qvn, image, fileName);
    const Recorded run = drive(transfer);

    const QByteArray prefix = bytes({FirmwareBlocks::QvnNameFieldPrefix[0],
                                     FirmwareBlocks::QvnNameFieldPrefix[1]});
    ASSERT_EQ(run.blocks.size(), 5u);
    // The two prefix bytes leave room for just two characters in the first group, so the name is
    // split as Ke, lto_ and V105.
    EXPECT_EQ(run.blocks[0], QByteArray("\x81") + prefix + "Ke");
    EXPECT_EQ(run.blocks[1], QByteArray("\x82lto_"));
    EXPECT_EQ(run.blocks[2], QByteArray("\x83V105"));

    for (int g = 0; g < 64; ++g) {
        // The three name groups used up 0x81 to 0x83, so the data goes on at 0x84.
        EXPECT_EQ(at(run.blocks[3], 5 * g), 0x84 + g);
        EXPECT_EQ(run.blocks[3].mid(5 * g + 1, 4), image.mid(4 * g, 4));
    }
    const QByteArray& last = run.blocks[4];
    ASSERT_EQ(last.size(), 320);
    // 300 - 256 leaves 44 image bytes, which is 11 full groups; the other 53 are filler.
    for (int g = 0; g < 11; ++g) {
        EXPECT_EQ(at(last, 5 * g), 0xC4 + g);
        EXPECT_EQ(last.mid(5 * g + 1, 4), image.mid(256 + 4 * g, 4));
    }
    for (int g = 11; g < 64; ++g) {
        // Filler groups are numbered like the others. Group 59 reaches 0xFF, so the sequence wraps
        // in the middle of this block and group 60 has 0x80.
        EXPECT_EQ(at(last, 5 * g), g <= 59 ? 0xC4 + g : 0x80 + (g - 60)) << g;
        EXPECT_EQ(last.mid(5 * g + 1, 4), QByteArray(4, '\xFF')) << g;
    }
    EXPECT_EQ(run.blocks, expectedBlocks(Qvn, image, expectedNameField("Kelto_V105")));

    // The name blocks add nothing to the counter, which stays at 0 until the first data block has
    // gone out.
    EXPECT_EQ(run.shownBytes, (std::vector<qint64>{0, 0, 0, 0, 256, 512}));
    EXPECT_EQ(run.shownProgress, (std::vector<int>{0, 0, 0, 0, 85, 100}));
    // An image of at most 256 bytes would keep "Clearing memory:" to the end.
    EXPECT_EQ(run.restoresLabel, (std::vector<bool>{false, false, false, false, true}));
}

TEST(FirmwareBlocks, QvnSoftwareOf1000Bytes)
{
    const QByteArray image = imageOf(1000);
    FirmwareBlocks transfer(Qvn, image, fileName);
    const Recorded run = drive(transfer);

    ASSERT_EQ(run.blocks.size(), 7u);
    const QByteArray& fourth = run.blocks[6];
    ASSERT_EQ(fourth.size(), 320);
    for (int g = 0; g < 58; ++g)
        EXPECT_EQ(fourth.mid(5 * g + 1, 4), image.mid(768 + 4 * g, 4)) << g;
    // 1000 - 768 is 232 bytes, exactly 58 groups, so group 57 ends with the image's last byte and
    // no group mixes image and filler.
    EXPECT_EQ(fourth.mid(5 * 57 + 1, 4), image.right(4));
    for (int g = 58; g < 64; ++g)
        EXPECT_EQ(fourth.mid(5 * g + 1, 4), QByteArray(4, '\xFF')) << g;
    EXPECT_EQ(run.blocks, expectedBlocks(Qvn, image, expectedNameField("Kelto_V105")));

    EXPECT_EQ(run.shownBytes, (std::vector<qint64>{0, 0, 0, 0, 256, 512, 768, 1024}));
    EXPECT_EQ(run.shownProgress, (std::vector<int>{0, 0, 0, 0, 25, 51, 76, 100}));
}

TEST(FirmwareBlocks, QvnSoftwareGroupWithTheLastBytesIsFilled)
{
    // 258 bytes: the second data block's first group holds the last two image bytes.
    const QByteArray image = imageOf(258);
    FirmwareBlocks transfer(Qvn, image, fileName);
    const Recorded run = drive(transfer);

    ASSERT_EQ(run.blocks.size(), 5u);
    // 3 name groups and 64 data groups come before this one, so its number is 68, or 0xC4 with the
    // top bit set.
    EXPECT_EQ(run.blocks[4].left(5), bytes({0xC4, at(image, 256), at(image, 257), 0xFF, 0xFF}));
    EXPECT_EQ(run.blocks, expectedBlocks(Qvn, image, expectedNameField("Kelto_V105")));
}

TEST(FirmwareBlocks, KcuFirmwareOf3000Bytes)
{
    const QByteArray image = imageOf(3000);
    FirmwareBlocks transfer(Kcu, image, fileName);
    const Recorded run = drive(transfer);

    ASSERT_EQ(run.blocks.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(run.blocks[k].size(), 1437);
        EXPECT_EQ(at(run.blocks[k], 0), 23);
        EXPECT_EQ(at(run.blocks[k], 1), 0x82 + k);
        // Two blocks take 2870 bytes, which leaves 130 for the third; only that many can be
        // compared in all three.
        EXPECT_EQ(run.blocks[k].mid(2, 130), image.mid(1435 * k, 130));
    }
    EXPECT_EQ(run.blocks[2].mid(2 + 130), QByteArray(1305, '\xFF'));
    EXPECT_EQ(run.blocks, expectedBlocks(Kcu, image, {}));

    EXPECT_EQ(run.shownBytes, (std::vector<qint64>{0, 1435, 2870, 4305}));
    EXPECT_EQ(run.shownProgress, (std::vector<int>{0, 47, 95, 100}));
    // Unlike the other two targets, the label is already restored with the first block.
    EXPECT_EQ(run.restoresLabel, (std::vector<bool>{true, true, true}));
}

TEST(FirmwareBlocks, EmptyImageSendsNoBlock)
{
    for (UpdateTarget target : {Qvn, Lan, Kcu}) {
        SCOPED_TRACE(int(target));
        FirmwareBlocks transfer(target, {}, fileName);
        EXPECT_TRUE(transfer.atEnd());
        EXPECT_EQ(transfer.totalBytes(), 0);
        EXPECT_EQ(transfer.totalBlocks(), 0);
        const Recorded run = drive(transfer);
        EXPECT_TRUE(run.blocks.empty());
        // The state is noted once, before the end is seen. With a total of 0 the progress has to
        // be 0, neither 100 nor a division by zero.
        EXPECT_EQ(run.shownProgress, (std::vector<int>{0}));
    }
}

TEST(FirmwareBlocks, BlockCounts)
{
    struct Case {
        UpdateTarget target;
        qint64 size;
        qint64 blocks;
    };
    // Sizes on both sides of a block boundary: for Qvn 256 bytes need 3 name blocks and 1 data
    // block, and one byte more adds a fifth.
    const Case cases[] = {
        {Qvn, 1, 4},    {Qvn, 256, 4},   {Qvn, 257, 5},    {Lan, 256, 1},
        {Lan, 257, 2},  {Kcu, 1435, 1},  {Kcu, 1436, 2},   {Kcu, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FirmwareBlocks::blockCount(c.target, c.size), c.blocks);
        FirmwareBlocks transfer(c.target, imageOf(int(c.size)), fileName);
        // The count worked out in advance has to agree with the blocks a transfer really hands
        // out.
        EXPECT_EQ(qint64(drive(transfer).blocks.size()), c.blocks);
    }
}

TEST(FirmwareBlocks, ProgressOfLargeImagesDoesNotOverflow)
{
    // Both numbers exceed a signed 32-bit integer, and so would a product with 100.
    EXPECT_EQ(FirmwareBlocks::progressPercent(3000000000LL, 4000000000LL), 75);
    // The counter can pass the image size because it includes the filler of the last block.
    EXPECT_EQ(FirmwareBlocks::progressPercent(4000000256LL, 4000000000LL), 100);
}

TEST(FirmwareBlocks, NameFieldTakesTenCharactersInLatin1)
{
    // The umlaut becomes the single byte 0xE4, so ten characters stay ten bytes.
    EXPECT_EQ(FirmwareBlocks::qvnNameField(QStringLiteral("K\u00e4lto_V105.VXB")),
              expectedNameField("K\xe4lto_V105"));
    // The euro sign does not exist in Latin-1 and turns into one question mark, which keeps the
    // later characters in place.
    EXPECT_EQ(FirmwareBlocks::qvnNameField(QStringLiteral("K\u20aclto_V105.VXB")),
              expectedNameField("K?lto_V105"));
    // A name of five characters is filled up with zero bytes. Its extension stays, since the field
    // just takes what comes first.
    EXPECT_EQ(FirmwareBlocks::qvnNameField(QStringLiteral("a.VXB")),
              expectedNameField(QByteArray("a.VXB") + QByteArray(5, '\0')));
}

}   // namespace
