#pragma once

#include "recording/RecordFlags.h"

#include <QtGlobal>

// Decoding of the recorder's compressed two-channel recordings into WAV sample frames.

constexpr int RecordingBlockSize = 4096;
// A block of nothing but 6-bit values: 2725 pairs of two 32-bit samples.
constexpr int MaxDecodedBlockBytes = 21800;

// Decodes one 4096-byte block of a recording into out, which must hold MaxDecodedBlockBytes, and
// returns the number of bytes written: whole frames of 6 bytes (rate code 0, two 24-bit samples)
// or 8 bytes (two 32-bit samples). The bytes of out past the returned count may be changed too,
// never those past MaxDecodedBlockBytes. Without swap the second channel goes left. Reads nothing
// outside the block's 4096 bytes, whatever they hold.
int decodeRecordingBlock(const uchar* block, RecordFlags flags, bool swap, uchar* out);

// One block decoded as above, and judged by the evidence LayoutDetection weighs: faultyPieces
// counts the pieces that do not read as the recorder writes them (a value coded in more bits
// than it needs, or a set bit in the unread end of the piece). A block of a recording has none;
// damaged or erased memory, other data, or a wrong layout shows them in nearly every piece.
struct DecodedBlock {
    int bytes = 0;
    int faultyPieces = 0;
    bool recorded() const { return faultyPieces == 0; }
};
DecodedBlock decodeRecordingBlockJudged(const uchar* block, RecordFlags flags, bool swap, uchar* out);

// The same as decodeRecordingBlockJudged, always by the build that runs on every processor (which
// one decodeRecordingBlockJudged takes is chosen once at run time): tests compare the two.
DecodedBlock decodeRecordingBlockPortable(const uchar* block, RecordFlags flags, bool swap, uchar* out);
