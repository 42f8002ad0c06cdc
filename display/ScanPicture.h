#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QRgb>

// The display-copy picture: always 810 x 490 pixels at 24 bits, whatever part of it the page's box
// shows. A scan fills the box with the frame colour and then draws the copied rectangle into it
// 5 pixels in from the top-left corner; everything outside the box keeps what was there.
class ScanPicture {
public:
    static constexpr int Width = 810;
    static constexpr int Height = 490;
    // Where screen column 0 and row 0 of the rectangle land in the picture.
    static constexpr int Margin = 5;

    // All black, frame colour black.
    ScanPicture();

    const QImage& image() const { return image_; }
    // The copied rectangle alone, w x h pixels from the margin on, without the frame around it;
    // the part outside the picture is cut off.
    QImage rectangle(int w, int h) const;

    // 0xRRGGBB.
    QRgb frameColor() const { return frameColor_; }

    // Makes `color` the frame colour (any alpha byte is ignored) and fills the box with it.
    void fillFrame(QRgb color, int boxWidth, int boxHeight);
    // Fills columns 0 .. boxWidth - 1 and rows 0 .. boxHeight - 1 with the current frame colour;
    // the part outside the picture is skipped.
    void fillFrame(int boxWidth, int boxHeight);

    // Draws one received column: pixels[r] is the device's pixel byte of row r, top row first,
    // set at (column + 5, r + 5). Rows that would fall outside the picture are skipped.
    void drawColumn(int column, QByteArrayView pixels);

    // Sets one pixel from a device pixel byte; nothing happens outside the picture.
    void drawPixel(int x, int y, quint8 pixel);

private:
    QImage image_;
    QRgb frameColor_ = 0x000000;
};
