/*
 * Copies a span of one band from a Tuner to a RecordingOutput, piece by piece, as little-endian
 * 32-bit I/Q. The tuner comes first because it settles the sample rate and centre that the output
 * is set up with. Every early return leaves result.ok false, and it turns true only after finish()
 * has succeeded.
 */
#include "recording/NarrowbandCut.h"

#include "recording/Tuner.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 Piece = 8192;

qint32 toSample(float value)
{
    // A value of 1.0 scales to 2147483648, one more than a qint32 holds, so the clamp has to come
    // before the cast.
    const double scaled = std::round(double(value) * 2147483648.0);
    return qint32(std::clamp(scaled, -2147483647.0, 2147483647.0));
}

} // namespace

NarrowbandCut::Result NarrowbandCut::write(SampleSource& recording, double frequency, double bandwidth, qint64 first,
                                           qint64 end, PlacedFile& primary, RecordingOutput::Settings settings,
                                           const Progress& progress, const std::atomic<bool>* cancel)
{
    Result result;
    Tuner tuner(recording, frequency - recording.centre(), bandwidth, Tuner::Rate::Whole);
    result.sampleRate = quint32(std::llround(tuner.rate()));
    result.centre = tuner.centre();
    settings.centreFrequency = qint64(std::llround(tuner.centre()));
    RecordingOutput output(primary, settings);
    if (!output.begin(result.sampleRate, 4)) {
        result.error = output.errorString();
        return result;
    }
    const int d = tuner.decimation();
    // In decimated samples, start rounded down and end up: with d = 8, [20, 50) becomes [2, 7).
    const qint64 from = std::clamp<qint64>(first / d, 0, tuner.count());
    const qint64 to = std::clamp<qint64>((end + d - 1) / d, from, tuner.count());
    std::vector<IqSample> samples(static_cast<size_t>(Piece));
    std::vector<qint32> frames(2 * static_cast<size_t>(Piece));
    for (qint64 at = from; at < to;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.error = QStringLiteral("Stopped: nothing was written.");
            return result;
        }
        const qint64 n = tuner.samples(at, std::min(Piece, to - at), samples.data());
        if (n < 0) {
            result.error = tuner.errorString();
            return result;
        }
        // Running out of samples early is not an error: the output is finished with the frames it
        // has.
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            frames[size_t(2 * i)] = qToLittleEndian(toSample(samples[size_t(i)].real()));
            frames[size_t(2 * i + 1)] = qToLittleEndian(toSample(samples[size_t(i)].imag()));
        }
        if (!output.append(reinterpret_cast<const uchar*>(frames.data()), n * 8)) {
            result.error = output.errorString();
            return result;
        }
        // Moves on by what was delivered, so a short read leaves no gap.
        at += n;
        if (progress)
            progress(at - from, to - from);
    }
    if (!output.finish()) {
        result.error = output.errorString();
        return result;
    }
    result.ok = true;
    result.frames = output.frames();
    result.wav16Shift = output.wav16Shift();
    result.written = output.mainName();
    return result;
}
