#include "recording/LayoutDetection.h"

#include "recording/RecordingDecoder.h"

#include <QtEndian>

namespace {

// The bit stream of one piece: little-endian words read from bit 31 down. Reading is checked
// word by word, so any bytes can be examined; past the piece's end it reads zeros, which the
// pair budget never asks for.
class PieceBits {
public:
    PieceBits(const uchar* piece, int size) : piece_(piece), words_(size / 4) {}

    // The next count bits (0 to 32), the first one on top.
    quint32 take(int count)
    {
        if (count == 0)
            return 0;
        const int word = position_ / 32;
        const quint64 two = (quint64(wordAt(word)) << 32) | wordAt(word + 1);
        position_ += count;
        return quint32((two << ((position_ - count) % 32)) >> (64 - count));
    }
    int position() const { return position_; }

private:
    quint32 wordAt(int index) const { return index < words_ ? qFromLittleEndian<quint32>(piece_ + 4 * index) : 0; }

    const uchar* piece_;
    int words_;
    int position_ = 0;
};

// Walks one piece as the decoder does (pairs while 74 bits are left) and counts what the
// recorder would not have written.
void examinePiece(const uchar* piece, int size, LayoutDetection::Evidence& evidence)
{
    const qint64 longCodesBefore = evidence.longCodes;
    bool untidy = false;
    PieceBits bits(piece, size);
    for (int budget = 8 * size; budget >= 74;) {
        for (int value = 0; value < 2; ++value) {
            const quint32 sign = bits.take(1);
            const int length = 31 - int(bits.take(5));
            const quint32 magnitude = bits.take(length);
            // The shortest code of a value has a top magnitude bit unlike its sign; one like it
            // means the value would fit in one bit less.
            if (length > 0 && ((magnitude >> (length - 1)) & 1u) == sign)
                ++evidence.longCodes;
            budget -= 6 + length;
        }
        ++evidence.pairs;
    }
    for (int left = 8 * size - bits.position(); left > 0; left -= 32) {
        if (bits.take(qMin(left, 32)) != 0) {
            untidy = true;
            break;
        }
    }
    ++evidence.pieces;
    evidence.untidyEnds += untidy ? 1 : 0;
    evidence.faultyPieces += untidy || evidence.longCodes != longCodesBefore ? 1 : 0;
}

int indexOf(int subBlockSize)
{
    for (int i = 0; i < int(LayoutDetection::SubBlockSizes.size()); ++i) {
        if (LayoutDetection::SubBlockSizes[size_t(i)] == subBlockSize)
            return i;
    }
    return 0;
}

} // namespace

LayoutDetection LayoutDetection::examineStart(QIODevice& file)
{
    file.seek(0);
    const LayoutDetection detection = examine(file.read(qint64(BlocksExamined) * RecordingBlockSize));
    file.seek(0);
    return detection;
}

LayoutDetection LayoutDetection::examine(QByteArrayView data)
{
    LayoutDetection detection;
    detection.blocks_ = int(qMin<qsizetype>(data.size() / RecordingBlockSize, BlocksExamined));
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    for (size_t i = 0; i < SubBlockSizes.size(); ++i) {
        Evidence& evidence = detection.evidence_[i];
        evidence.subBlockSize = SubBlockSizes[i];
        for (int offset = 0; offset < detection.blocks_ * RecordingBlockSize; offset += evidence.subBlockSize)
            examinePiece(bytes + offset, evidence.subBlockSize, evidence);
    }
    return detection;
}

const LayoutDetection::Evidence& LayoutDetection::evidence(int subBlockSize) const
{
    return evidence_[size_t(indexOf(subBlockSize))];
}

bool LayoutDetection::fits(int subBlockSize) const
{
    const Evidence& e = evidence(subBlockSize);
    return e.pieces > 0 && 4 * e.faultyPieces <= e.pieces;
}

std::optional<int> LayoutDetection::subBlockSize() const
{
    std::optional<int> best;
    for (const int size : SubBlockSizes) {
        if (!fits(size))
            continue;
        // Shares compared without division: a / b < c / d as a * d < c * b.
        const Evidence& e = evidence(size);
        if (!best || qint64(e.faultyPieces) * evidence(*best).pieces < qint64(evidence(*best).faultyPieces) * e.pieces)
            best = size;
    }
    return best;
}
