#pragma once

#include "recording/RecordingOutput.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

class SampleSource;

// One band of a recording as a recording of its own: the band [frequency - bandwidth/2,
// frequency + bandwidth/2] through a Tuner (at 0 Hz, filtered, decimated by a whole factor to
// between the bandwidth and twice it), written as 32-bit I/Q in any format of RecordingOutput
// with the band's centre as the centre frequency. Streams: memory stays flat in the length.
class NarrowbandCut {
public:
    struct Result {
        bool ok = false;
        QString error;
        qint64 frames = 0;
        quint32 sampleRate = 0;
        double centre = 0;
        std::optional<int> wav16Shift;
        QString written;   // the file a user opens
    };
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // frequency: absolute, Hz. first, end: the recording's samples [first, end) are cut.
    // primary: a placed file, open and empty (the WAV, or the SigMF dataset beside the metadata);
    // settings.centreFrequency is set from the band. `cancel`, read between pieces, ends the cut
    // with nothing written.
    static Result write(SampleSource& recording, double frequency, double bandwidth, qint64 first, qint64 end,
                        PlacedFile& primary, RecordingOutput::Settings settings, const Progress& progress = {},
                        const std::atomic<bool>* cancel = nullptr);
};
