#pragma once

#include "recording/RecordFlags.h"

#include <QByteArray>

#include <vector>

// One moment of a two-channel recording. Without swap channel 2 is the WAV's left sample. With
// rate code 0 only the low 18 bits of each sample reach a WAV file.
struct SamplePair {
    qint32 channel1 = 0;
    qint32 channel2 = 0;
};

// Compresses sample pairs into recorder blocks the way the recorder does: each piece of the block
// (4096, 2048 or 256 bytes by the layout bits) starts from 0, codes each sample as its difference
// to the channel's previous one in the shortest code, and takes pairs while 74 bits are left.
// The simulator makes its recordings with it, and tests decode what it makes.
class RecordingEncoder {
public:
    explicit RecordingEncoder(RecordFlags flags) : flags_(flags) {}

    // Codes pairs from the front of pairs[0..count) into one 4096-byte block and returns how many
    // it took. When they run out the rest of the block holds zero differences, which decode as
    // repeats of the piece's last pair (or as pairs of 0 in a piece that got none).
    int encodeBlock(const SamplePair* pairs, int count, uchar* block) const;

    // All pairs as whole blocks, the last one filled up as above.
    QByteArray encode(const std::vector<SamplePair>& pairs) const;

private:
    RecordFlags flags_;
};
