#pragma once

#include "recording/RecordFlags.h"
#include "recording/RecordingOutput.h"
#include "recording/WavHeader.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Turns raw recorder data saved earlier (the whole 4096-byte blocks of a recording, as a download
// without conversion stores them) into a WAV file or another format of RecordingOutput, without
// a device, whole or a span of it. Reads and writes block by block, so memory stays flat whatever
// the file's size.
class RecordingConverter {
public:
    struct Result {
        bool ok = false;
        QString error;            // names the file and the system's reason when !ok
        qint64 blocks = 0;        // blocks decoded
        qint64 trailingBytes = 0; // a last piece shorter than a block, left undecoded
        quint64 dataSize = 0;     // bytes of the frames written, as decoded
        qint64 frames = 0;        // frames written
        qint64 framesDecoded = 0; // frames the blocks held, in the span or not
        std::optional<int> wav16Shift;
        QString written;          // the file to open: the WAV or the SigMF metadata
        bool sizesUnknown = false; // a WAV streamed into a pipe or a device (RecordingOutput)
        // Blocks that do not decode as recorded data (damaged, erased or other data, or a wrong
        // layout): they are written all the same, as the device keeps them.
        qint64 damagedBlocks = 0;
        qint64 firstDamagedBlock = -1;      // its index from 0
        qint64 firstDamagedFrame = -1;      // the first frame it decoded to
        bool spanPastEnd = false; // nothing written: the span starts at or after the recording's end
    };
    // Blocks decoded so far and the blocks the input holds.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    RecordingConverter(const QString& input, const QString& output, RecordFlags flags, bool swap,
                       const RecordingOutput::Settings& settings = {});

    // Only frames from firstFrame (counted from 0) up to, not including, endFrame are written.
    void setSpan(qint64 firstFrame, std::optional<qint64> endFrame)
    {
        firstFrame_ = firstFrame;
        endFrame_ = endFrame;
    }

    void setProgress(Progress progress) { progress_ = std::move(progress); }
    // Read between reads of the input: set, it ends the run with nothing written.
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // Where a WAV turns into RF64; lowered by tests.
    void setMaxChunkSize(quint64 size) { maxChunkSize_ = size; }

    Result run();

private:
    QString input_;
    QString output_;
    RecordFlags flags_;
    bool swap_;
    RecordingOutput::Settings settings_;
    qint64 firstFrame_ = 0;
    std::optional<qint64> endFrame_;
    Progress progress_;
    const std::atomic<bool>* cancel_ = nullptr;
    quint64 maxChunkSize_ = WavMaxChunkSize;
};

// The sample rate a download wrote into a file name ("File3_81920Spls_7074000Hz.HEX" gives
// 81920): the number between "_" and "Spls_" in the name's last part. None without one.
std::optional<qint64> sampleRateFromFileName(const QString& fileName);
