#pragma once

#include "recording/AuxiChunk.h"

#include <QString>

#include <optional>

class QIODevice;

// Reads integer PCM WAV files as the recorder's writers make them and as SDR programs write them:
// RIFF, or RF64 (and its successor's id BW64) with the 64-bit sizes in ds64; "fmt " plain or as
// WAVE_FORMAT_EXTENSIBLE with a PCM subformat; 16, 24 or 32 bits; any chunks before "data"
// skipped, "auxi" kept. A data size beyond the file's end (a writer that was stopped) is cut to
// what is there. Streams: the device is read as the samples are asked for.
class WavReader {
public:
    explicit WavReader(QIODevice& device) : device_(device) {}

    // Reads the header up to the first sample; false with errorString() for anything else.
    bool open();
    QString errorString() const { return error_; }

    quint32 sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int bytesPerSample() const { return bytesPerSample_; }
    int frameBytes() const { return channels_ * bytesPerSample_; }
    bool isRf64() const { return rf64_; }
    qint64 dataOffset() const { return dataOffset_; }
    quint64 dataSize() const { return dataSize_; }
    qint64 frames() const { return frameBytes() > 0 ? qint64(dataSize_ / quint64(frameBytes())) : 0; }
    const std::optional<AuxiChunk>& auxi() const { return auxi_; }

    // Reads up to maxBytes of the samples that follow, whole frames only: the bytes read, 0 at
    // the end of the data, -1 when reading failed.
    qint64 read(char* out, qint64 maxBytes);

private:
    bool fail(const QString& reason);
    bool readFormat(qint64 size);

    QIODevice& device_;
    QString error_;
    quint32 sampleRate_ = 0;
    int channels_ = 0;
    int bytesPerSample_ = 0;
    bool rf64_ = false;
    qint64 dataOffset_ = 0;
    quint64 dataSize_ = 0;
    quint64 dataRead_ = 0;
    std::optional<AuxiChunk> auxi_;
};
