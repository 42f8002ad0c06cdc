/*
 * Plays mono float samples on the default audio output, converted to 16 bits. start() opens the
 * sink, write() takes what its buffer has room for, and stop() closes it; start() and the
 * destructor both go through stop().
 */
#include "app/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <vector>

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

bool QtAudioOutput::start(double rate, QString* reason)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        if (reason)
            *reason = QStringLiteral("No audio output on this machine.");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(int(std::lround(rate)));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        if (reason)
            *reason = QStringLiteral("The audio output \"%1\" does not play %2 samples/s mono.")
                          .arg(device.description())
                          .arg(format.sampleRate());
        return false;
    }
    // The volume is kept in volume_, so one set before start() applies to the new sink.
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setVolume(volume_);
    device_ = sink_->start();
    if (!device_) {
        if (reason)
            *reason = QStringLiteral("The audio output \"%1\" did not start.").arg(device.description());
        sink_.reset();
        return false;
    }
    rate_ = rate;
    return true;
}

qint64 QtAudioOutput::write(const float* samples, qint64 count)
{
    if (!sink_ || !device_)
        return 0;
    // Two bytes make one sample: 4096 free bytes take 2048. The caller has to offer the rest
    // again.
    const qint64 room = std::min<qint64>(count, sink_->bytesFree() / 2);
    if (room <= 0)
        return 0;
    std::vector<qint16> pcm(static_cast<size_t>(room));
    // Clamped first, so that 1.7 becomes 32767 and does not overflow; 0.5 becomes 16384.
    for (qint64 i = 0; i < room; ++i)
        pcm[size_t(i)] = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    const qint64 written = device_->write(reinterpret_cast<const char*>(pcm.data()), room * 2);
    return written < 0 ? 0 : written / 2;
}

void QtAudioOutput::stop()
{
    if (sink_)
        sink_->stop();
    // The sink owns what device_ points to, so both go together.
    sink_.reset();
    device_ = nullptr;
}

void QtAudioOutput::setVolume(double volume)
{
    volume_ = volume;
    if (sink_)
        sink_->setVolume(volume);
}

qint64 QtAudioOutput::played() const
{
    // At 48000 samples/s, 2,500,000 microseconds are 120,000 samples.
    return sink_ ? qint64(double(sink_->processedUSecs()) * rate_ / 1e6) : 0;
}
