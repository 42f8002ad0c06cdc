#pragma once

#include "app/AudioOutput.h"

#include <memory>

class QAudioSink;
class QIODevice;

// The default audio output of the machine through Qt Multimedia, 16-bit mono, fed by push: the
// workbench writes what the sink's buffer has room for whenever its timer comes round.
class QtAudioOutput : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;
    bool start(double rate, QString* reason) override;
    qint64 write(const float* samples, qint64 count) override;
    void stop() override;
    void setVolume(double volume) override;
    qint64 played() const override;

private:
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* device_ = nullptr;
    double rate_ = 0;
    double volume_ = 1;
};
