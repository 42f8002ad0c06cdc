#include "display/ScanProtocol.h"
#include "sim/DemoScreen.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>

namespace {

quint8 reduced(QRgb colour)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixel(0, 0, colour);
    return quint8(DemoScreen::devicePixels(one).at(0));
}

TEST(DemoScreen, ReductionIsTheScanRuleInReverse)
{
    for (int p = 0; p < 256; ++p)
        ASSERT_EQ(reduced(pixelColor(quint8(p))), p) << p;
}

struct Nearest {
    QRgb colour;
    quint8 pixel;
};

class DemoScreenNearest : public ::testing::TestWithParam<Nearest> {};

TEST_P(DemoScreenNearest, EveryChannelGoesToItsNearestLevel)
{
    EXPECT_EQ(reduced(GetParam().colour), GetParam().pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, DemoScreenNearest,
    ::testing::Values(Nearest{qRgb(42, 0, 0), 0x00},      // red: nearer 0 than 85
                      Nearest{qRgb(43, 0, 0), 0x01},      // red: nearer 85
                      Nearest{qRgb(0, 53, 0), 0x04},      // green: 53 is nearer 36 than 72
                      Nearest{qRgb(0, 55, 0), 0x08},      // green: 55 is nearer 72
                      Nearest{qRgb(0, 0, 236), 0xC0},     // blue: 236 is nearer 218 than 255
                      Nearest{qRgb(0, 0, 237), 0xE0},     // blue: 237 is nearer 255
                      Nearest{qRgb(200, 100, 150), 0x8E}),   // 170, 109, 145: 2 | 3 << 2 | 4 << 5
    [](const ::testing::TestParamInfo<Nearest>& info) {
        return QStringLiteral("Rgb%1").arg(info.param.colour & 0xFFFFFF, 6, 16, QLatin1Char('0')).toStdString();
    });

TEST(DemoScreen, PicturesAreTheScreenSizeAndCutOrFilled)
{
    EXPECT_EQ(DemoScreen::picture(0).size(), QSize(800, 480));
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QByteArray pixels = DemoScreen::devicePixels(small);
    ASSERT_EQ(pixels.size(), 800 * 480);
    EXPECT_EQ(quint8(pixels.at(1 * 800 + 2)), 0xFF);
    EXPECT_EQ(quint8(pixels.at(1 * 800 + 3)), 0x00);
    EXPECT_EQ(quint8(pixels.at(2 * 800 + 0)), 0x00);
}

int brightness(quint8 p)
{
    return pixelRed(p) + pixelGreen(p) + pixelBlue(p);
}

TEST(DemoScreen, LooksLikeAReceiverAtWork)
{
    const QByteArray screen = DemoScreen::pixels(0);
    ASSERT_EQ(screen.size(), 800 * 480);
    // A dark screen with a good many colours on it.
    int dark = 0;
    for (char p : screen)
        dark += brightness(quint8(p)) < 200 ? 1 : 0;
    EXPECT_GT(dark, 800 * 480 * 3 / 4);
    EXPECT_GE(std::set<char>(screen.begin(), screen.end()).size(), 30u);

    // The frequency readout is written in white glyphs on the header panel.
    int white = 0;
    for (int y = 12; y < 56; ++y)
        for (int x = 10; x < 260; ++x)
            white += quint8(screen.at(y * 800 + x)) == 0xFF ? 1 : 0;
    EXPECT_GT(white, 500);
    EXPECT_LT(white, 250 * 44 / 2);

    // The same moment gives the same screen; the next one differs, but only in part.
    EXPECT_EQ(DemoScreen::pixels(0), screen);
    const QByteArray next = DemoScreen::pixels(1);
    int changed = 0;
    for (int i = 0; i < screen.size(); ++i)
        changed += screen.at(i) != next.at(i) ? 1 : 0;
    EXPECT_GT(changed, 1000);
    EXPECT_LT(changed, screen.size() / 2);
    // The softkey row does not move.
    EXPECT_EQ(screen.mid(446 * 800), next.mid(446 * 800));
}

}  // namespace
