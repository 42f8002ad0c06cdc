/*
 * Turns a demodulator's output into a normalised 16-bit mono WAV in two passes. The first stores
 * the floats in a temporary file while it finds the peak and the sample count; the second reads
 * them back, scales them and appends them to the target behind its header. The target receives
 * nothing until the first pass has succeeded.
 */
#include "recording/AudioFileWriter.h"

#include "files/PlacedFile.h"
#include "recording/Demodulator.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Samples handled at a time, not bytes: 32 KiB as floats, 16 KiB as 16-bit values.
constexpr qint64 Piece = 8192;

void putLe32(char* at, quint32 value)
{
    qToLittleEndian<quint32>(value, at);
}

void putLe16(char* at, quint16 value)
{
    qToLittleEndian<quint16>(value, at);
}

} // namespace

QByteArray AudioFileWriter::monoHeader(quint32 rate, quint64 samples)
{
    // Capped so that adding 36 for the RIFF size still fits 32 bits. Three samples give 6 data
    // bytes and a RIFF size of 42.
    const quint32 data = quint32(std::min<quint64>(samples * 2, 0xFFFFFFFFu - 36));
    QByteArray h(44, '\0');
    char* p = h.data();
    std::copy_n("RIFF", 4, p);
    putLe32(p + 4, data + 36);
    std::copy_n("WAVEfmt ", 8, p + 8);
    putLe32(p + 16, 16);
    putLe16(p + 20, 1);   // integer PCM
    putLe16(p + 22, 1);   // mono
    putLe32(p + 24, rate);
    putLe32(p + 28, rate * 2);
    putLe16(p + 32, 2);
    putLe16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    putLe32(p + 40, data);
    return h;
}

AudioFileWriter::Result AudioFileWriter::write(Demodulator& demodulator, PlacedFile& target, const Progress& progress)
{
    Result result;
    const auto failed = [&result](const QString& text) {
        result.error = text;
        return result;
    };
    PlacedFile floats(target.finalName());
    if (!floats.open())
        return failed(floats.errorText());

    const qint64 expected = demodulator.expectedAudio();
    std::vector<float> audio(static_cast<size_t>(Piece));
    // Zero ends the audio and a negative count is a failure; a count below Piece is simply a
    // shorter piece.
    for (qint64 n; (n = demodulator.read(audio.data(), Piece)) != 0;) {
        if (n < 0)
            return failed(demodulator.errorString());
        for (qint64 i = 0; i < n; ++i)
            result.peak = std::max(result.peak, std::fabs(audio[size_t(i)]));
        if (floats.write(reinterpret_cast<const char*>(audio.data()), n * qint64(sizeof(float))) != n * qint64(sizeof(float)))
            return failed(floats.errorText());
        result.samples += n;
        // The total is raised when the audio outruns the estimate: 1200 samples against 1000
        // expected report 1200 of 1200.
        if (progress)
            progress(result.samples, std::max(expected, result.samples));
    }

    // The header needs the final sample count, so it can only be written now, and it must precede
    // the samples.
    if (target.write(monoHeader(quint32(Demodulator::AudioRate), quint64(result.samples))) != 44)
        return failed(target.errorText());
    // The loudest sample at full scale; silence stays silence.
    const float scale = result.peak > 0 ? 32767.0f / result.peak : 0.0f;
    if (!floats.seek(0))
        return failed(floats.errorText());
    std::vector<qint16> pcm(static_cast<size_t>(Piece));
    for (qint64 done = 0; done < result.samples;) {
        const qint64 n = std::min(Piece, result.samples - done);
        // Exactly the floats stored before are expected back, so a short read is an error and not
        // the end.
        if (floats.read(reinterpret_cast<char*>(audio.data()), n * qint64(sizeof(float))) != n * qint64(sizeof(float)))
            return failed(floats.errorText().isEmpty() ? PlacedFile::cannotWriteText(floats.finalName(), floats.errorString())
                                                       : floats.errorText());
        for (qint64 i = 0; i < n; ++i) {
            const long value = std::lround(audio[size_t(i)] * scale);
            pcm[size_t(i)] = qToLittleEndian<qint16>(qint16(std::clamp<long>(value, -32767, 32767)));
        }
        if (target.write(reinterpret_cast<const char*>(pcm.data()), n * 2) != n * 2)
            return failed(target.errorText());
        done += n;
    }
    // Dropped, never committed: it was made with the target's final name but holds raw floats.
    floats.cancel();
    if (!target.commit())
        return failed(target.errorText());
    result.ok = true;
    return result;
}
