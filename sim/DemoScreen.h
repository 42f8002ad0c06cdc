#pragma once

#include <QByteArray>
#include <QImage>

// What the simulated device shows while it works: the tuned frequency and mode, the spectrum
// around it and its waterfall over a frequency scale, and the softkey labels. The spectrum is
// computed from a synthesized band (a few stations and noise), so that the picture changes a
// little from one moment to the next; the same moment always gives the same picture.
class DemoScreen {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 480;

    // The screen at moment `frame` (0, 1, 2, ...), as drawn before the device's colour reduction.
    static QImage picture(int frame);
    // The device's 8-bit pixels of a picture, row by row: every channel to its nearest level
    // (blue in bits 7-5, green in 4-2, red in 1-0). The picture is cut or filled to the screen.
    static QByteArray devicePixels(const QImage& picture);
    // The device's pixels at moment `frame`.
    static QByteArray pixels(int frame);
};
