#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Summarises a whole I/Q recording, streamed in frame by frame, into a grid of power levels: the
// frames are cut into FFT frames of fftSize (no overlap), each Hann-windowed and transformed, and
// its power spectrum (negative frequencies left, the centre in the middle) folded into `columns`.
// The FFT frames are summarised top to bottom into `rows`: each grid row is the average (or the
// maximum) of the spectra of the FFT frames that fall into it.
//
// The length need not be known in advance: the builder keeps at most 2 x rows rows, and when they
// are full it merges neighbours in pairs and from then on puts twice as many FFT frames into each.
// Memory is therefore the same for a second and for a day of recording.
//
// Every FFT frame is transformed (FFTW), so a burst shorter than a picture row is in the picture
// however long the recording. The frames are gathered in batches of about a mebibyte, and each
// batch is transformed half on the calling thread and half on a worker thread of the builder's
// own; the spectra then go into the rows in their order. With a budget (for a preview that has
// to be quick), at most that many FFT frames of a held row are transformed, evenly spaced; the
// frames between are counted but not transformed.
class SpectrogramBuilder {
public:
    enum class Summary { Average, Maximum };

    struct Grid {
        int columns = 0;
        int rows = 0;
        std::vector<float> dbfs;   // rows x columns, top row first; 0 dBFS is a full-scale tone
        qint64 frames = 0;         // I/Q frames taken in
        qint64 fftFrames = 0;      // whole FFT frames among them
        qint64 transforms = 0;     // FFT frames transformed
        float at(int row, int column) const { return dbfs[size_t(row) * size_t(columns) + size_t(column)]; }
    };

    // fftSize: a power of two from 16 on; columns and rows from 1 on; budget: FFT frames
    // transformed per held row, a power of two, 0 for all.
    SpectrogramBuilder(int fftSize, int columns, int rows, Summary summary = Summary::Average, int budget = 0);
    ~SpectrogramBuilder();
    SpectrogramBuilder(const SpectrogramBuilder&) = delete;
    SpectrogramBuilder& operator=(const SpectrogramBuilder&) = delete;

    // Sets the rows up for a recording of about this many frames (a WAV file says how many), so
    // that each held row spans from the start as many FFT frames as it will in the end and a
    // budget saves its transforms from the first frame on. Only before the first frame; a wrong
    // guess costs time, never the picture.
    void expectFrames(qint64 frames);

    // Takes in whole frames of two integer samples each (I left, Q right), bytesPerSample 2, 3 or
    // 4, as WAV files and the decoder store them.
    void addFrames(const uchar* frames, qint64 bytes, int bytesPerSample);

    // The grid of everything taken in. A recording shorter than one FFT frame is padded with
    // silence to one; a last part shorter than an FFT frame is left out otherwise.
    Grid finish();

    // Rows held at the moment: never more than 2 x rows.
    int heldRows() const { return heldRows_; }

private:
    struct Transformer;

    // Transforms the whole FFT frames gathered and adds their spectra.
    void processBatch();
    // The same for `whole` FFT frames at frames.
    void transformFrames(const uchar* frames, qint64 whole);
    // The spectra of the batch's frames [first, end) of those chosen, by one thread.
    void transformRange(Transformer& transformer, size_t first, size_t end);
    void addSpectrum(qint64 fftFrame, const float* spectrum);
    void mergePairs();
    void setStride();
    void workerLoop();

    int fftSize_;
    int columns_;
    int rows_;
    Summary summary_;
    int budget_;
    std::vector<float> window_;    // each value twice: for I and for Q
    float powerScale_;
    std::vector<int> columnOfBin_;
    std::vector<int> binsInColumn_;
    std::unique_ptr<Transformer> own_;
    std::unique_ptr<Transformer> workers_;

    int bytesPerSample_ = 0;
    int batchFftFrames_ = 1;
    std::vector<uchar> batch_;     // frames as they came, batchFftFrames_ FFT frames at most
    qint64 batchFrames_ = 0;       // frames in batch_
    const uchar* framesAt_ = nullptr;   // the frames being transformed
    std::vector<qint64> chosen_;   // of the batch's FFT frames, those transformed
    std::vector<float> spectra_;   // their spectra, columns each

    // The worker takes [workFirst_, workEnd_) of chosen_ whenever work_ is set.
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool work_ = false;
    bool stop_ = false;
    size_t workFirst_ = 0;
    size_t workEnd_ = 0;

    std::vector<float> held_;      // 2 x rows x columns: sums or maxima of spectra
    std::vector<qint64> heldSpectra_;
    int heldRows_ = 0;
    qint64 span_ = 1;              // FFT frames per held row
    qint64 stride_ = 1;            // every stride-th FFT frame is transformed
    qint64 frames_ = 0;
    qint64 fftFrames_ = 0;
    qint64 transforms_ = 0;
};
