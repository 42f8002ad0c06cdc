#pragma once

// A deliberately plain encoder and expected-output builder for the recorder tests, written
// apart from recorder/ so that a round trip does not check the codec against itself: bits go
// into a vector one at a time and are packed into words at the end.

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <random>
#include <vector>

namespace testcodec {

struct Pair {
    qint32 c1;
    qint32 c2;
};

// Bits in stream order; packed into little-endian words, bit 31 first.
class Bits {
public:
    void push(quint64 value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bits_.push_back((value >> i) & 1);
    }
    // One coded value from its fields.
    void code(int s, int f, quint32 m)
    {
        push(quint64(s), 1);
        push(quint64(f), 5);
        push(m, 31 - f);
    }
    int size() const { return int(bits_.size()); }

    // The bits into `size` bytes at `out`, zero-filled after them.
    void packInto(uchar* out, int size) const
    {
        for (int i = 0; i < size; ++i)
            out[i] = 0;
        for (int i = 0; i < int(bits_.size()) && i < 8 * size; ++i) {
            if (!bits_[i])
                continue;
            const int word = i / 32;
            const int bitInWord = 31 - i % 32;
            out[4 * word + bitInWord / 8] |= uchar(1u << (bitInWord % 8));
        }
    }
    QByteArray block(int size = 4096) const
    {
        QByteArray bytes(size, '\0');
        packInto(reinterpret_cast<uchar*>(bytes.data()), size);
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

// The shortest code of a difference: the smallest v with -2^v <= d < 2^v.
inline int codeDifference(Bits& bits, qint32 d)
{
    int v = 0;
    while (v < 31 && !(qint64(d) >= -(qint64(1) << v) && qint64(d) < (qint64(1) << v)))
        ++v;
    bits.code(d < 0 ? 1 : 0, 31 - v, quint32(d) & quint32((quint64(1) << v) - 1));
    return 6 + v;
}

// Codes pairs from `next` on into a 4096-byte block of pieces of `piece` bytes, taking pairs
// while 74 bits are left in a piece; runs out of pairs by coding zero differences.
inline QByteArray encodeBlock(const std::vector<Pair>& pairs, size_t& next, int piece)
{
    QByteArray block(4096, '\0');
    for (int offset = 0; offset < 4096; offset += piece) {
        Bits bits;
        qint64 last1 = 0;
        qint64 last2 = 0;
        while (8 * piece - bits.size() >= 74) {
            qint32 d1 = 0;
            qint32 d2 = 0;
            if (next < pairs.size()) {
                d1 = qint32(quint32(pairs[next].c1) - quint32(last1));
                d2 = qint32(quint32(pairs[next].c2) - quint32(last2));
                last1 = pairs[next].c1;
                last2 = pairs[next].c2;
                ++next;
            }
            codeDifference(bits, d1);
            codeDifference(bits, d2);
        }
        bits.packInto(reinterpret_cast<uchar*>(block.data()) + offset, piece);
    }
    return block;
}

// The WAV frame of a pair: channel 2 left unless swapped; rate code 0 keeps the low 18 bits at
// the top of 24, the others all 32 bits.
inline void appendFrame(QByteArray& out, const Pair& p, int rateCode, bool swap)
{
    const quint32 samples[2] = {quint32(swap ? p.c1 : p.c2), quint32(swap ? p.c2 : p.c1)};
    for (quint32 s : samples) {
        if (rateCode == 0) {
            const quint32 v = (s * 64u) & 0xFFFFFFu;
            out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF));
        } else {
            for (int i = 0; i < 4; ++i)
                out.append(char((s >> (8 * i)) & 0xFF));
        }
    }
}

inline QByteArray frames(const std::vector<Pair>& pairs, int rateCode, bool swap)
{
    QByteArray out;
    for (const Pair& p : pairs)
        appendFrame(out, p, rateCode, swap);
    return out;
}

// A walk with steps of every length code, so that every field width turns up.
inline std::vector<Pair> randomPairs(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Pair> pairs;
    quint32 a = 0;
    quint32 b = 0;
    for (size_t i = 0; i < count; ++i) {
        const int width1 = int(random() % 33);
        const int width2 = int(random() % 33);
        a += width1 == 0 ? 0u : quint32(random()) >> (32 - width1);
        b -= width2 == 0 ? 0u : quint32(random()) >> (32 - width2);
        pairs.push_back({qint32(a), qint32(b)});
    }
    return pairs;
}

// The 44-byte header as its table gives it, written out field by field.
inline QByteArray wavHeader(int rateCode, quint32 riffSize, quint32 dataSize)
{
    const auto le = [](QByteArray& out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    const quint32 rate = 40960u << rateCode;
    const quint32 align = rateCode == 0 ? 6 : 8;
    QByteArray h("RIFF");
    le(h, riffSize, 4);
    h.append("WAVEfmt ");
    le(h, 16, 4);
    le(h, 1, 2);
    le(h, 2, 2);
    le(h, rate, 4);
    le(h, rate * align, 4);
    le(h, align, 2);
    le(h, rateCode == 0 ? 24 : 32, 2);
    h.append("data");
    le(h, dataSize, 4);
    return h;
}

} // namespace testcodec
