#pragma once

#include <QString>
#include <QtGlobal>

// Where the workbench's audio goes: mono samples (full scale 1.0) at one rate. The window plays
// through the default output (QtAudioOutput); tests hold one that keeps what it is given.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the output for `rate` samples per second; false with the reason when there is none.
    virtual bool start(double rate, QString* reason) = 0;
    // Takes what it has room for now from the front of samples: how many it took.
    virtual qint64 write(const float* samples, qint64 count) = 0;
    virtual void stop() = 0;
    // 0 to 1.
    virtual void setVolume(double volume) = 0;
    // Samples heard since start(), for the line that follows the sound.
    virtual qint64 played() const = 0;
};
