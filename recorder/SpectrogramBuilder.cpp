#include "recorder/SpectrogramBuilder.h"

#include <QtEndian>
#include <QtMath>

#include <kiss_fft.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double FullScale = 2147483648.0;   // 2^31: samples are taken at the top of 32 bits
constexpr float SilenceDbfs = -200.0f;

float toDbfs(double power)
{
    return power > 0 ? float(10.0 * std::log10(power)) : SilenceDbfs;
}

// A sample of the width at the top of 32 bits.
template <int Bytes>
qint32 sampleAt(const uchar* at)
{
    if constexpr (Bytes == 4)
        return qFromLittleEndian<qint32>(at);
    if constexpr (Bytes == 2)
        return qint32(quint32(qFromLittleEndian<quint16>(at)) << 16);
    return qint32((quint32(at[0]) << 8) | (quint32(at[1]) << 16) | (quint32(at[2]) << 24));
}

} // namespace

SpectrogramBuilder::SpectrogramBuilder(int fftSize, int columns, int rows, Summary summary, int budget)
    : fftSize_(fftSize),
      columns_(columns),
      rows_(rows),
      summary_(summary),
      budget_(budget),
      fft_(kiss_fft_alloc(fftSize, 0, nullptr, nullptr)),
      window_(size_t(fftSize)),
      input_(2 * size_t(fftSize)),
      output_(2 * size_t(fftSize)),
      spectrum_(size_t(columns)),
      columnOfBin_(size_t(fftSize)),
      binsInColumn_(size_t(columns), 0),
      held_(2 * size_t(rows) * size_t(columns)),
      heldSpectra_(2 * size_t(rows))
{
    // The periodic Hann window, the one whose frames add up evenly.
    double sum = 0;
    for (int n = 0; n < fftSize; ++n) {
        window_[size_t(n)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / fftSize));
        sum += window_[size_t(n)];
    }
    // A full-scale tone on a bin gives |X| = the window's sum times 2^31: that is 0 dBFS.
    powerScale_ = float(1.0 / (sum * sum * FullScale * FullScale));

    // Bin k of the transform is frequency k (k < N/2) or k - N: shifted by half, the lowest
    // frequency comes first. With fewer columns than bins a column takes the bins that fall into
    // it; with more, the columns that fall into a bin repeat it (see transform).
    for (int k = 0; k < fftSize; ++k) {
        const int shifted = (k + fftSize / 2) % fftSize;
        columnOfBin_[size_t(k)] = int(qint64(shifted) * columns / fftSize);
    }
    for (int k = 0; k < fftSize; ++k)
        ++binsInColumn_[size_t(columnOfBin_[size_t(k)])];
}

SpectrogramBuilder::~SpectrogramBuilder()
{
    kiss_fft_free(fft_);
}

template <int Bytes>
qint64 SpectrogramBuilder::takeFrames(const uchar* frames, qint64 count)
{
    const qint64 taken = qMin<qint64>(count, fftSize_ - filled_);
    if (transformCurrent_) {
        float* in = input_.data() + 2 * filled_;
        const float* w = window_.data() + filled_;
        for (qint64 i = 0; i < taken; ++i) {
            in[2 * i] = w[i] * float(sampleAt<Bytes>(frames + 2 * Bytes * i));
            in[2 * i + 1] = w[i] * float(sampleAt<Bytes>(frames + 2 * Bytes * i + Bytes));
        }
    }
    filled_ += int(taken);
    frames_ += taken;
    if (filled_ == fftSize_)
        endFftFrame(transformCurrent_);
    return taken;
}

void SpectrogramBuilder::addFrames(const uchar* frames, qint64 bytes, int bytesPerSample)
{
    const qint64 frameBytes = 2 * bytesPerSample;
    const qint64 count = bytes / frameBytes;
    for (qint64 done = 0; done < count;) {
        const uchar* at = frames + done * frameBytes;
        switch (bytesPerSample) {
        case 2:
            done += takeFrames<2>(at, count - done);
            break;
        case 3:
            done += takeFrames<3>(at, count - done);
            break;
        default:
            done += takeFrames<4>(at, count - done);
            break;
        }
    }
}

void SpectrogramBuilder::endFftFrame(bool transformed)
{
    if (transformed)
        transform();
    filled_ = 0;
    ++fftFrames_;
    transformCurrent_ = fftFrames_ % stride_ == 0;
}

void SpectrogramBuilder::transform()
{
    kiss_fft(fft_, reinterpret_cast<const kiss_fft_cpx*>(input_.data()), reinterpret_cast<kiss_fft_cpx*>(output_.data()));

    const bool average = summary_ == Summary::Average;
    if (columns_ <= fftSize_) {
        std::fill(spectrum_.begin(), spectrum_.end(), 0.0f);
        for (int k = 0; k < fftSize_; ++k) {
            const float re = output_[2 * size_t(k)];
            const float im = output_[2 * size_t(k) + 1];
            float& column = spectrum_[size_t(columnOfBin_[size_t(k)])];
            const float power = re * re + im * im;
            column = average ? column + power : std::max(column, power);
        }
        if (average && columns_ < fftSize_) {
            for (int c = 0; c < columns_; ++c)
                spectrum_[size_t(c)] /= float(binsInColumn_[size_t(c)]);
        }
    } else {
        for (int c = 0; c < columns_; ++c) {
            const int shifted = int(qint64(c) * fftSize_ / columns_);
            const int k = (shifted + fftSize_ / 2) % fftSize_;
            const float re = output_[2 * size_t(k)];
            const float im = output_[2 * size_t(k) + 1];
            spectrum_[size_t(c)] = re * re + im * im;
        }
    }
    addSpectrum(fftFrames_);
}

void SpectrogramBuilder::addSpectrum(qint64 fftFrame)
{
    if (fftFrame / span_ >= 2 * rows_)
        mergePairs();
    const int index = int(fftFrame / span_);
    float* row = held_.data() + size_t(index) * size_t(columns_);
    if (index >= heldRows_) {
        std::copy(spectrum_.begin(), spectrum_.end(), row);
        heldSpectra_[size_t(index)] = 1;
        heldRows_ = index + 1;
    } else {
        for (int c = 0; c < columns_; ++c)
            row[c] = summary_ == Summary::Average ? row[c] + spectrum_[size_t(c)] : std::max(row[c], spectrum_[size_t(c)]);
        ++heldSpectra_[size_t(index)];
    }
    ++transforms_;
}

void SpectrogramBuilder::mergePairs()
{
    for (int i = 0; i < rows_; ++i) {
        float* into = held_.data() + size_t(i) * size_t(columns_);
        const float* first = held_.data() + size_t(2 * i) * size_t(columns_);
        const float* second = first + columns_;
        for (int c = 0; c < columns_; ++c)
            into[c] = summary_ == Summary::Average ? first[c] + second[c] : std::max(first[c], second[c]);
        heldSpectra_[size_t(i)] = heldSpectra_[size_t(2 * i)] + heldSpectra_[size_t(2 * i + 1)];
    }
    heldRows_ = rows_;
    span_ *= 2;
    setStride();
}

void SpectrogramBuilder::setStride()
{
    // Frames whose index the stride divides: each held row keeps the first of its frames and
    // budget of them in all, evenly spaced.
    if (budget_ > 0 && span_ > budget_)
        stride_ = span_ / budget_;
}

void SpectrogramBuilder::expectFrames(qint64 frames)
{
    if (frames_ > 0)
        return;
    while (frames / fftSize_ > 2 * rows_ * span_)
        span_ *= 2;
    setStride();
}

SpectrogramBuilder::Grid SpectrogramBuilder::finish()
{
    if (fftFrames_ == 0 && frames_ > 0) {
        std::fill(input_.begin() + 2 * filled_, input_.end(), 0.0f);
        endFftFrame(true);
    }
    Grid grid;
    grid.columns = columns_;
    grid.rows = rows_;
    grid.frames = frames_;
    grid.fftFrames = fftFrames_;
    grid.transforms = transforms_;
    grid.dbfs.assign(size_t(rows_) * size_t(columns_), SilenceDbfs);
    if (heldRows_ == 0)
        return grid;

    // Grid row r covers the FFT frames [r T / rows, (r + 1) T / rows). It takes the held rows
    // whose middle lies in that range; a range too short to hold a middle (fewer FFT frames than
    // grid rows) takes the held row under its own middle.
    const double total = double(fftFrames_);
    const auto middleOf = [&](int i) {
        const double begin = double(i) * double(span_);
        return (begin + std::min(begin + double(span_), total)) / 2;
    };
    const bool average = summary_ == Summary::Average;
    std::vector<double> sum(static_cast<size_t>(columns_));
    int next = 0;
    for (int r = 0; r < rows_; ++r) {
        const double begin = r * total / rows_;
        const double end = (r + 1) * total / rows_;
        std::fill(sum.begin(), sum.end(), average ? 0.0 : -1.0);
        qint64 spectra = 0;
        const auto take = [&](int i) {
            const float* row = held_.data() + size_t(i) * size_t(columns_);
            for (int c = 0; c < columns_; ++c)
                sum[size_t(c)] = average ? sum[size_t(c)] + row[c] : std::max(sum[size_t(c)], double(row[c]));
            spectra += heldSpectra_[size_t(i)];
        };
        for (; next < heldRows_ && middleOf(next) < end; ++next)
            take(next);
        if (spectra == 0)
            take(std::min(heldRows_ - 1, int((begin + end) / 2 / double(span_))));
        float* out = grid.dbfs.data() + size_t(r) * size_t(columns_);
        for (int c = 0; c < columns_; ++c)
            out[c] = toDbfs((average ? sum[size_t(c)] / double(spectra) : sum[size_t(c)]) * double(powerScale_));
    }
    return grid;
}
