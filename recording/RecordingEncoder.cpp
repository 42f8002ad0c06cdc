/*
 * Packs two-channel samples into fixed-size compressed blocks. encode() adds blocks until all
 * pairs are used, encodeBlock() fills one block piece by piece, and putValue() picks the code
 * length of a value and hands its bits to a BitWriter. A piece gets a fresh writer and fresh
 * previous values, so it decodes without the pieces before it.
 */
#include "recording/RecordingEncoder.h"

#include "recording/RecordingDecoder.h"

#include <QtEndian>

#include <cstring>

namespace {

// Two values at their longest, 2 * (6 + 31) bits, so a pair once started fits.
constexpr int PairBudget = 74;

// Fills 32-bit little-endian words from bit 31 down.
class BitWriter {
public:
    explicit BitWriter(uchar* out) : out_(out) {}

    void put(quint32 bits, int width)
    {
        // Fewer than 32 bits wait here between calls, so a width of up to 32 pushes out no
        // unwritten ones.
        pending_ = (pending_ << width) | (bits & ((quint64(1) << width) - 1));
        count_ += width;
        if (count_ >= 32) {
            count_ -= 32;
            qToLittleEndian(quint32(pending_ >> count_), out_);
            out_ += 4;
        }
    }

    // Writes the started word, zero-padded; the caller has cleared the rest.
    void flush()
    {
        if (count_ > 0)
            qToLittleEndian(quint32(pending_ << (32 - count_)), out_);
    }

private:
    uchar* out_;
    quint64 pending_ = 0;
    int count_ = 0;
};

// Codes a difference in its shortest form and returns the bits it took (6 to 37).
int putValue(BitWriter& writer, qint32 value)
{
    // v magnitude bits plus the sign hold every value from -2^v to 2^v - 1.
    const quint32 plain = value < 0 ? ~quint32(value) : quint32(value);
    int v = 0;
    while (v < 31 && (plain >> v) != 0)
        ++v;
    // 5 gives v = 3: prefix 28, then bits 101. -3 has plain 2, so v = 2: prefix 32 + 29 = 61, then
    // bits 01.
    writer.put((value < 0 ? 32u : 0u) | quint32(31 - v), 6);
    if (v > 0)
        writer.put(quint32(value), v);
    return 6 + v;
}

} // namespace

int RecordingEncoder::encodeBlock(const SamplePair* pairs, int count, uchar* block) const
{
    std::memset(block, 0, RecordingBlockSize);
    const int size = flags_.subBlockSize();
    int taken = 0;
    for (int offset = 0; offset < RecordingBlockSize; offset += size) {
        BitWriter writer(block + offset);
        quint32 last1 = 0;
        quint32 last2 = 0;
        for (int budget = 8 * size; budget >= PairBudget;) {
            qint32 difference1 = 0;
            qint32 difference2 = 0;
            if (taken < count) {
                const SamplePair& pair = pairs[taken++];
                // Unsigned subtraction wraps: from -2147483648 to 2147483647 the difference is -1,
                // which still adds back to the right sample.
                difference1 = qint32(quint32(pair.channel1) - last1);
                difference2 = qint32(quint32(pair.channel2) - last2);
                last1 = quint32(pair.channel1);
                last2 = quint32(pair.channel2);
            }
            budget -= putValue(writer, difference1);
            budget -= putValue(writer, difference2);
        }
        writer.flush();
    }
    return taken;
}

QByteArray RecordingEncoder::encode(const std::vector<SamplePair>& pairs) const
{
    QByteArray out;
    const int total = int(pairs.size());
    int done = 0;
    // Runs once even without pairs, so an empty recording still gives one block.
    do {
        const qsizetype at = out.size();
        out.resize(at + RecordingBlockSize);
        done += encodeBlock(pairs.data() + done, total - done, reinterpret_cast<uchar*>(out.data()) + at);
    } while (done < total);
    return out;
}
