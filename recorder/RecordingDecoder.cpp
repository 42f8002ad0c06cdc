#include "recorder/RecordingDecoder.h"

#include <QtEndian>

#include <cstring>

namespace {

// A pair is only started while at least this many bits of its piece are left: two values of the
// longest kind (37 bits) then always fit.
constexpr int PairBudget = 74;

// The piece is a run of little-endian 32-bit words read from bit 31 down. The next unread bit is
// kept at bit 63 of bits_; count_ says how many bits there are valid.
class BitReader {
public:
    BitReader(const uchar* begin, const uchar* end) : next_(begin), end_(end) {}

    // One coded value (sign, 5-bit length code f, 31 - f magnitude bits) as a 32-bit two's
    // complement number; length receives the bits it took.
    Q_ALWAYS_INLINE quint32 readValue(int& length)
    {
        refill();
        const unsigned header = unsigned(bits_ >> 58);
        const int v = 31 - int(header & 31);
        bits_ <<= 6;
        count_ -= 6;
        if (count_ < v)
            refill();
        // Two shifts, so that v = 0 never shifts by 64.
        const quint32 magnitude = quint32((bits_ >> 1) >> (63 - v));
        bits_ <<= v;
        count_ -= v;
        length = 6 + v;
        return magnitude | ((0u - (header >> 5)) << v);
    }

private:
    // Adds the next word when it fits. After a refill at least 33 bits are valid, enough for a
    // value's header and then, if needed after one more refill, its magnitude. The pair budget
    // keeps every value inside the piece, so a missing word is never needed; the bounds check is
    // what keeps a refill from reading past the block's end ahead of time.
    Q_ALWAYS_INLINE void refill()
    {
        if (next_ == end_)
            return;
        // Whether a word is added depends on the data, so it is chosen without a branch.
        const bool room = count_ <= 32;
        const quint64 word = qFromLittleEndian<quint32>(next_);
        bits_ |= room ? word << ((32 - count_) & 63) : 0;
        next_ += room ? 4 : 0;
        count_ += room ? 32 : 0;
    }

    const uchar* next_;
    const uchar* const end_;
    quint64 bits_ = 0;
    int count_ = 0;
};

template <bool Wide>
Q_ALWAYS_INLINE uchar* decodePiece(const uchar* piece, int size, bool swap, uchar* out)
{
    BitReader reader(piece, piece + size);
    quint32 sum1 = 0;
    quint32 sum2 = 0;
    for (int budget = 8 * size; budget >= PairBudget;) {
        int length1;
        int length2;
        sum1 += reader.readValue(length1);
        sum2 += reader.readValue(length2);
        budget -= length1 + length2;

        const quint32 left = swap ? sum1 : sum2;
        const quint32 right = swap ? sum2 : sum1;
        if constexpr (Wide) {
            const quint64 frame = qToLittleEndian(quint64(left) | (quint64(right) << 32));
            std::memcpy(out, &frame, 8);
            out += 8;
        } else {
            // The low 18 bits of a sum fill the top of a 24-bit sample.
            const quint64 frame = qToLittleEndian(quint64((left << 6) & 0xFFFFFF)
                                                  | (quint64((right << 6) & 0xFFFFFF) << 24));
            // Stored as 8 bytes, of which the next frame overwrites the last 2: at most 2725 x 6
            // bytes come out, far inside the caller's buffer.
            std::memcpy(out, &frame, 8);
            out += 6;
        }
    }
    return out;
}

template <bool Wide>
Q_ALWAYS_INLINE uchar* decodeBlock(const uchar* block, int size, bool swap, uchar* out)
{
    for (int offset = 0; offset < RecordingBlockSize; offset += size)
        out = decodePiece<Wide>(block + offset, size, swap, out);
    return out;
}

using BlockDecoder = uchar* (*)(const uchar*, int, bool, uchar*);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Every value costs a few shifts by variable amounts, which take one instruction each with BMI2
// (shlx, shrx) and several without. The same code is built both ways and chosen once at run time,
// so the program still runs on processors without BMI2.
#define QVN_BMI2 __attribute__((target("bmi2")))
QVN_BMI2 uchar* decodeNarrowBmi2(const uchar* b, int size, bool swap, uchar* out)
{
    return decodeBlock<false>(b, size, swap, out);
}
QVN_BMI2 uchar* decodeWideBmi2(const uchar* b, int size, bool swap, uchar* out)
{
    return decodeBlock<true>(b, size, swap, out);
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

uchar* decodeNarrow(const uchar* b, int size, bool swap, uchar* out)
{
    return decodeBlock<false>(b, size, swap, out);
}
uchar* decodeWide(const uchar* b, int size, bool swap, uchar* out)
{
    return decodeBlock<true>(b, size, swap, out);
}

} // namespace

int DecodeRecordingBlock(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    const bool wide = flags.rateCode() != 0;
    const BlockDecoder decode = hasBmi2() ? (wide ? decodeWideBmi2 : decodeNarrowBmi2)
                                          : (wide ? decodeWide : decodeNarrow);
    return int(decode(block, flags.subBlockSize(), swap, out) - out);
}
