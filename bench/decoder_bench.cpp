// Decoding speed of recording blocks, in MB of compressed input per second: the block decoder
// against a plain decoder that reads the stream one bit at a time, and against copying the same
// bytes. Two inputs: typical data (a recording of a tone in noise, differences of a few hundred to
// a few thousand, so 15 to 19 bits a value) and the worst case, nothing but 6-bit values (the
// most values, and the most output, per block).

#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <time.h>

namespace {

constexpr int Blocks = 2048;   // 8 MiB of input
constexpr int Rounds = 5;
constexpr int SliceBlocks = 64;   // 256 KiB timed at a time

// The stream read bit by bit, every field assembled from single bits.
class SingleBits {
public:
    explicit SingleBits(const uchar* piece) : piece_(piece) {}
    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            const quint32 word = qFromLittleEndian<quint32>(piece_ + 4 * (position_ / 32));
            value = (value << 1) | ((word >> (31 - position_ % 32)) & 1);
            ++position_;
        }
        return value;
    }

private:
    const uchar* piece_;
    int position_ = 0;
};

int decodeBitByBit(const uchar* block, RecordFlags flags, bool swap, uchar* out)
{
    const int size = flags.subBlockSize();
    const bool wide = flags.rateCode() != 0;
    uchar* at = out;
    for (int offset = 0; offset < RecordingBlockSize; offset += size) {
        SingleBits reader(block + offset);
        quint32 sums[2] = {0, 0};
        for (int budget = 8 * size; budget >= 74;) {
            for (quint32& sum : sums) {
                const quint32 s = reader.bits(1);
                const int v = 31 - int(reader.bits(5));
                const quint32 m = reader.bits(v);
                sum += s ? m - (v == 31 ? 0x80000000u : (1u << v)) : m;
                budget -= 6 + v;
            }
            const quint32 left = swap ? sums[0] : sums[1];
            const quint32 right = swap ? sums[1] : sums[0];
            for (const quint32 sample : {left, right}) {
                if (wide) {
                    qToLittleEndian(sample, at);
                    at += 4;
                } else {
                    const quint32 v = sample << 6;
                    at[0] = uchar(v);
                    at[1] = uchar(v >> 8);
                    at[2] = uchar(v >> 16);
                    at += 3;
                }
            }
        }
    }
    return int(at - out);
}

QByteArray typicalRecording(RecordFlags flags)
{
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 600.0);
    std::vector<SamplePair> pairs;
    for (int i = 0; i < Blocks * 1200; ++i) {
        const double tone = 200000.0 * std::sin(i * 0.01);
        pairs.push_back({qint32(tone + noise(random)), qint32(0.7 * tone + noise(random))});
    }
    QByteArray raw = RecordingEncoder(flags).encode(pairs);
    raw.truncate(Blocks * RecordingBlockSize);
    return raw;
}

QByteArray sixBitRecording(RecordFlags flags)
{
    // Differences of 0 and -1 only.
    std::mt19937 random(2);
    std::vector<SamplePair> pairs;
    qint32 a = 0;
    qint32 b = 0;
    for (int i = 0; i < Blocks * 2800; ++i) {
        a -= qint32(random() & 1);
        b -= qint32(random() & 1);
        pairs.push_back({a, b});
    }
    QByteArray raw = RecordingEncoder(flags).encode(pairs);
    raw.truncate(Blocks * RecordingBlockSize);
    return raw;
}

// The machine is shared with builds, so time is the CPU time this thread got, not the wall clock.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The best of many short runs over slices of the input, in MB (10^6 bytes) of input per second:
// on a busy machine the best short run is the one that was least disturbed.
double megabytesPerSecond(const QByteArray& input, const std::function<int(const uchar*, uchar*)>& work,
                          quint64& sink)
{
    static uchar out[MaxDecodedBlockBytes];
    double best = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (int first = 0; first < Blocks; first += SliceBlocks) {
            const double start = cpuSeconds();
            for (int b = first; b < first + SliceBlocks; ++b) {
                sink += quint64(work(reinterpret_cast<const uchar*>(input.constData()) + b * RecordingBlockSize, out));
                sink += out[b % 64];
            }
            best = std::max(best, SliceBlocks * RecordingBlockSize / (cpuSeconds() - start) / 1e6);
        }
    }
    return best;
}

bool sameOutput(const QByteArray& input, RecordFlags flags)
{
    static uchar fast[MaxDecodedBlockBytes];
    static uchar slow[MaxDecodedBlockBytes];
    for (int b = 0; b < Blocks; ++b) {
        const auto* block = reinterpret_cast<const uchar*>(input.constData()) + b * RecordingBlockSize;
        const int n = decodeRecordingBlock(block, flags, false, fast);
        if (decodeBitByBit(block, flags, false, slow) != n || std::memcmp(fast, slow, size_t(n)) != 0)
            return false;
    }
    return true;
}

} // namespace

int main()
{
    quint64 sink = 0;
    std::printf("decoder_bench: %d blocks of 4096 bytes, best 256 KiB slice of %d rounds, thread CPU time, MB/s of compressed input\n\n", Blocks,
                Rounds);
    std::printf("%-34s %10s %12s %10s %12s %12s\n", "input", "decoder", "bit-at-time", "copy", "dec/bitwise",
                "dec/copy");

    struct Input {
        const char* name;
        RecordFlags flags;
        bool typical;
    };
    const Input inputs[] = {
        {"typical, 32-bit, 4096-byte pieces", RecordFlags::recording(3, 4096), true},
        {"typical, 24-bit, 4096-byte pieces", RecordFlags::recording(0, 4096), true},
        {"typical, 32-bit, 256-byte pieces", RecordFlags::recording(1, 256), true},
        {"6-bit values, 32-bit samples", RecordFlags::recording(3, 4096), false},
        {"6-bit values, 24-bit samples", RecordFlags::recording(0, 4096), false},
    };
    bool allSame = true;
    for (const Input& input : inputs) {
        const QByteArray raw = input.typical ? typicalRecording(input.flags) : sixBitRecording(input.flags);
        allSame = sameOutput(raw, input.flags) && allSame;
        const RecordFlags flags = input.flags;
        const double decoder = megabytesPerSecond(
            raw, [flags](const uchar* block, uchar* out) { return decodeRecordingBlock(block, flags, false, out); }, sink);
        const double bitwise = megabytesPerSecond(
            raw, [flags](const uchar* block, uchar* out) { return decodeBitByBit(block, flags, false, out); }, sink);
        const double copy = megabytesPerSecond(
            raw,
            [](const uchar* block, uchar* out) {
                std::memcpy(out, block, RecordingBlockSize);
                return RecordingBlockSize;
            },
            sink);
        std::printf("%-34s %10.0f %12.0f %10.0f %11.1fx %11.2fx\n", input.name, decoder, bitwise, copy,
                    decoder / bitwise, decoder / copy);
    }
    std::printf("\nthe bit-at-a-time decoder's output %s the decoder's\n", allSame ? "equals" : "DIFFERS FROM");
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return allSame ? 0 : 1;
}
