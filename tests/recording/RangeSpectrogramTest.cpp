/*
 * Computes spectrograms of a steady tone for several views of time and frequency and checks where
 * the tone appears and how strong it is. A second test stops the computation through its callback.
 */
#include "recording/RangeSpectrogram.h"

#include "SignalFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double Rate = 40960;

// Of equally loud columns the lowest wins, since only a louder one replaces the best.
int loudestColumn(const SpectrogramBuilder::Grid& grid, int row)
{
    int best = 0;
    for (int c = 1; c < grid.columns; ++c) {
        if (grid.at(row, c) > grid.at(row, best))
            best = c;
    }
    return best;
}

// A tone lands in the column of its frequency at its level, whatever the part in view: the
// whole band, a narrow band around it, a short stretch of time.
TEST(RangeSpectrogram, ToneInItsColumnAtItsLevel)
{
    MemorySource source(Rate, 7e6, 40960, [](double t) { return phasor(10000, t, 0.125); });
    const struct {
        const char* part;
        RangeSpectrogram::View view;
    } cases[] = {
        {"whole", {0, 40960, -Rate / 2, Rate / 2, 800, 100}},
        {"narrow band", {0, 40960, 9000, 11000, 400, 50}},
        {"short stretch", {20000, 300, -Rate / 2, Rate / 2, 512, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const auto grid = RangeSpectrogram::compute(source, c.view, 0, {});
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->columns, c.view.columns);
        ASSERT_EQ(grid->rows, c.view.rows);
        // 51.2 Hz for the whole band, 5 Hz for the narrow one, 80 Hz for the short stretch.
        const double width = (c.view.highHz - c.view.lowHz) / c.view.columns;
        for (const int row : {0, c.view.rows / 2, c.view.rows - 1}) {
            const int column = loudestColumn(*grid, row);
            // The tone can be placed no finer than a column or an FFT bin, whichever is wider.
            EXPECT_NEAR(c.view.lowHz + (column + 0.5) * width, 10000, std::max(width, Rate / RangeSpectrogram::fftSizeFor(c.view, Rate)));
            // An amplitude of 0.125 is 20 x log10(0.125) = -18.06 dB.
            EXPECT_NEAR(grid->at(row, column), -18.06, 2.0);
            EXPECT_LT(grid->at(row, 0), -60);
        }
    }
}

TEST(RangeSpectrogram, AbandonedBetweenRows)
{
    MemorySource source(Rate, 0, 4096, [](double t) { return phasor(1000, t); });
    int asked = 0;
    const auto grid = RangeSpectrogram::compute(source, {0, 4096, -Rate / 2, Rate / 2, 64, 32}, 0, [&] { return ++asked > 3; });
    EXPECT_FALSE(grid);
    // The fourth question is the first answered with true, and no further one may follow it.
    EXPECT_EQ(asked, 4);
}

}  // namespace
