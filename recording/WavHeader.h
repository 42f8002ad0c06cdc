#pragma once

#include "recording/RecordFlags.h"

#include <QtGlobal>

class QIODevice;

// The WAV header of a decoded recording and its sizes once the recording is complete.

constexpr int WavHeaderSize = 44;
// The header of a file finished as RF64: the 44 bytes plus a 36-byte ds64 chunk.
constexpr int Rf64HeaderSize = 80;
// The largest size a 32-bit size field can state.
constexpr quint64 WavMaxChunkSize = 0xFFFFFFFFu;

// The 44-byte header of a recording with these flags, for a file announced as announcedLength
// units of 256 bytes: integer PCM, two channels, the rate and sample size of the rate code, a
// provisional RIFF size of announcedLength x 256 + 36 (modulo 2^32) and a data size of 0.
void writeWavHeader(RecordFlags flags, quint32 announcedLength, uchar* header);

// Sets the sizes of a complete recording: the header at the start of stream, the samples after
// it up to the stream's end. When the RIFF size (the length less 8) is at most maxChunkSize the
// 44-byte header keeps its layout and gets the data size (length less 44) and the RIFF size.
// A longer file would overflow those 32-bit fields: it becomes RF64 instead, with a ds64 chunk
// carrying the 64-bit sizes and the frame count, and both 32-bit fields set to 0xFFFFFFFF. That
// chunk has to come first, so the samples move 36 bytes on; this happens once, at the end, and
// only for files of more than 4 GiB. The stream must be open for reading and writing and
// seekable. False when it is shorter than a header or a read or write fails.
bool finishWav(QIODevice& stream, quint64 maxChunkSize = WavMaxChunkSize);
