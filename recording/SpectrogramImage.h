#pragma once

#include "recording/Colormap.h"
#include "recording/SpectrogramBuilder.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>

// Draws a spectrogram grid as a picture: one pixel per grid cell, frequency across (the lowest
// on the left), time down, in the colour scale from a little below the noise floor to the peaks
// (or between two levels given);
// around it the axes in MHz (or kHz from the centre when it is unknown) and seconds, a colour bar
// with its dBFS levels and an optional title line.
class SpectrogramImage {
public:
    struct Axes {
        double centreHz = 0;     // 0: unknown
        double sampleRate = 0;   // I/Q pairs per second: the band is centre +- rate / 2
        QString title;
    };
    // The levels (dBFS) of the first and the last colour.
    using Range = std::pair<float, float>;

    // range: the levels of the first and the last colour; found from the grid without (levels()).
    static QImage render(const SpectrogramBuilder::Grid& grid, const Axes& axes, const Colormap& colormap,
                         const std::optional<Range>& range = std::nullopt);

    // Where the grid's cells are in the picture drawn for a grid of that size.
    static QRect plotArea(int columns, int rows);
    // The levels the colour scale runs between, in dBFS: low takes the first colour, high the last.
    // From robust percentiles, so that neither a stretch of constant samples (a floor of -200)
    // nor a single click moves them: the floor is the median over the rows of each row's median
    // (the noise a row sits on), low a little under it; high is the level only one cell in a
    // thousand exceeds.
    static std::pair<float, float> levels(const SpectrogramBuilder::Grid& grid);
};
