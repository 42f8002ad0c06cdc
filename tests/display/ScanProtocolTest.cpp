/*
 * Checks the functions of the scan protocol against fixed tables and byte strings: pixel byte to
 * colour, column height to frame length, and scan area to command bytes.
 */
#include "display/ScanProtocol.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(static_cast<char>(v));
    return result;
}

TEST(ScanProtocol, PixelRuleOverEveryByte)
{
    // Each step is i * 255 / 7 cut down to a whole number, so step 2 is 72 although 72.86 would
    // round to 73.
    const int eightSteps[8] = {0, 36, 72, 109, 145, 182, 218, 255};
    const int fourSteps[4] = {0, 85, 170, 255};
    for (int blue = 0; blue < 8; ++blue) {
        for (int green = 0; green < 8; ++green) {
            for (int red = 0; red < 4; ++red) {
                const auto p = static_cast<quint8>(blue << 5 | green << 2 | red);
                SCOPED_TRACE(int(p));
                const QRgb color = pixelColor(p);
                EXPECT_EQ(qRed(color), fourSteps[red]);
                EXPECT_EQ(qGreen(color), eightSteps[green]);
                EXPECT_EQ(qBlue(color), eightSteps[blue]);
                EXPECT_EQ(qAlpha(color), 255);
            }
        }
    }
}

TEST(ScanProtocol, ColumnLengthIsHPlusTwoRoundedUpToFour)
{
    // 6 + 2 is already a multiple of four and stays 8, while 7 + 2 = 9 goes up to 12.
    const struct { int h, e; } cases[] = {
        {480, 484}, {387, 392}, {0, 4}, {1, 4}, {2, 4}, {3, 8}, {6, 8}, {7, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expectedColumnLength(c.h), c.e) << "H = " << c.h;
}

TEST(ScanProtocol, ScanCommandIsCodeThenLittleEndianWords)
{
    EXPECT_EQ(scanCommand(0, 0, 800, 480), bytes({8, 0, 0, 0, 0, 0x20, 0x03, 0xE0, 0x01, 0}));
    // 300 is 0x012C, so its low byte 0x2C comes first.
    EXPECT_EQ(scanCommand(300, 93, 648, 387), bytes({8, 0x2C, 0x01, 93, 0, 0x88, 0x02, 0x83, 0x01, 0}));
    EXPECT_EQ(scanCommand(0, 0, 0, 0).size(), 10);
}

} // namespace
