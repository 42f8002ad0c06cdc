#pragma once

#include <QByteArray>
#include <QCryptographicHash>

class QIODevice;

// Writes the dataset file of a SigMF recording ("NAME.sigmf-data") into a device the caller owns
// and puts in place: the recording's frames as interleaved I and Q in "ci32_le", I from the left
// sample as in the WAV file. 24-bit samples go to the top of the 32 bits, so that full scale is
// the same for every rate. The SHA-512 the metadata names is taken on the way.
class SigmfDataWriter {
public:
    // bytesPerSample of the frames appended: 2, 3 or 4.
    SigmfDataWriter(QIODevice& device, int bytesPerSample);

    // Appends whole frames (left sample first) as the decoder or a WAV file holds them.
    bool append(const uchar* frames, qint64 bytes);

    qint64 frames() const { return frames_; }
    // The SHA-512 of everything written, 128 lower-case hex digits.
    QString sha512() const;

private:
    QIODevice& device_;
    int bytesPerSample_;
    qint64 frames_ = 0;
    QCryptographicHash hash_;
};
