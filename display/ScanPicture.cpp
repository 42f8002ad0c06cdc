/*
 * Paints the display copy into one fixed-size RGB image by writing its bytes directly. fillFrame()
 * sets the box to the frame colour, and drawColumn() and drawPixel() then put pixels on top, so a
 * fill that comes after the drawing erases it. Device bytes become colours through a table built
 * at compile time.
 */
#include "display/ScanPicture.h"

#include "display/ScanProtocol.h"

#include <algorithm>
#include <array>

namespace {

// The three bytes of every pixel value in the picture's memory order (red, green, blue), so that
// drawing a column is a table look-up and a copy per row.
struct PixelTable {
    std::array<std::array<uchar, 3>, 256> rgb{};

    constexpr PixelTable()
    {
        for (int p = 0; p < 256; ++p) {
            const auto byte = static_cast<quint8>(p);
            // For example p = 0xE3 has red 3, green 0 and blue 7, which gives {255, 0, 255}.
            rgb[p] = {static_cast<uchar>(pixelRed(byte)), static_cast<uchar>(pixelGreen(byte)),
                      static_cast<uchar>(pixelBlue(byte))};
        }
    }
};

constexpr PixelTable Pixels;

} // namespace

ScanPicture::ScanPicture()
    : image_(Width, Height, QImage::Format_RGB888)
{
    image_.fill(Qt::black);
}

QImage ScanPicture::rectangle(int w, int h) const
{
    return image_.copy(QRect(Margin, Margin, w, h).intersected(image_.rect()));
}

void ScanPicture::fillFrame(QRgb color, int boxWidth, int boxHeight)
{
    frameColor_ = color & 0xFFFFFF;
    fillFrame(boxWidth, boxHeight);
}

void ScanPicture::fillFrame(int boxWidth, int boxHeight)
{
    const int right = std::min(boxWidth, Width);
    const int bottom = std::min(boxHeight, Height);
    if (right <= 0 || bottom <= 0)
        return;
    const uchar rgb[3] = {static_cast<uchar>(qRed(frameColor_)),
                          static_cast<uchar>(qGreen(frameColor_)),
                          static_cast<uchar>(qBlue(frameColor_))};
    uchar* bits = image_.bits();
    // A row holds 810 x 3 = 2430 bytes but is padded to a multiple of 4, so rows must be stepped
    // by the stride.
    const qsizetype stride = image_.bytesPerLine();
    uchar* first = bits;
    for (int x = 0; x < right; ++x)
        std::copy(rgb, rgb + 3, first + 3 * x);
    for (int y = 1; y < bottom; ++y)
        std::copy(first, first + 3 * right, bits + y * stride);
}

void ScanPicture::drawColumn(int column, QByteArrayView pixels)
{
    const int x = column + Margin;
    // The last column that fits is 804, at x = 809.
    if (x < 0 || x >= Width)
        return;
    const int rows = static_cast<int>(std::min<qsizetype>(pixels.size(), Height - Margin));
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    uchar* target = bits + Margin * stride + 3 * x;
    for (int r = 0; r < rows; ++r, target += stride) {
        // Without the cast a byte from 0x80 up would be a negative index where char is signed.
        const auto& rgb = Pixels.rgb[static_cast<quint8>(pixels[r])];
        target[0] = rgb[0];
        target[1] = rgb[1];
        target[2] = rgb[2];
    }
}

void ScanPicture::drawPixel(int x, int y, quint8 pixel)
{
    // These are picture coordinates: unlike drawColumn(), no margin is added.
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return;
    const auto& rgb = Pixels.rgb[pixel];
    uchar* target = image_.scanLine(y) + 3 * x;
    target[0] = rgb[0];
    target[1] = rgb[1];
    target[2] = rgb[2];
}
