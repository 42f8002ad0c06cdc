#pragma once

#include "recording/AuxiChunk.h"
#include "recording/WavHeader.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// Writes a two-channel integer PCM WAV into a device the caller owns and puts in place: the
// canonical 44-byte layout ("fmt " of 16 bytes right before "data", which is all some SDR programs
// read), or with an "auxi" chunk between the two. The sizes are set by finish(); a file whose RIFF
// size would not fit 32 bits becomes RF64 there, with the ds64 chunk in front of "fmt " and the
// samples moved on by its 36 bytes; finishWav completes the recorder's own WAV files through it.
class PcmWavWriter {
public:
    // bitsPerSample: 16, 24 or 32.
    PcmWavWriter(QIODevice& device, quint32 sampleRate, int bitsPerSample, std::optional<AuxiChunk> auxi = std::nullopt);

    int headerSize() const;
    int frameBytes() const { return 2 * (bitsPerSample_ / 8); }

    // Writes the header, sizes 0, at the device's current position, which must be its start. On a
    // sequential device (a pipe, a terminal) the sizes are 0xFFFFFFFF, "unknown", for good.
    bool begin();
    // Appends sample bytes: whole frames, left sample first.
    bool append(const char* bytes, qint64 size);
    // Sets the sizes; RF64 when the RIFF size would be more than maxChunkSize. The device must be
    // open for reading and writing and seekable; a sequential one is left as it is.
    bool finish(quint64 maxChunkSize = WavMaxChunkSize);

    quint64 dataSize() const { return dataSize_; }
    // For samples that reached the device another way (behind a header begin() did not write).
    void setDataSize(quint64 size) { dataSize_ = size; }

    // The header as finish() writes it for dataSize bytes of samples, as RIFF or as RF64.
    QByteArray header(quint64 dataSize, bool rf64) const;

private:
    QIODevice& device_;
    quint32 sampleRate_;
    int bitsPerSample_;
    std::optional<AuxiChunk> auxi_;
    quint64 dataSize_ = 0;
};
