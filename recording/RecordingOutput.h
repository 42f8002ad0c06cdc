#pragma once

#include "files/PlacedFile.h"
#include "recording/WavHeader.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PcmWavWriter;
class SigmfDataWriter;
class Wav16Scale;

// Writes a decoded recording (two-channel frames, left sample first, as the decoder makes them)
// in the format an SDR program reads:
//  - Wav: the recorder's own WAV, 24 or 32 bits as decoded, optionally with an "auxi" chunk that
//    carries the centre frequency;
//  - Wav16: 16-bit PCM with nothing between "fmt " and "data", every sample shifted right by the
//    one power of two that lets the loudest of the file fit. The shift is known only once every
//    frame has been seen, so the frames first go to a temporary file beside the target and are
//    read back from it;
//  - Sigmf: "NAME.sigmf-data" (ci32_le) and "NAME.sigmf-meta";
//  - Sigmf16: the same pair with "ci16_le" samples, scaled as Wav16's (the type most SigMF
//    readers take), by way of the same temporary file.
// The primary file (the WAV, or the SigMF dataset) is a placed file the caller opened: a download
// creates it before it asks the device for anything. Nothing appears under a final name until
// finish(); for SigMF both files are fully written and synced before either is put in place, the
// dataset first, and a metadata file never stays beside a dataset it does not describe.
class RecordingOutput {
public:
    enum class Format { Wav, Wav16, Sigmf, Sigmf16 };

    struct Settings {
        Format format = Format::Wav;
        bool auxi = false;                       // Wav and Wav16
        std::optional<qint64> centreFrequency;   // Hz, for the auxi chunk and the SigMF capture
        QString hardware = QStringLiteral("QVN 31/32");
        QString description;                     // SigMF: the list row as the device sent it
    };

    static std::optional<Format> formatFromName(const QString& name);
    static QString formatName(Format format);
    // Whether the format is a SigMF pair.
    static bool isSigmf(Format format) { return format == Format::Sigmf || format == Format::Sigmf16; }
    // Whether the samples go out as 16 bits, shifted by one power of two.
    static bool isScaled(Format format) { return format == Format::Wav16 || format == Format::Sigmf16; }

    // The name a download or a batch gives a recording in this format, from the WAV name the rule
    // gives it: a 16-bit WAV has "_16" before its ending ("File3_81920Spls_7074000Hz_16.WAV"), so
    // that it never takes the name of the recording's own WAV in one folder; the others keep it
    // (SigMF's two files have endings of their own).
    static QString nameInFormat(const QString& wavName, Format format);

    // The primary file for a target name: the name itself for WAV; for SigMF the dataset beside
    // it, whether the target names the metadata, the dataset, a ".WAV" or nothing at all.
    static QString primaryName(const QString& target, Format format);
    // Every file the target gives: one WAV, or the SigMF dataset and its metadata.
    static QStringList fileNames(const QString& target, Format format);

    RecordingOutput(PlacedFile& primary, const Settings& settings);
    ~RecordingOutput();   // anything not finished is removed
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    // Starts the output in the primary file, which must be open and empty.
    bool begin(quint32 sampleRate, int bytesPerSample);
    // Appends whole frames.
    bool append(const uchar* frames, qint64 bytes);
    // Completes every file (sizes, RF64 past maxChunkSize, metadata) and puts each in place.
    bool finish(quint64 maxChunkSize = WavMaxChunkSize);
    // Removes every temporary file; files of the final names stay as they were.
    void cancel();

    // Whether the WAV went into a stream (a pipe, a device, standard output) with its sizes left
    // "unknown" (0xFFFFFFFF): nothing could go back to set them. A 16-bit WAV knows its sizes
    // before it starts, so it never does.
    bool sizesUnknown() const;
    // The file a user opens: the WAV, or the SigMF metadata.
    QString mainName() const;
    // The first failure: the file's name and the system's reason.
    QString errorString() const;
    // Bytes of frames appended, as decoded.
    quint64 dataSize() const { return dataSize_; }
    qint64 frames() const { return bytesPerSample_ ? qint64(dataSize_ / quint64(2 * bytesPerSample_)) : 0; }
    // The right shift a 16-bit WAV or SigMF was written with; none before finish() or for other
    // formats.
    std::optional<int> wav16Shift() const { return shift_; }

private:
    bool fail(const QString& text);
    bool finishWav16(quint64 maxChunkSize);
    bool finishSigmf(const QString& sha512, const char* dataType);
    // Wav16, Sigmf16: the shift, then every frame of full_ shifted into the primary file.
    bool writeScaled(QCryptographicHash* hash);

    PlacedFile& primary_;
    Settings settings_;
    quint32 sampleRate_ = 0;
    int bytesPerSample_ = 0;
    quint64 dataSize_ = 0;
    std::optional<int> shift_;
    QString error_;
    std::unique_ptr<PcmWavWriter> wav_;
    std::unique_ptr<SigmfDataWriter> sigmf_;
    std::unique_ptr<Wav16Scale> scale_;
    PlacedFile full_;   // Wav16: the frames as decoded, until the shift is known
    PlacedFile meta_;   // Sigmf
};
