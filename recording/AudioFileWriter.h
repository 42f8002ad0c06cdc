#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class Demodulator;
class PlacedFile;

// Writes a demodulator's audio as a mono 16-bit WAV at 48 000 samples per second, as loud as it
// goes without clipping. The loudest sample is known only at the end, so the audio first goes as
// floats to a temporary file beside the target and is scaled on the way back: memory stays flat
// in the recording's length.
class AudioFileWriter {
public:
    struct Result {
        bool ok = false;
        QString error;
        qint64 samples = 0;
        float peak = 0;   // the loudest sample before scaling
    };
    // Audio samples done and the number expected.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // target: a placed file, open and empty; committed when everything was written.
    static Result write(Demodulator& demodulator, PlacedFile& target, const Progress& progress = {});

    // The 44-byte header of a mono 16-bit WAV of `samples` samples at `rate`.
    static QByteArray monoHeader(quint32 rate, quint64 samples);
};
