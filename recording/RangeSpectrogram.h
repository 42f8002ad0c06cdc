#pragma once

#include "recording/SampleSource.h"
#include "recording/SpectrogramBuilder.h"

#include <QString>

#include <functional>
#include <optional>

// The spectrogram of one part of a sample source: a time range and a band, in a grid of
// `columns` x `rows` cells, as the workbench shows the part in view. Unlike SpectrogramBuilder,
// which streams a whole file through once, it reads only the range asked for, so zooming into a
// long recording costs what is in view, not the file. The FFT size follows the band: a narrow band
// gets a long transform, so that a column is never wider than the bins it shows. Where a row spans
// fewer samples than one transform, its transform is centred on the row and neighbours overlap.
class RangeSpectrogram {
public:
    struct View {
        qint64 start = 0;      // first sample
        qint64 count = 0;      // samples in view
        double lowHz = 0;      // the band, from the source's 0 Hz (not absolute)
        double highHz = 0;
        int columns = 1;
        int rows = 1;
        bool operator==(const View& other) const
        {
            return start == other.start && count == other.count && lowHz == other.lowHz
                   && highHz == other.highHz && columns == other.columns && rows == other.rows;
        }
    };

    // The transform length for a view of a source at `rate`: a power of two from 64 to 65 536.
    static int fftSizeFor(const View& view, double rate);

    // The grid of the view, each cell the average power in dBFS (a full-scale tone is 0) of the
    // transforms in its row, at most `framesPerRow` of them evenly spread (0: every one). None
    // when `abandoned` said so between rows or reading failed (`error` then says why).
    static std::optional<SpectrogramBuilder::Grid> compute(SampleSource& source, const View& view, int framesPerRow,
                                                           const std::function<bool()>& abandoned,
                                                           QString* error = nullptr);
};
