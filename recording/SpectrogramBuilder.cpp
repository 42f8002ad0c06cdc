#include "recording/SpectrogramBuilder.h"

#include "recording/FftwPlanner.h"

#include <QtEndian>
#include <QtMath>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// One thread's transform: its own buffers, the builder's plan (FFTW executes one plan on several
// threads at once when each brings its own arrays, aligned as fftwf_malloc aligns them).
struct SpectrogramBuilder::Transformer {
    explicit Transformer(int fftSize)
        : in(fftwf_alloc_complex(size_t(fftSize))), out(fftwf_alloc_complex(size_t(fftSize)))
    {
    }
    ~Transformer()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    Transformer(const Transformer&) = delete;
    Transformer& operator=(const Transformer&) = delete;

    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_plan plan = nullptr;   // the builder's own transformer makes and destroys it
};

namespace {

constexpr qint64 BatchBytes = 1 << 20;
constexpr int MaxBatchFftFrames = 256;
constexpr qint64 MaxBatchSpectrumBytes = 4 << 20;

} // namespace

SpectrogramBuilder::SpectrogramBuilder(int fftSize, int columns, int rows, Summary summary, int budget)
    : fftSize_(fftSize),
      columns_(columns),
      rows_(rows),
      summary_(summary),
      budget_(budget),
      window_(2 * size_t(fftSize)),
      columnOfBin_(size_t(fftSize)),
      binsInColumn_(size_t(columns), 0),
      own_(std::make_unique<Transformer>(fftSize)),
      held_(2 * size_t(rows) * size_t(columns)),
      heldSpectra_(2 * size_t(rows))
{
    {
        const std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        own_->plan = fftwf_plan_dft_1d(fftSize, own_->in, own_->out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    // The periodic Hann window, the one whose frames add up evenly.
    double sum = 0;
    for (int n = 0; n < fftSize; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / fftSize);
        window_[2 * size_t(n)] = window_[2 * size_t(n) + 1] = float(w);
        sum += w;
    }
    // A full-scale tone on a bin gives |X| = the window's sum times 2^31: that is 0 dBFS.
    powerScale_ = float(1.0 / (sum * sum * FullScale * FullScale));

    // Bin k of the transform is frequency k (k < N/2) or k - N: shifted by half, the lowest
    // frequency comes first. With fewer columns than bins a column takes the bins that fall into
    // it; with more, the columns that fall into a bin repeat it (see transformRange).
    for (int k = 0; k < fftSize; ++k) {
        const int shifted = (k + fftSize / 2) % fftSize;
        columnOfBin_[size_t(k)] = int(qint64(shifted) * columns / fftSize);
    }
    for (int k = 0; k < fftSize; ++k)
        ++binsInColumn_[size_t(columnOfBin_[size_t(k)])];
}

SpectrogramBuilder::~SpectrogramBuilder()
{
    if (worker_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
    const std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    fftwf_destroy_plan(own_->plan);
}

void SpectrogramBuilder::addFrames(const uchar* frames, qint64 bytes, int bytesPerSample)
{
    if (bytesPerSample_ != bytesPerSample) {
        if (batchFrames_ >= fftSize_)
            processBatch();
        bytesPerSample_ = bytesPerSample;
        const qint64 frameFftBytes = qint64(fftSize_) * 2 * bytesPerSample;
        batchFftFrames_ = int(std::clamp<qint64>(BatchBytes / frameFftBytes, 1, MaxBatchFftFrames));
        batchFftFrames_ = int(std::min<qint64>(batchFftFrames_, std::max<qint64>(1, MaxBatchSpectrumBytes / (4 * columns_))));
        batch_.resize(size_t(batchFftFrames_) * size_t(frameFftBytes));
        // Frames gathered before in another width are dropped with their partial FFT frame.
        batchFrames_ = 0;
    }
    const qint64 frameBytes = 2 * bytesPerSample;
    const qint64 capacity = qint64(batchFftFrames_) * fftSize_;
    qint64 count = bytes / frameBytes;
    frames_ += count;
    while (count > 0) {
        // Whole batches straight from the caller's frames, while nothing is gathered.
        if (batchFrames_ == 0 && count >= capacity) {
            const qint64 whole = std::min<qint64>(count / fftSize_, batchFftFrames_);
            transformFrames(frames, whole);
            frames += whole * fftSize_ * frameBytes;
            count -= whole * fftSize_;
            continue;
        }
        const qint64 take = std::min(count, capacity - batchFrames_);
        std::memcpy(batch_.data() + batchFrames_ * frameBytes, frames, size_t(take * frameBytes));
        batchFrames_ += take;
        frames += take * frameBytes;
        count -= take;
        if (batchFrames_ == capacity)
            processBatch();
    }
}

void SpectrogramBuilder::transformRange(Transformer& transformer, size_t first, size_t end)
{
    const bool average = summary_ == Summary::Average;
    const qint64 frameFftBytes = qint64(fftSize_) * 2 * bytesPerSample_;
    float* in = reinterpret_cast<float*>(transformer.in);
    const float* out = reinterpret_cast<const float*>(transformer.out);
    for (size_t idx = first; idx < end; ++idx) {
        const uchar* frames = framesAt_ + chosen_[idx] * frameFftBytes;
        // The window stands twice for each frame (I and Q), so that the loops vectorise.
        const float* w = window_.data();
        switch (bytesPerSample_) {
        case 2:
            for (int i = 0; i < 2 * fftSize_; ++i)
                in[i] = w[i] * float(sampleAt<2>(frames + 2 * i));
            break;
        case 3:
            for (int i = 0; i < 2 * fftSize_; ++i)
                in[i] = w[i] * float(sampleAt<3>(frames + 3 * i));
            break;
        default:
            for (int i = 0; i < 2 * fftSize_; ++i)
                in[i] = w[i] * float(sampleAt<4>(frames + 4 * i));
            break;
        }
        fftwf_execute_dft(own_->plan, transformer.in, transformer.out);

        float* spectrum = spectra_.data() + idx * size_t(columns_);
        if (columns_ == fftSize_) {
            // One bin a column: the upper half of the bins (the negative frequencies) first.
            const int half = fftSize_ / 2;
            for (int k = 0; k < fftSize_; ++k) {
                const float re = out[2 * size_t(k)];
                const float im = out[2 * size_t(k) + 1];
                spectrum[k < half ? k + half : k - half] = re * re + im * im;
            }
        } else if (columns_ < fftSize_) {
            std::fill(spectrum, spectrum + columns_, 0.0f);
            for (int k = 0; k < fftSize_; ++k) {
                const float re = out[2 * size_t(k)];
                const float im = out[2 * size_t(k) + 1];
                float& column = spectrum[columnOfBin_[size_t(k)]];
                const float power = re * re + im * im;
                column = average ? column + power : std::max(column, power);
            }
            if (average && columns_ < fftSize_) {
                for (int c = 0; c < columns_; ++c)
                    spectrum[c] /= float(binsInColumn_[size_t(c)]);
            }
        } else {
            for (int c = 0; c < columns_; ++c) {
                const int shifted = int(qint64(c) * fftSize_ / columns_);
                const int k = (shifted + fftSize_ / 2) % fftSize_;
                const float re = out[2 * size_t(k)];
                const float im = out[2 * size_t(k) + 1];
                spectrum[c] = re * re + im * im;
            }
        }
    }
}

void SpectrogramBuilder::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return work_ || stop_; });
        if (stop_)
            return;
        const size_t first = workFirst_;
        const size_t end = workEnd_;
        lock.unlock();
        transformRange(*workers_, first, end);
        lock.lock();
        work_ = false;
        wake_.notify_all();
    }
}

void SpectrogramBuilder::processBatch()
{
    const qint64 whole = batchFrames_ / fftSize_;
    if (whole == 0)
        return;
    transformFrames(batch_.data(), whole);
    const qint64 frameBytes = 2 * bytesPerSample_;
    const qint64 rest = batchFrames_ - whole * fftSize_;
    std::memmove(batch_.data(), batch_.data() + whole * fftSize_ * frameBytes, size_t(rest * frameBytes));
    batchFrames_ = rest;
}

void SpectrogramBuilder::transformFrames(const uchar* frames, qint64 whole)
{
    framesAt_ = frames;
    // Which frames are transformed, with the stride each will have when its spectrum is added:
    // a merge (and a longer stride) comes with the first frame past the held rows.
    chosen_.clear();
    qint64 span = span_;
    qint64 stride = stride_;
    for (qint64 j = 0; j < whole; ++j) {
        const qint64 fftFrame = fftFrames_ + j;
        if (fftFrame % stride != 0)
            continue;
        if (fftFrame / span >= 2 * rows_) {
            span *= 2;
            if (budget_ > 0 && span > budget_)
                stride = span / budget_;
        }
        chosen_.push_back(j);
    }
    spectra_.resize(chosen_.size() * size_t(columns_));

    // The calling thread also reads the file and adds the spectra up: the worker takes a little more.
    const size_t half = chosen_.size() * 9 / 20;
    const bool shared = half > 0 && std::thread::hardware_concurrency() > 1;
    if (shared) {
        if (!worker_.joinable()) {
            workers_ = std::make_unique<Transformer>(fftSize_);
            worker_ = std::thread([this] { workerLoop(); });
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            workFirst_ = half;
            workEnd_ = chosen_.size();
            work_ = true;
        }
        wake_.notify_all();
        transformRange(*own_, 0, half);
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !work_; });
    } else {
        transformRange(*own_, 0, chosen_.size());
    }
    for (size_t idx = 0; idx < chosen_.size(); ++idx)
        addSpectrum(fftFrames_ + chosen_[idx], spectra_.data() + idx * size_t(columns_));
    fftFrames_ += whole;
}

void SpectrogramBuilder::addSpectrum(qint64 fftFrame, const float* spectrum)
{
    if (fftFrame / span_ >= 2 * rows_)
        mergePairs();
    const int index = int(fftFrame / span_);
    float* row = held_.data() + size_t(index) * size_t(columns_);
    if (index >= heldRows_) {
        std::copy(spectrum, spectrum + columns_, row);
        heldSpectra_[size_t(index)] = 1;
        heldRows_ = index + 1;
    } else {
        for (int c = 0; c < columns_; ++c)
            row[c] = summary_ == Summary::Average ? row[c] + spectrum[c] : std::max(row[c], spectrum[c]);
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
    if (fftFrames_ == 0 && batchFrames_ > 0 && batchFrames_ < fftSize_) {
        const qint64 frameBytes = 2 * bytesPerSample_;
        std::fill(batch_.begin() + batchFrames_ * frameBytes, batch_.begin() + fftSize_ * frameBytes, uchar(0));
        batchFrames_ = fftSize_;
    }
    processBatch();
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
