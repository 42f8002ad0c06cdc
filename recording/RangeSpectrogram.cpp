/*
 * Turns a stretch of complex samples into a grid of dBFS cells. compute() takes the transform
 * length from fftSizeFor(), assigns each column its bins, then goes row by row: it picks where the
 * transforms start, reads, windows and transforms the samples, sums the power per bin and averages
 * it per column. One Transform, with its FFTW arrays and plan, serves the whole call. Making and
 * destroying its plan goes through the shared planner mutex; running it does not.
 */
#include "recording/RangeSpectrogram.h"

#include "recording/FftwPlanner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int SmallestFft = 64;
constexpr int LargestFft = 65536;
constexpr float SilenceDbfs = -200.0f;

// Doubles from 64 until value is reached, so 1000 gives 1024. Above 65536 the limit wins and the
// result is smaller than value.
int powerOfTwoAtLeast(double value)
{
    int size = SmallestFft;
    while (size < LargestFft && size < value)
        size *= 2;
    return size;
}

// FFTW's own arrays and plan, freed however compute() ends.
struct Transform {
    explicit Transform(int size)
        : in(fftwf_alloc_complex(size_t(size))), out(fftwf_alloc_complex(size_t(size)))
    {
        // FFTW's planner keeps global state and is not thread-safe, so making a plan and
        // destroying it both take this lock.
        const std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        plan = fftwf_plan_dft_1d(size, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    ~Transform()
    {
        {
            const std::lock_guard<std::mutex> lock(fftwPlannerMutex());
            fftwf_destroy_plan(plan);
        }
        fftwf_free(in);
        fftwf_free(out);
    }
    // A copy would free the same arrays and destroy the same plan a second time.
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

}  // namespace

int RangeSpectrogram::fftSizeFor(const View& view, double rate)
{
    // The floor keeps an empty or reversed band from dividing by zero or giving a negative size.
    const double band = std::max(1e-9, view.highHz - view.lowHz);
    // One bin per column or finer: 1000 columns over 20480 Hz at a rate of 81920 ask for 4000 bins
    // and get 4096. With only 3000 samples in view, the loop below halves that to 2048.
    int size = powerOfTwoAtLeast(double(view.columns) * rate / band);
    // A transform much longer than the range would smear the range's few samples over all rows.
    while (size > SmallestFft && size > std::max<qint64>(view.count, SmallestFft))
        size /= 2;
    return size;
}

std::optional<SpectrogramBuilder::Grid> RangeSpectrogram::compute(SampleSource& source, const View& view,
                                                                  int framesPerRow,
                                                                  const std::function<bool()>& abandoned,
                                                                  QString* error)
{
    const double rate = source.rate();
    const qint64 total = source.count();
    const int size = fftSizeFor(view, rate);
    const int columns = std::max(1, view.columns);
    const int rows = std::max(1, view.rows);

    // Column c takes the bins whose centres fall into its part of the band (bins in FFT order
    // after the shift that puts the lowest frequency first); a column narrower than a bin shows
    // the bin nearest its middle.
    std::vector<int> firstBin(static_cast<size_t>(columns)), endBin(static_cast<size_t>(columns));
    // The lowest frequency, -rate / 2, lands on bin 0 and 0 Hz on size / 2, matching the shift
    // applied when rowPower is filled.
    const auto position = [&](double hz) { return (hz + rate / 2) / rate * size; };
    const double width = (view.highHz - view.lowHz) / columns;
    for (int c = 0; c < columns; ++c) {
        const double from = position(view.lowHz + c * width);
        const double to = position(view.lowHz + (c + 1) * width);
        // Rounding both edges up gives a bin on an edge to the upper column, so neighbours neither
        // share nor skip one: 2.3 to 5.0 takes bins 3 and 4, and the next column starts at 5.
        int first = std::clamp(int(std::ceil(from)), 0, size);
        int end = std::clamp(int(std::ceil(to)), 0, size);
        // Edges 2.3 and 2.6 both round up to 3 and leave no bin; the middle, 2.45, picks bin 2.
        // Each column thus has at least one bin, which the division by the bin count relies on.
        if (end <= first) {
            first = std::clamp(int(std::lround((from + to) / 2)), 0, size - 1);
            end = first + 1;
        }
        firstBin[size_t(c)] = first;
        endBin[size_t(c)] = end;
    }

    std::vector<float> window(static_cast<size_t>(size));
    double windowSum = 0;
    for (int n = 0; n < size; ++n) {
        // A Hann window in its periodic form (divided by size, not size - 1): 0 at the start, 1 in
        // the middle.
        window[size_t(n)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / size));
        windowSum += window[size_t(n)];
    }
    // A full-scale tone on a bin's centre comes out with magnitude windowSum, so this scale brings
    // its power to 1, which is 0 dB.
    const double powerScale = 1.0 / (windowSum * windowSum);

    Transform transform(size);
    std::vector<IqSample> frame(static_cast<size_t>(size));
    
    std::vector<double> rowPower(static_cast<size_t>(size));

    SpectrogramBuilder::Grid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.dbfs.assign(size_t(columns) * size_t(rows), SilenceDbfs);
    grid.frames = view.count;

    for (int r = 0; r < rows; ++r) {
        if (abandoned && abandoned())
            return std::nullopt;
        // Multiplying before dividing makes each row end where the next begins: 10 samples in 3
        // rows split into 0-3, 3-6 and 6-10.
        const qint64 rowStart = view.start + view.count * r / rows;
        const qint64 rowEnd = view.start + view.count * (r + 1) / rows;
        std::vector<qint64> starts;
        const qint64 whole = (rowEnd - rowStart) / size;
        if (whole == 0) {
            // A row from 500 to 600 with size 256 starts at 550 - 128 = 422. The clamp keeps the
            // transform inside the source, or at 0 if the source is shorter than it.
            starts.push_back(std::clamp<qint64>((rowStart + rowEnd) / 2 - size / 2, 0,
                                                std::max<qint64>(0, total - size)));
        } else {
            // Spreads the transforms over the row: with 10 that fit and a limit of 4, the loop
            // takes numbers 0, 2, 5 and 7.
            const qint64 taken = framesPerRow > 0 ? std::min<qint64>(whole, framesPerRow) : whole;
            for (qint64 i = 0; i < taken; ++i)
                starts.push_back(rowStart + (i * whole / taken) * size);
        }

        std::fill(rowPower.begin(), rowPower.end(), 0.0);
        for (const qint64 start : starts) {
            // The buffer is reused, so after a short read the rest must be zeros, not samples of
            // the previous transform.
            std::fill(frame.begin(), frame.end(), IqSample());
            const qint64 got = source.samples(start, size, frame.data());
            if (got < 0) {
                if (error)
                    *error = source.errorString();
                return std::nullopt;
            }
            for (int n = 0; n < size; ++n) {
                transform.in[n][0] = window[size_t(n)] * frame[size_t(n)].real();
                transform.in[n][1] = window[size_t(n)] * frame[size_t(n)].imag();
            }
            fftwf_execute(transform.plan);
            for (int k = 0; k < size; ++k) {
                const int shifted = (k + size / 2) % size;
                const double re = transform.out[k][0];
                const double im = transform.out[k][1];
                // Power is summed on a linear scale and turned into decibels only once averaged.
                rowPower[size_t(shifted)] += re * re + im * im;
            }
            ++grid.fftFrames;
            ++grid.transforms;
        }
        const double frames = double(starts.size());
        float* cells = grid.dbfs.data() + size_t(r) * size_t(columns);
        for (int c = 0; c < columns; ++c) {
            double sum = 0;
            for (int k = firstBin[size_t(c)]; k < endBin[size_t(c)]; ++k)
                sum += rowPower[size_t(k)];
            const double mean = sum / (frames * (endBin[size_t(c)] - firstBin[size_t(c)])) * powerScale;
            // The logarithm of 0 is never taken; silent cells stay at the floor.
            cells[c] = mean > 0 ? std::max(SilenceDbfs, float(10.0 * std::log10(mean))) : SilenceDbfs;
        }
    }
    return grid;
}
