#pragma once

#include "files/PlacedFile.h"
#include "recorder/RecordFlags.h"
#include "recorder/WavHeader.h"

#include <QString>

// Writes a decoded recording to a WAV file block by block, so that memory stays flat whatever its
// length. The file is placed (files/PlacedFile.h): it appears only once finish() has set the
// sizes, and a failure or an interrupted run leaves no partial WAV and does not touch a file of
// that name that was there before.
class WavFileWriter {
public:
    explicit WavFileWriter(const QString& fileName);
    ~WavFileWriter();   // a file not finished is removed

    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates the temporary file and writes the header.
    bool open(RecordFlags flags, quint32 announcedLength);
    // Decodes one 4096-byte recording block and appends its samples; returns the bytes appended,
    // or -1 when writing failed.
    int appendBlock(const uchar* block, bool swap);
    // Sets the sizes (RF64 past maxChunkSize) and puts the file in place.
    bool finish(quint64 maxChunkSize = WavMaxChunkSize);
    // Removes the temporary file; the final file stays as it was.
    void cancel();

    // The last failure: the file's name and the system's reason.
    QString errorString() const;
    // Bytes of samples appended so far.
    quint64 dataSize() const { return dataSize_; }

private:
    PlacedFile file_;
    RecordFlags flags_;
    quint64 dataSize_ = 0;
};
