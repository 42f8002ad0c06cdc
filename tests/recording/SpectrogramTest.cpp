#include "recording/Colormap.h"
#include "recording/SpectrogramBuilder.h"
#include "recording/SpectrogramImage.h"

#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// One I/Q pair per call of `signal` (full scale 1.0), stored as the width's integers.
QByteArray frames(qint64 count, int bytesPerSample, const std::function<std::pair<double, double>(qint64)>& signal)
{
    const double full = std::ldexp(1.0, 8 * bytesPerSample - 1);
    QByteArray out;
    out.reserve(count * 2 * bytesPerSample);
    for (qint64 n = 0; n < count; ++n) {
        const auto [i, q] = signal(n);
        for (const double v : {i, q}) {
            const qint32 sample = qint32(std::lround(std::clamp(v * full, -full, full - 1)));
            for (int b = 0; b < bytesPerSample; ++b)
                out.append(char(quint32(sample) >> (8 * b)));
        }
    }
    return out;
}

// A complex tone on FFT bin `bin` (negative: below the centre).
std::function<std::pair<double, double>(qint64)> tone(double amplitude, int bin, int fftSize)
{
    return [=](qint64 n) {
        const double phase = 2.0 * M_PI * double(bin) * double(n) / fftSize;
        return std::make_pair(amplitude * std::cos(phase), amplitude * std::sin(phase));
    };
}

void feed(SpectrogramBuilder& builder, const QByteArray& bytes, int bytesPerSample)
{
    // Uneven pieces that split FFT frames, as reads of a file do.
    const qsizetype piece = 2 * bytesPerSample * 777;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        builder.addFrames(reinterpret_cast<const uchar*>(bytes.constData()) + at, qMin(piece, bytes.size() - at), bytesPerSample);
}

int peakColumn(const SpectrogramBuilder::Grid& grid, int row)
{
    int best = 0;
    for (int c = 1; c < grid.columns; ++c) {
        if (grid.at(row, c) > grid.at(row, best))
            best = c;
    }
    return best;
}

constexpr int Fft = 1024;

TEST(SpectrogramBuilder, ToneLandsOnItsColumnAtItsLevel)
{
    struct Case {
        int bin;
        int bytesPerSample;
        int columns;
        int column;   // where the tone must show
    };
    const Case cases[] = {
        {100, 4, Fft, Fft / 2 + 100}, {-200, 3, Fft, Fft / 2 - 200}, {0, 2, Fft, Fft / 2},
        {Fft / 2 - 1, 4, Fft, Fft - 1}, {-Fft / 2, 4, Fft, 0},
        // Fewer columns: four bins each. More: two columns each bin.
        {100, 4, 256, (Fft / 2 + 100) / 4}, {-200, 3, 2048, 2 * (Fft / 2 - 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << ", " << c.bytesPerSample << " bytes, " << c.columns << " columns");
        SpectrogramBuilder builder(Fft, c.columns, 8);
        feed(builder, frames(40 * Fft, c.bytesPerSample, tone(0.5, c.bin, Fft)), c.bytesPerSample);
        const SpectrogramBuilder::Grid grid = builder.finish();
        ASSERT_EQ(grid.fftFrames, 40);
        EXPECT_EQ(grid.frames, 40 * Fft);
        for (int r = 0; r < grid.rows; ++r) {
            const int peak = peakColumn(grid, r);
            // With more columns than bins the tone fills both columns of its bin.
            EXPECT_TRUE(peak == c.column || (c.columns > Fft && peak == c.column + 1)) << peak;
            if (c.columns == Fft) {
                EXPECT_NEAR(grid.at(r, peak), 20 * std::log10(0.5), 0.05);   // a half-scale tone: -6 dBFS
            }
        }
    }
}

TEST(SpectrogramBuilder, TwoTonesStandApartFromNothing)
{
    SpectrogramBuilder builder(Fft, Fft, 4);
    const auto loud = tone(0.5, 50, Fft);
    const auto quiet = tone(0.05, -300, Fft);
    feed(builder, frames(16 * Fft, 4, [&](qint64 n) {
        const auto a = loud(n);
        const auto b = quiet(n);
        return std::make_pair(a.first + b.first, a.second + b.second);
    }), 4);
    const SpectrogramBuilder::Grid grid = builder.finish();
    for (int r = 0; r < grid.rows; ++r) {
        EXPECT_NEAR(grid.at(r, Fft / 2 + 50), -6.02, 0.05);
        EXPECT_NEAR(grid.at(r, Fft / 2 - 300), -26.02, 0.05);
        // The Hann window spreads a tone on a bin over its two neighbours only.
        for (int c = 0; c < grid.columns; ++c) {
            if (std::abs(c - (Fft / 2 + 50)) > 1 && std::abs(c - (Fft / 2 - 300)) > 1) {
                ASSERT_LT(grid.at(r, c), -90) << c;
            }
        }
    }
}

// Long input through many merges: memory stays at 2 x rows held rows, and a tone that changes
// half-way still changes half-way down the picture, averaged or at its maximum, every FFT frame
// transformed or a budget of them. The rows next to the change may hold a little of the other
// tone (a held row can straddle it), no row further off.
TEST(SpectrogramBuilder, WholeRecordingTopToBottomInBoundedMemory)
{
    using Summary = SpectrogramBuilder::Summary;
    struct Case {
        Summary summary;
        int budget;
        bool expected;   // the length told in advance
    };
    const Case cases[] = {{Summary::Average, 0, false}, {Summary::Maximum, 0, false}, {Summary::Average, 4, false},
                          {Summary::Average, 4, true},  {Summary::Maximum, 2, true}};
    constexpr int Rows = 16;
    constexpr int FftFrames = 3000;
    const QByteArray first = frames(FftFrames / 2 * 64, 4, tone(0.5, 10, 64));
    const QByteArray second = frames(FftFrames / 2 * 64, 4, tone(0.5, -20, 64));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "summary " << int(c.summary) << ", budget " << c.budget << ", expected " << c.expected);
        SpectrogramBuilder builder(64, 64, Rows, c.summary, c.budget);
        if (c.expected)
            builder.expectFrames(qint64(FftFrames) * 64);
        int mostHeld = 0;
        for (const QByteArray* half : {&first, &second}) {
            for (qsizetype at = 0; at < half->size(); at += 8 * 64) {
                builder.addFrames(reinterpret_cast<const uchar*>(half->constData()) + at, 8 * 64, 4);
                mostHeld = std::max(mostHeld, builder.heldRows());
            }
        }
        EXPECT_LE(mostHeld, 2 * Rows);
        EXPECT_GE(mostHeld, Rows);
        const SpectrogramBuilder::Grid grid = builder.finish();
        EXPECT_EQ(grid.fftFrames, FftFrames);
        if (c.budget == 0) {
            EXPECT_EQ(grid.transforms, FftFrames);
        } else {
            EXPECT_LT(grid.transforms, FftFrames / 4);
        }
        if (c.expected) {
            EXPECT_LE(grid.transforms, 2 * Rows * c.budget);
        }
        const bool average = c.summary == Summary::Average;
        for (int r = 0; r < Rows; ++r) {
            const int own = r < Rows / 2 ? 32 + 10 : 32 - 20;
            const int other = r < Rows / 2 ? 32 - 20 : 32 + 10;
            EXPECT_NEAR(grid.at(r, own), -6.02, average ? 1.0 : 0.05) << r;
            if (average) {
                EXPECT_EQ(peakColumn(grid, r), own) << r;
            }
            if (std::abs(2 * r + 1 - Rows) > 2) {
                EXPECT_LT(grid.at(r, other), -90) << r;
            }
        }
    }
}

TEST(SpectrogramBuilder, FewerFftRowsThanRowsAndLessThanOneFrame)
{
    // Three FFT rows over twelve grid rows: four each, in order.
    SpectrogramBuilder builder(64, 64, 12);
    for (const int bin : {5, -5, 15})
        feed(builder, frames(64, 4, tone(0.5, bin, 64)), 4);
    const SpectrogramBuilder::Grid grid = builder.finish();
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(peakColumn(grid, r), 32 + (r < 4 ? 5 : r < 8 ? -5 : 15)) << r;

    SpectrogramBuilder shortOne(64, 64, 3);
    feed(shortOne, frames(40, 4, tone(0.5, 7, 64)), 4);
    const SpectrogramBuilder::Grid padded = shortOne.finish();
    EXPECT_EQ(padded.fftFrames, 1);
    EXPECT_EQ(padded.frames, 40);
    EXPECT_EQ(peakColumn(padded, 2), 32 + 7);

    SpectrogramBuilder empty(64, 8, 2);
    const SpectrogramBuilder::Grid nothing = empty.finish();
    EXPECT_EQ(nothing.fftFrames, 0);
    EXPECT_EQ(nothing.dbfs, std::vector<float>(16, -200.0f));
}

TEST(SpectrogramImage, CellsInTheColourScaleInsideTheAxes)
{
    SpectrogramBuilder builder(256, 256, 50);
    feed(builder, frames(100 * 256, 4, [](qint64 n) {
        const double noise = 1e-4 * double((n * 7919) % 101 - 50);   // a low floor
        const double phase = 2.0 * M_PI * 30.0 * double(n) / 256;
        return std::make_pair(0.5 * std::cos(phase) + noise, 0.5 * std::sin(phase) - noise);
    }), 4);
    const SpectrogramBuilder::Grid grid = builder.finish();
    const Colormap viridis(Colormap::Scale::Viridis);
    const QImage image = SpectrogramImage::render(grid, {7074000, 81920, QStringLiteral("File1")}, viridis);
    const QRect plot = SpectrogramImage::plotArea(256, 50);
    ASSERT_TRUE(image.rect().contains(plot));
    EXPECT_GT(image.width(), plot.right() + 20);
    EXPECT_GT(image.height(), plot.bottom() + 20);

    const auto [low, high] = SpectrogramImage::levels(grid);
    EXPECT_NEAR(high, *std::max_element(grid.dbfs.begin(), grid.dbfs.end()), 0.1);
    EXPECT_LE(high - low, 120.0f);
    for (int r = 0; r < 50; r += 7) {
        EXPECT_EQ(image.pixel(plot.left() + 128 + 30, plot.top() + r), viridis.colour(1.0)) << r;
        EXPECT_LT(qGray(image.pixel(plot.left() + 10, plot.top() + r)), qGray(viridis.colour(0.5))) << r;
    }
}

TEST(Colormap, NamesAndEnds)
{
    EXPECT_EQ(Colormap::fromName(QStringLiteral("viridis"))->scale(), Colormap::Scale::Viridis);
    EXPECT_EQ(Colormap::fromName(QStringLiteral("turbo"))->scale(), Colormap::Scale::Turbo);
    EXPECT_FALSE(Colormap::fromName(QStringLiteral("jet")).has_value());

    const auto near = [](QRgb colour, int r, int g, int b) {
        return std::abs(qRed(colour) - r) <= 8 && std::abs(qGreen(colour) - g) <= 8 && std::abs(qBlue(colour) - b) <= 8;
    };
    const Colormap viridis(Colormap::Scale::Viridis);
    const Colormap turbo(Colormap::Scale::Turbo);
    // Dark purple to yellow; dark blue over green to dark red.
    EXPECT_TRUE(near(viridis.colour(0), 68, 1, 84));
    EXPECT_TRUE(near(viridis.colour(1), 253, 231, 37));
    EXPECT_TRUE(near(viridis.colour(-3), 68, 1, 84));
    EXPECT_LT(qGray(turbo.colour(0)), 40);
    EXPECT_GT(qGreen(turbo.colour(0.5)), qRed(turbo.colour(0.5)));
    EXPECT_GT(qGreen(turbo.colour(0.5)), qBlue(turbo.colour(0.5)));
    EXPECT_GT(qRed(turbo.colour(1)), 100);
    EXPECT_LT(qGreen(turbo.colour(1)), 40);
    // Viridis grows lighter all the way.
    for (int i = 1; i <= 100; ++i)
        EXPECT_GT(qGray(viridis.colour(i / 100.0)) + 1, qGray(viridis.colour((i - 1) / 100.0))) << i;
}

} // namespace

namespace {

TEST(SpectrogramImage, ColourRangeFollowsTheNoiseFloorAndPeaksNotConstantStretchesOrClicks)
{
    // 100 rows: 40 of constant samples (nothing but the -200 of silence), the others a floor at
    // -100 dBFS with a tone at -30 in one column; one click cell at 0 dBFS.
    SpectrogramBuilder::Grid grid;
    grid.columns = 256;
    grid.rows = 100;
    grid.dbfs.assign(size_t(grid.columns) * size_t(grid.rows), -100.0f);
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            float& cell = grid.dbfs[size_t(r) * size_t(grid.columns) + size_t(c)];
            if (r >= 60)
                cell = -200.0f;
            else if (c == 100)
                cell = -30.0f;
            else
                cell += float((r * 31 + c * 17) % 7) - 3.0f;   // the noise's ups and downs
        }
    }
    grid.dbfs[size_t(5) * size_t(grid.columns) + 7] = 0.0f;
    const auto [low, high] = SpectrogramImage::levels(grid);
    EXPECT_NEAR(high, -30.0f, 0.5f);
    EXPECT_GT(low, -112.0f);
    EXPECT_LT(low, -100.0f);

    // Levels given override the grid's own.
    const Colormap viridis(Colormap::Scale::Viridis);
    const QImage image = SpectrogramImage::render(grid, {}, viridis, std::make_pair(-40.0f, -35.0f));
    const QRect plot = SpectrogramImage::plotArea(grid.columns, grid.rows);
    EXPECT_EQ(image.pixel(plot.left() + 100, plot.top() + 10), viridis.colour(1.0));
    EXPECT_EQ(image.pixel(plot.left() + 50, plot.top() + 10), viridis.colour(0.0));
}

} // namespace
