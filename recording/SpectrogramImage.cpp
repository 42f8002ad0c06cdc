/*
 * Turns a finished grid of power levels into a picture with frequency ticks, time ticks and a
 * colour bar. render() fixes the layout through plotArea(), takes its two end levels from the
 * caller or from levels(), and writes the cells straight into the image's scan lines. A QPainter
 * then adds the axes around them, both spaced by niceStep() and labelled by decimalsFor(). The bar
 * uses the same two levels and the same colormap as the cells, so the labels at its ends hold for
 * the picture.
 */
#include "recording/SpectrogramImage.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LeftMargin = 64;
constexpr int TopMargin = 24;
constexpr int BottomMargin = 40;
constexpr int RightMargin = 72;
constexpr int BarWidth = 14;
constexpr int Tick = 4;
// Below the highest level, at most this far down the scale goes, however deep the floor.
constexpr float DeepestRange = 120.0f;
constexpr float NarrowestRange = 10.0f;
// The noise floor shows dark, not black: the first colour lies this far under it.
constexpr float BelowFloor = 6.0f;

// A step of 1, 2 or 5 times a power of ten, the smallest that gives at most maxTicks ticks.
double niceStep(double span, int maxTicks)
{
    // The span must be above 0, since its logarithm is taken; render() checks that first. A span
    // of 2.4 with 10 ticks gives rough 0.24 and power 0.1; 0.1 and 0.2 are too small, so the step
    // is 0.5.
    const double rough = span / std::max(1, maxTicks);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    // Reached only if rounding in log10 and pow leaves even ten times the power just under rough.
    return 10.0 * power;
}

// Decimals that show a step of that size.
int decimalsFor(double step)
{
    // A step of 0.5 gives ceil(0.30) = 1 decimal, one of 20 gives 0. The 1e-9 keeps a power of ten
    // whose logarithm comes out a hair high from gaining a needless decimal.
    return std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
}

} // namespace

QRect SpectrogramImage::plotArea(int columns, int rows)
{
    return QRect(LeftMargin, TopMargin, columns, rows);
}

std::pair<float, float> SpectrogramImage::levels(const SpectrogramBuilder::Grid& grid)
{
    if (grid.dbfs.empty())
        return {-NarrowestRange, 0.0f};
    // Takes its values by copy because nth_element reorders them, and the grid must keep its
    // order. The index is rounded down: of 1000 cells, 0.999 picks index 998, the second highest.
    const auto percentile = [](std::vector<float> values, double fraction) {
        const auto at = values.begin() + qsizetype(double(values.size() - 1) * fraction);
        std::nth_element(values.begin(), at, values.end());
        return *at;
    };
    std::vector<float> rowFloors;
    rowFloors.reserve(size_t(grid.rows));
    for (int r = 0; r < grid.rows; ++r) {
        const auto row = grid.dbfs.begin() + qsizetype(r) * grid.columns;
        rowFloors.push_back(percentile(std::vector<float>(row, row + grid.columns), 0.5));
    }
    const float floor = percentile(rowFloors, 0.5);
    const float high = percentile(grid.dbfs, 0.999);
    // With the floor at -100 and high at -20, low is -106; a floor of -200 is held at -140. The
    // outer min keeps at least 10 dB between the two, so render() never divides by zero with these
    // levels.
    const float low = std::min(std::max(floor - BelowFloor, high - DeepestRange), high - NarrowestRange);
    return {low, high};
}

QImage SpectrogramImage::render(const SpectrogramBuilder::Grid& grid, const Axes& axes, const Colormap& colormap,
                                const std::optional<Range>& range)
{
    const QRect plot = plotArea(grid.columns, grid.rows);
    QImage image(LeftMargin + grid.columns + RightMargin, TopMargin + grid.rows + BottomMargin, QImage::Format_RGB32);
    image.fill(Qt::white);

    const auto [low, high] = range ? *range : levels(grid);
    for (int r = 0; r < grid.rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(plot.top() + r)) + plot.left();
        for (int c = 0; c < grid.columns; ++c)
            line[c] = colormap.colour((grid.at(r, c) - low) / (high - low));
    }

    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // An outline one pixel wide reaches one pixel past its rectangle's right and bottom, so this
    // frame runs just outside the cells and covers none.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    const int textHeight = painter.fontMetrics().height();

    // Frequency across: column c shows centre - rate / 2 + c x rate / columns, and a tick stands
    // on the column that shows its frequency.
    const bool centreKnown = axes.centreHz > 0;
    const double unit = centreKnown ? 1e6 : 1e3;
    const double first = ((centreKnown ? axes.centreHz : 0.0) - axes.sampleRate / 2) / unit;
    const double span = axes.sampleRate / unit;
    if (span > 0) {
        const double step = niceStep(span, std::max(2, grid.columns / 70));
        const int decimals = decimalsFor(step);
        // Starts at the first multiple of the step inside the band: from 98.8 MHz with step 0.5
        // that is 99.0. The small allowance at the end keeps a tick on the right edge despite the
        // rounding that the repeated addition gathers.
        for (double f = std::ceil(first / step) * step; f <= first + span + 1e-9 * span; f += step) {
            const int x = plot.left() + int(std::lround((f - first) / span * grid.columns));
            painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 1 + Tick);
            const QString text = QString::number(f, 'f', decimals);
            const int w = painter.fontMetrics().horizontalAdvance(text);
            painter.drawText(x - w / 2, plot.bottom() + 2 + Tick + painter.fontMetrics().ascent(), text);
        }
        const QString name = centreKnown ? QStringLiteral("MHz") : QStringLiteral("kHz from the centre");
        painter.drawText(QRect(plot.left(), plot.bottom() + 4 + Tick + textHeight, plot.width(), textHeight),
                         Qt::AlignHCenter, name);
    }

    // Time down: the whole recording from the top edge to the bottom edge; a recording shorter
    // than a second is counted in milliseconds.
    const double seconds = axes.sampleRate > 0 ? double(grid.frames) / axes.sampleRate : 0.0;
    if (seconds > 0) {
        // A quarter of a second becomes a length of 250; on 600 rows that allows 20 ticks, so they
        // stand 20 ms apart.
        const double scale = seconds < 1.0 ? 1000.0 : 1.0;
        const double length = seconds * scale;
        const double step = niceStep(length, std::max(2, grid.rows / 30));
        const int decimals = decimalsFor(step);
        for (double t = 0; t <= length * (1 + 1e-9); t += step) {
            const int y = plot.top() + int(std::lround(t / length * grid.rows));
            painter.drawLine(plot.left() - 1 - Tick, y, plot.left() - 1, y);
            painter.drawText(QRect(0, y - textHeight / 2, plot.left() - 3 - Tick, textHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(t, 'f', decimals));
        }
        painter.drawText(QRect(0, 0, plot.left() - 3 - Tick, TopMargin), Qt::AlignRight | Qt::AlignVCenter,
                         scale > 1.0 ? QStringLiteral("ms") : QStringLiteral("s"));
    }

    // The colour bar, highest level on top.
    const QRect bar(plot.right() + 10, plot.top(), BarWidth, grid.rows);
    for (int y = 0; y < bar.height(); ++y) {
        painter.setPen(QColor(colormap.colour(1.0 - double(y) / std::max(1, bar.height() - 1))));
        painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    painter.setPen(Qt::black);
    // Only the left edge and the width of this rectangle are used; each label sets its own top and
    // height.
    const QRect labels(bar.right() + 4, 0, RightMargin - BarWidth - 14, 0);
    painter.drawText(QRect(labels.left(), bar.top(), labels.width(), textHeight), Qt::AlignLeft, QString::number(high, 'f', 0));
    painter.drawText(QRect(labels.left(), bar.bottom() - textHeight, labels.width(), textHeight), Qt::AlignLeft,
                     QString::number(low, 'f', 0));
    painter.drawText(QRect(labels.left(), bar.top() + bar.height() / 2 - textHeight / 2, labels.width(), textHeight),
                     Qt::AlignLeft, QStringLiteral("dBFS"));

    if (!axes.title.isEmpty())
        painter.drawText(QRect(plot.left(), 0, image.width() - plot.left(), TopMargin), Qt::AlignLeft | Qt::AlignVCenter, axes.title);
    return image;
}
