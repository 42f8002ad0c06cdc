/*
 * Checks the picture in memory that a scan draws into: a fixed 810 x 490 image with a coloured
 * frame, columns placed inside it, and a cut-out without the frame. Fills and columns write
 * straight into the same image, so the tests look just inside and just outside each edge to see
 * what was kept. Expected column colours come from pixelColor, the rule for turning a device byte
 * into a colour.
 */
#include "display/ScanPicture.h"

#include "display/ScanProtocol.h"

#include <gtest/gtest.h>

namespace {

QRgb at(const ScanPicture& picture, int x, int y)
{
    return picture.image().pixel(x, y) & 0xFFFFFF;
}

TEST(ScanPicture, StartsBlackAt810x490With24Bits)
{
    const ScanPicture picture;
    EXPECT_EQ(picture.image().size(), QSize(810, 490));
    EXPECT_EQ(picture.image().format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.frameColor(), 0x000000u);
    for (int y = 0; y < 490; y += 7)
        for (int x = 0; x < 810; x += 9)
            ASSERT_EQ(at(picture, x, y), 0x000000u) << x << "," << y;
    // The sampling steps stop at x = 801 and y = 483, so the last corner is checked separately.
    EXPECT_EQ(at(picture, 809, 489), 0x000000u);
}

TEST(ScanPicture, FrameFillCoversTheBoxOnlyAndKeepsTheRest)
{
    ScanPicture picture;
    picture.fillFrame(0x123456, 810, 490);
    EXPECT_EQ(at(picture, 0, 0), 0x123456u);
    EXPECT_EQ(at(picture, 809, 489), 0x123456u);

    picture.fillFrame(0xA0B0C0, 530, 397);
    EXPECT_EQ(picture.frameColor(), 0xA0B0C0u);
    EXPECT_EQ(at(picture, 0, 0), 0xA0B0C0u);
    // Sizes count from (0, 0), so the last pixel of a 530 x 397 box is (529, 396).
    EXPECT_EQ(at(picture, 529, 396), 0xA0B0C0u);
    EXPECT_EQ(at(picture, 530, 396), 0x123456u);
    EXPECT_EQ(at(picture, 529, 397), 0x123456u);
    EXPECT_EQ(at(picture, 809, 489), 0x123456u);

    // The scan's fill keeps the colour last chosen.
    picture.fillFrame(0x010203, 810, 490);
    picture.fillFrame(0xFFFFFF, 10, 10);
    // Without a colour the fill takes the one from the latest call, here white from the 10 x 10
    // box, although the larger fill before it used another.
    picture.fillFrame(20, 15);
    EXPECT_EQ(at(picture, 19, 14), 0xFFFFFFu);
    EXPECT_EQ(at(picture, 20, 14), 0x010203u);
    EXPECT_EQ(at(picture, 19, 15), 0x010203u);

    // An alpha byte in the colour does not reach the picture.
    picture.fillFrame(0xFF336699, 5, 5);
    EXPECT_EQ(picture.frameColor(), 0x336699u);
    EXPECT_EQ(at(picture, 4, 4), 0x336699u);

    // A box larger than the picture is cut at its edge.
    picture.fillFrame(0x445566, 2000, 2000);
    EXPECT_EQ(picture.image().size(), QSize(810, 490));
    EXPECT_EQ(at(picture, 809, 489), 0x445566u);
}

TEST(ScanPicture, ColumnsLandFivePixelsInWithThePixelRule)
{
    ScanPicture picture;
    picture.fillFrame(0x00FF00, 810, 490);

    QByteArray column(480, '\0');
    // The factor 37 is odd, so the first 256 rows run through every byte value once and
    // neighbouring rows differ; a shift by one row is noticed. Row 7 gives 270, stored as 14.
    for (int r = 0; r < 480; ++r)
        column[r] = static_cast<char>((r * 37 + 11) & 0xFF);
    for (int c : {0, 1, 400, 799})
        picture.drawColumn(c, column);

    for (int c : {0, 1, 400, 799}) {
        for (int r = 0; r < 480; ++r) {
            const QRgb expected = pixelColor(static_cast<quint8>(column[r])) & 0xFFFFFF;
            ASSERT_EQ(at(picture, c + 5, r + 5), expected) << "column " << c << " row " << r;
        }
    }
    // The margin keeps the frame colour.
    EXPECT_EQ(at(picture, 4, 5), 0x00FF00u);
    EXPECT_EQ(at(picture, 5, 4), 0x00FF00u);
    // x = 7 belongs to column 2, which was not drawn; x = 805 is the first pixel right of column
    // 799.
    EXPECT_EQ(at(picture, 7, 5), 0x00FF00u);
    EXPECT_EQ(at(picture, 5, 485), 0x00FF00u);
    EXPECT_EQ(at(picture, 805, 100), 0x00FF00u);
}

TEST(ScanPicture, DrawingOutsideThePictureIsSkipped)
{
    ScanPicture picture;
    // A deep copy, so that later drawing cannot change the reference as well.
    const QImage before = picture.image().copy();

    // Columns are shifted by 5, so 805 and -6 land at x = 810 and x = -1, the first positions
    // outside on either side.
    picture.drawColumn(805, QByteArray(480, char(0xFF)));
    picture.drawColumn(-6, QByteArray(480, char(0xFF)));
    picture.drawPixel(810, 0, 0xFF);
    picture.drawPixel(0, 490, 0xFF);
    picture.drawPixel(-1, 3, 0xFF);
    EXPECT_TRUE(picture.image() == before);

    // A column longer than the picture is high stops at the bottom edge.
    picture.drawColumn(804, QByteArray(600, char(0xFF)));
    // Column 804 is the last that fits, at x = 809. Its rows 0 to 484 fill y = 5 to 489 and the
    // other 115 bytes are dropped.
    EXPECT_EQ(at(picture, 809, 489), 0xFFFFFFu);
    EXPECT_EQ(at(picture, 809, 4), 0x000000u);
    EXPECT_EQ(picture.image().size(), QSize(810, 490));

    // Single pixels use picture coordinates without the shift by 5, so this one lands in the
    // margin.
    picture.drawPixel(4, 8, 0x03);
    EXPECT_EQ(at(picture, 4, 8), 0xFF0000u);
}

// The rectangle alone: the drawn columns from the margin on, without the frame; a size that
// would reach past the picture ends at its edge.
TEST(ScanPicture, TheRectangleAloneStartsAtTheMargin)
{
    ScanPicture picture;
    picture.fillFrame(0x00FF00, 810, 490);
    QByteArray column(480, '\0');
    for (int r = 0; r < 480; ++r)
        column[r] = static_cast<char>((r * 37 + 11) & 0xFF);
    for (int c = 0; c < 800; ++c)
        picture.drawColumn(c, column);

    const struct {
        int w, h;
        QSize size;
    } cases[] = {
        {200, 100, QSize(200, 100)}, {1, 1, QSize(1, 1)}, {800, 480, QSize(800, 480)}, {810, 490, QSize(805, 485)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const QImage rectangle = picture.rectangle(c.w, c.h);
        ASSERT_EQ(rectangle.size(), c.size);
        EXPECT_EQ(rectangle, picture.image().copy(5, 5, c.size.width(), c.size.height()));
        EXPECT_EQ(rectangle.pixel(0, 0) & 0xFFFFFF, pixelColor(static_cast<quint8>(column[0])) & 0xFFFFFF);
    }
}

} // namespace
