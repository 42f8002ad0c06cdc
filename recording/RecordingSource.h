#pragma once

#include "recording/RecordFlags.h"
#include "recording/WavReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

// A recording on disk read back as the WAV file's sample frames (two samples, I left), whatever
// it was saved as: a WAV file (RIFF or RF64, 16, 24 or 32 bits), raw recorder data (".HEX": the
// rate from the name a download gives it, the layout found by LayoutDetection), or SigMF (the
// ".sigmf-meta" or ".sigmf-data" of a "ci32_le" or "ci16_le" pair, or a ".sigmf-meta" whose
// "core:dataset" names another file, such as a WAV, with "core:header_bytes" before its samples and
// "core:trailing_bytes" after them). Streams: a piece at a time,
// so memory stays flat whatever the file's size.
class RecordingSource {
public:
    enum class Kind { Wav, Hex, Sigmf };

    RecordingSource() = default;
    ~RecordingSource();
    RecordingSource(const RecordingSource&) = delete;
    RecordingSource& operator=(const RecordingSource&) = delete;

    // Opens by the name's ending; false with errorString() naming the file and the reason.
    bool open(const QString& fileName);
    QString errorString() const { return error_; }

    Kind kind() const { return kind_; }
    quint32 sampleRate() const { return sampleRate_; }
    int bytesPerSample() const { return bytesPerSample_; }
    // From an auxi chunk, the SigMF capture or the name ("..._7074000Hz.WAV"); none without.
    std::optional<qint64> centreFrequency() const { return centreFrequency_; }
    // Exact for WAV and SigMF; for raw data estimated from the blocks examined for the layout.
    qint64 expectedFrames() const { return expectedFrames_; }
    // The layout raw data was found in.
    std::optional<int> subBlockSize() const { return subBlockSize_; }
    // SigMF: the file the samples are in and where the first one is.
    const QString& dataFileName() const { return dataFileName_; }
    qint64 dataOffset() const { return dataOffset_; }

    // The next piece of frames into buffer (resized to them): the bytes, 0 at the end, -1 when
    // reading failed (errorString() says why).
    qint64 read(QByteArray& buffer);

    // The centre frequency a download writes into a name: the digits before "Hz" at the end of the
    // name without its ending, or before the "_16" of a 16-bit WAV ("File3_81920Spls_7074000Hz.HEX"
    // and "File3_81920Spls_7074000Hz_16.WAV" give 7074000).
    static std::optional<qint64> centreFrequencyFromFileName(const QString& fileName);

private:
    bool fail(const QString& reason);
    bool openWav();
    bool openHex();
    bool openSigmf();

    QString fileName_;
    QString error_;
    Kind kind_ = Kind::Wav;
    QFile file_;
    std::unique_ptr<WavReader> wav_;
    RecordFlags flags_;
    quint32 sampleRate_ = 0;
    int bytesPerSample_ = 0;
    std::optional<qint64> centreFrequency_;
    qint64 expectedFrames_ = 0;
    std::optional<int> subBlockSize_;
    qint64 dataLeft_ = 0;   // SigMF: bytes of whole frames still to read
    QString dataFileName_;
    qint64 dataOffset_ = 0;
};
