#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QtGlobal>

#include <array>
#include <optional>

// Finds which of the three block layouts raw recording data was written in. The layout bits live
// in the file header's flags, which raw data saved earlier does not keep, and decoding with the
// wrong layout does not fail: it gives full-scale noise. So each layout is tried on the first
// blocks and judged by what the recorder never writes:
//  - a value coded in more bits than it needs (the recorder always takes the shortest code; a
//    decoder that starts in the middle of another piece's stream reads such codes about every
//    other value until it falls back into step),
//  - a piece whose unread end (the fewer than 74 bits after its last pair) is not all zero bits
//    (the recorder leaves them clear; a piece that is really part of a longer one has the next
//    values there, and erased memory, as behind a text record, is all ones).
// With the right layout no piece shows either. With a wrong one nearly every piece does: each
// holds a boundary the layout gets wrong, or starts where no piece starts. The judgement is
// independent of the signal: a loud or noisy recording is found as surely as a quiet one.
class LayoutDetection {
public:
    // 64 KiB: enough blocks that a wrong layout cannot pass by chance, few enough to read at once.
    static constexpr int BlocksExamined = 16;
    static constexpr std::array<int, 3> SubBlockSizes = {4096, 2048, 256};

    struct Evidence {
        int subBlockSize = 0;
        int pieces = 0;
        int faultyPieces = 0;    // pieces with a long code or an untidy end
        qint64 pairs = 0;        // pairs decoded
        qint64 longCodes = 0;    // values coded in more bits than they need
        int untidyEnds = 0;      // pieces whose unread end holds a set bit
    };

    // Examines the whole 4096-byte blocks at the front of data, at most BlocksExamined of them;
    // a shorter last piece is ignored.
    static LayoutDetection examine(QByteArrayView data);
    // The same for the blocks at the start of a file; its position is back at the start after.
    static LayoutDetection examineStart(QIODevice& file);

    int blocks() const { return blocks_; }
    // The evidence for 4096, 2048 or 256; the first layout's for any other size.
    const Evidence& evidence(int subBlockSize) const;

    // True when the data decodes as a recording with that layout: at most one piece in four is
    // faulty, which leaves room for a damaged block but not for a wrong layout. Never for no data.
    bool fits(int subBlockSize) const;
    // The fitting layout with the smallest share of faulty pieces (on a tie the larger pieces);
    // none when no layout fits: random bytes, a text or a picture, or no whole block.
    std::optional<int> subBlockSize() const;

private:
    int blocks_ = 0;
    std::array<Evidence, 3> evidence_{};
};
