#pragma once

#include "recorder/Colormap.h"
#include "recorder/SpectrogramBuilder.h"

#include <QImage>
#include <QRect>
#include <QString>

// Draws a spectrogram grid as a picture: one pixel per grid cell, frequency across (the lowest
// on the left), time down, in the colour scale from the grid's lowest tenth to its highest level;
// around it the axes in MHz (or kHz from the centre when it is unknown) and seconds, a colour bar
// with its dBFS levels and an optional title line.
class SpectrogramImage {
public:
    struct Axes {
        double centreHz = 0;     // 0: unknown
        double sampleRate = 0;   // I/Q pairs per second: the band is centre +- rate / 2
        QString title;
    };

    static QImage render(const SpectrogramBuilder::Grid& grid, const Axes& axes, const Colormap& colormap);

    // Where the grid's cells are in the picture drawn for a grid of that size.
    static QRect plotArea(int columns, int rows);
    // The levels the colour scale runs between, in dBFS: low takes the first colour, high the last.
    static std::pair<float, float> levels(const SpectrogramBuilder::Grid& grid);
};
