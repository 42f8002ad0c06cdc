#include "recording/RecordingDecoder.h"

#include <QtEndian>

#include <cstring>

namespace {

// A pair is only started while at least this many bits of its piece are left: two values of the
// longest kind (37 bits) then always fit.
constexpr int PairBudget = 74;

// The block's 32-bit words in reverse order, behind 16 zero bytes. A stream is a run of
// little-endian words read from bit 31 down, so an ordinary 64-bit little-endian load ending at
// the copy of a word gives that word's bits on top and the next word's bits below: eight stream
// bytes in reading order, in one load and without a byte swap. The zeros in front keep every load
// a refill makes inside the copy, however close to the block's end it reads.
class ReversedBlock {
public:
    explicit ReversedBlock(const uchar* block)
    {
        std::memset(bytes_, 0, Front);
        for (int word = 0; word < Words; ++word)
            std::memcpy(bytes_ + Front + 4 * (Words - 1 - word), block + 4 * word, 4);
    }
    // Where a load of the eight stream bytes from the block's byte offset on starts.
    const uchar* at(int offset) const { return bytes_ + Front + RecordingBlockSize - 8 - offset; }
    // Whether the last count bits (fewer than 128) before the block's byte offset end are all clear.
    Q_ALWAYS_INLINE bool clearEnd(int end, int count) const
    {
        const quint64 last = qFromLittleEndian<quint64>(at(end - 8));
        if (count <= 64)
            return count == 0 || (last << (64 - count)) == 0;
        const quint64 before = qFromLittleEndian<quint64>(at(end - 16));
        return last == 0 && (before << (128 - count)) == 0;
    }

private:
    static constexpr int Words = RecordingBlockSize / 4;
    static constexpr int Front = 16;
    alignas(64) uchar bytes_[Front + RecordingBlockSize];
};

// For the top seven bits of a value (sign, 5-bit length code, first magnitude bit): in the low 32
// bits the bits a negative value has set above its magnitude, and LongCodeMark when the value is
// coded in more bits than it needs (its first magnitude bit equals its sign, so it would fit in
// one bit less; the recorder always takes the shortest code). One load gives both, and the mark
// rides along in the upper half of the channel's 64-bit sum, where it costs no instruction: the
// lower half is the 32-bit sum, bits 32 to 47 catch its carries (fewer than 2^16, as a piece holds
// fewer than 2^13 values), and from bit 48 on the long codes are counted.
constexpr int LongCodeShift = 48;
constexpr quint64 LongCodeMark = quint64(1) << LongCodeShift;
struct ValueTop {
    quint64 entry[128];
    constexpr ValueTop() : entry()
    {
        for (int top = 0; top < 128; ++top) {
            const int sign = top >> 6;
            const int lengthCode = (top >> 1) & 31;
            const quint64 fill = sign ? quint64(~0u << (31 - lengthCode)) : 0;
            const bool longCode = lengthCode != 31 && (top & 1) == sign;
            entry[top] = fill | (longCode ? LongCodeMark : 0);
        }
    }
};
constexpr ValueTop valueTop;

// The next unread bit is kept at bit 63 of bits_, with count_ bits of the stream valid below it.
// A refill brings count_ to 56 or more: it ORs the next eight bytes in right below the valid bits
// (the bits they overlap are the same stream bits) and steps next_ on by the whole bytes taken.
// The load's address is known from the previous refill, so it is under way long before its bits
// are needed. A value takes at most 37 bits: the first of a pair always refills, the second only
// when fewer are left, which values of typical length never need.
class BitReader {
public:
    BitReader(const ReversedBlock& block, int offset) : next_(block.at(offset)) {}

    Q_ALWAYS_INLINE void refill()
    {
        bits_ |= qFromLittleEndian<quint64>(next_) >> count_;
        next_ -= (count_ ^ 63) >> 3;   // (63 - count_) / 8, as count_ < 64
        count_ |= 56;
    }

    // One coded value (sign, 5-bit length code f, 31 - f magnitude bits) as a 32-bit two's
    // complement number, with LongCodeMark on top when it is coded too long; its length in bits
    // is 6 plus magnitudeBits. Always: refill first whatever count_ says.
    template <bool Always>
    Q_ALWAYS_INLINE quint64 readValue(unsigned& magnitudeBits)
    {
        if (Always || count_ < 37)
            refill();

        const quint64 top = valueTop.entry[bits_ >> 57];
        const unsigned header = unsigned(bits_ >> 58);
        const unsigned v = (header & 31) ^ 31;   // 31 - f
        // The magnitude is the top v bits once the header is shifted out; the extra shift by one
        // keeps v = 0 from shifting by 64.
        const quint64 afterHeader = bits_ << 6;
        const quint32 magnitude = quint32((afterHeader >> 1) >> (v ^ 63));
        bits_ = afterHeader << v;
        count_ -= 6 + v;
        magnitudeBits = v;
        return magnitude | top;
    }

private:
    const uchar* next_;
    quint64 bits_ = 0;
    unsigned count_ = 0;
};

// One frame out of the channel sums (their low 32 bits): 8 bytes for two 32-bit samples, or 6
// for two 24-bit samples stored as 8, of which the next frame overwrites the last 2. At most
// 2725 x 6 bytes come out of a block, so the 2 extra bytes stay far inside the caller's buffer.
template <bool Wide, bool Swap>
Q_ALWAYS_INLINE uchar* putFrame(quint64 sum1, quint64 sum2, uchar* out)
{
    const quint32 left = quint32(Swap ? sum1 : sum2);
    const quint32 right = quint32(Swap ? sum2 : sum1);
    quint64 frame;
    if constexpr (Wide) {
        frame = quint64(left) | (quint64(right) << 32);
    } else {
        // The low 18 bits of a sum fill the top of a 24-bit sample.
        frame = quint64((left << 6) & 0xFFFFFF) | (quint64((right << 6) & 0xFFFFFF) << 24);
    }
    frame = qToLittleEndian(frame);
    std::memcpy(out, &frame, 8);
    return out + (Wide ? 8 : 6);
}

// Decodes one piece and judges it as it goes, by what the recorder never writes: a value coded
// longer than it needs, or set bits in the unread end (the recorder leaves them clear). A piece
// that shows either is counted in faultyPieces.
template <bool Wide, bool Swap>
Q_ALWAYS_INLINE uchar* decodePiece(const ReversedBlock& block, int offset, int size, uchar* out, int& faultyPieces)
{
    BitReader reader(block, offset);
    // The channel sums in the low 32 bits, long codes counted on top (see LongCodeMark).
    quint64 sum1 = 0;
    quint64 sum2 = 0;
    // The bits of the piece not read yet.
    int budget = 8 * size;
    if constexpr (!Wide) {
        // 24-bit frames are assembled with more instructions than 32-bit ones; two pairs a round
        // then let the two frames' work overlap (measured: a few per cent faster, while the
        // same for 32-bit frames is slower).
        while (budget >= 2 * PairBudget) {
            unsigned lengths[4];
            sum1 += reader.readValue<true>(lengths[0]);
            sum2 += reader.readValue<false>(lengths[1]);
            out = putFrame<Wide, Swap>(sum1, sum2, out);
            sum1 += reader.readValue<true>(lengths[2]);
            sum2 += reader.readValue<false>(lengths[3]);
            out = putFrame<Wide, Swap>(sum1, sum2, out);
            budget -= int(lengths[0] + lengths[1] + lengths[2] + lengths[3] + 24);
        }
    }
    while (budget >= PairBudget) {
        unsigned length1;
        unsigned length2;
        sum1 += reader.readValue<true>(length1);
        sum2 += reader.readValue<false>(length2);
        budget -= int(length1 + length2 + 12);
        out = putFrame<Wide, Swap>(sum1, sum2, out);
    }
    const bool longCodes = ((sum1 | sum2) >> LongCodeShift) != 0;
    faultyPieces += (longCodes || !block.clearEnd(offset + size, budget)) ? 1 : 0;
    return out;
}

template <bool Wide>
Q_ALWAYS_INLINE uchar* decodeBlock(const uchar* block, int size, bool swap, uchar* out, int& faultyPieces)
{
    const ReversedBlock reversed(block);
    for (int offset = 0; offset < RecordingBlockSize; offset += size)
        out = swap ? decodePiece<Wide, true>(reversed, offset, size, out, faultyPieces)
                   : decodePiece<Wide, false>(reversed, offset, size, out, faultyPieces);
    return out;
}

using BlockDecoder = uchar* (*)(const uchar*, int, bool, uchar*, int&);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Every value costs a few shifts by variable amounts, which take one instruction each with BMI2
// (shlx, shrx) and several without, and the block's reversed copy moves 32 bytes at a time with
// AVX2. The same code is built both ways and chosen once at run time, so the program still runs
// on processors without them.
#define QVN_X86_FAST __attribute__((target("bmi,bmi2,avx2")))
QVN_X86_FAST uchar* decodeNarrowX86Fast(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<false>(b, size, swap, out, faulty);
}
QVN_X86_FAST uchar* decodeWideX86Fast(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<true>(b, size, swap, out, faulty);
}
bool hasX86Fast()
{
    static const bool has = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")
                             && __builtin_cpu_supports("avx2");
    return has;
}
#else
bool hasX86Fast()
{
    return false;
}
BlockDecoder decodeNarrowX86Fast = nullptr;
BlockDecoder decodeWideX86Fast = nullptr;
#endif

uchar* decodeNarrow(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<false>(b, size, swap, out, faulty);
}
uchar* decodeWide(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<true>(b, size, swap, out, faulty);
}

DecodedBlock decodeBy(BlockDecoder decode, const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    DecodedBlock decoded;
    decoded.bytes = int(decode(block, flags.subBlockSize(), swap, out, decoded.faultyPieces) - out);
    return decoded;
}
} // namespace

DecodedBlock decodeRecordingBlockJudged(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    const bool wide = flags.rateCode() != 0;
    return decodeBy(hasX86Fast() ? (wide ? decodeWideX86Fast : decodeNarrowX86Fast) : (wide ? decodeWide : decodeNarrow),
                    block, flags, swap, out);
}

DecodedBlock decodeRecordingBlockPortable(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    return decodeBy(flags.rateCode() != 0 ? decodeWide : decodeNarrow, block, flags, swap, out);
}

int decodeRecordingBlock(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    return decodeRecordingBlockJudged(block, flags, swap, out).bytes;
}
