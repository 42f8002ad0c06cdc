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
// The bits of the piece still unread need no counter of their own: they are count_ less the
// bits the refills have brought in beyond them, which only a refill changes. So the pair budget
// is one comparison of count_ against limit_, which a refill moves on by the bits it brings in.
class BitReader {
public:
    BitReader(const ReversedBlock& block, int offset, int size) : next_(block.at(offset)), limit_(PairBudget - 8 * size)
    {
    }

    Q_ALWAYS_INLINE void refill()
    {
        const unsigned step = (count_ ^ 63) >> 3;   // (63 - count_) / 8, as count_ < 64
        bits_ |= qFromLittleEndian<quint64>(next_) >> count_;
        next_ -= step;
        limit_ += int(8 * step);
        count_ |= 56;
    }
    // Whether the piece has room for another pair: at least PairBudget bits left.
    Q_ALWAYS_INLINE bool pairFits() const { return int(count_) >= limit_; }
    // The bits of the piece not read yet.
    int bitsLeft() const { return int(count_) - limit_ + PairBudget; }

    // One coded value (sign, 5-bit length code f, 31 - f magnitude bits) as a 32-bit two's
    // complement number, with LongCodeMark on top when it is coded too long. Always: refill first
    // whatever count_ says.
    template <bool Always>
    Q_ALWAYS_INLINE quint64 readValue()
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
        return magnitude | top;
    }

    // Whether the next count bits (fewer than 74) are all clear.
    Q_ALWAYS_INLINE bool clear(int count)
    {
        bool clear = true;
        while (count > 0) {
            refill();
            const int take = qMin(count, 56);
            clear = clear && (bits_ >> (64 - take)) == 0;
            bits_ <<= take;
            count_ -= unsigned(take);
            count -= take;
        }
        return clear;
    }

private:
    const uchar* next_;
    quint64 bits_ = 0;
    unsigned count_ = 0;
    int limit_;   // count_ at which PairBudget bits of the piece are left
};

// Decodes one piece and judges it as it goes, by what the recorder never writes: a value coded
// longer than it needs, or set bits in the unread end (the recorder leaves them clear). A piece
// that shows either is counted in faultyPieces.
template <bool Wide, bool Swap>
Q_ALWAYS_INLINE uchar* decodePiece(const ReversedBlock& block, int offset, int size, uchar* out, int& faultyPieces)
{
    BitReader reader(block, offset, size);
    // The channel sums in the low 32 bits, long codes counted on top (see LongCodeMark).
    quint64 sum1 = 0;
    quint64 sum2 = 0;
    while (reader.pairFits()) {
        sum1 += reader.readValue<true>();
        sum2 += reader.readValue<false>();

        const quint32 left = quint32(Swap ? sum1 : sum2);
        const quint32 right = quint32(Swap ? sum2 : sum1);
        // Each sample goes out with a store of its own: no instructions to assemble a frame.
        if constexpr (Wide) {
            const quint32 samples[2] = {qToLittleEndian(left), qToLittleEndian(right)};
            std::memcpy(out, &samples[0], 4);
            std::memcpy(out + 4, &samples[1], 4);
            out += 8;
        } else {
            // The low 18 bits of a sum fill the top of a 24-bit sample. Each is stored as 4 bytes,
            // of which the next sample overwrites the last: at most 2725 x 6 bytes come out, and
            // one more, far inside the caller's buffer.
            const quint32 first = qToLittleEndian(left << 6);
            const quint32 second = qToLittleEndian(right << 6);
            std::memcpy(out, &first, 4);
            std::memcpy(out + 3, &second, 4);
            out += 6;
        }
    }
    const bool longCodes = ((sum1 | sum2) >> LongCodeShift) != 0;
    faultyPieces += (longCodes || !reader.clear(reader.bitsLeft())) ? 1 : 0;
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
// (shlx, shrx) and several without. The same code is built both ways and chosen once at run time,
// so the program still runs on processors without BMI2.
#define QVN_BMI2 __attribute__((target("bmi,bmi2")))
QVN_BMI2 uchar* decodeNarrowBmi2(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<false>(b, size, swap, out, faulty);
}
QVN_BMI2 uchar* decodeWideBmi2(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<true>(b, size, swap, out, faulty);
}
bool hasBmi2()
{
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}
#else
bool hasBmi2()
{
    return false;
}
BlockDecoder decodeNarrowBmi2 = nullptr;
BlockDecoder decodeWideBmi2 = nullptr;
#endif

uchar* decodeNarrow(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<false>(b, size, swap, out, faulty);
}
uchar* decodeWide(const uchar* b, int size, bool swap, uchar* out, int& faulty)
{
    return decodeBlock<true>(b, size, swap, out, faulty);
}

} // namespace

DecodedBlock decodeRecordingBlockJudged(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    const bool wide = flags.rateCode() != 0;
    const BlockDecoder decode = hasBmi2() ? (wide ? decodeWideBmi2 : decodeNarrowBmi2)
                                          : (wide ? decodeWide : decodeNarrow);
    DecodedBlock decoded;
    decoded.bytes = int(decode(block, flags.subBlockSize(), swap, out, decoded.faultyPieces) - out);
    return decoded;
}

int decodeRecordingBlock(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    return decodeRecordingBlockJudged(block, flags, swap, out).bytes;
}
