// The recording block decoder on any 4096 bytes with any flags: the first input byte is the flags
// byte, the next one chooses swap, the rest (zero-filled or cut to 4096 bytes) is the block. The
// block sits in a heap buffer of exactly 4096 bytes and the output in one of exactly the largest
// output's size, so AddressSanitizer catches any read or write past either. The output must be
// what a plain bit-at-a-time decoding gives.

#include "recording/RecordingDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The same decoding one bit at a time, each bit read with its bounds checked: what the fast
// decoder must agree with.
int decodeSlowly(const uchar* block, RecordFlags flags, bool swap, std::vector<uchar>& out)
{
    const int size = flags.subBlockSize();
    for (int offset = 0; offset < RecordingBlockSize; offset += size) {
        int position = 0;
        const auto bits = [&](int count) {
            quint32 value = 0;
            for (int i = 0; i < count; ++i, ++position) {
                if (position >= 8 * size)
                    std::abort();
                const uchar* word = block + offset + 4 * (position / 32);
                const int bit = 31 - position % 32;
                value = (value << 1) | ((word[bit / 8] >> (bit % 8)) & 1u);
            }
            return value;
        };
        quint32 sums[2] = {0, 0};
        for (int budget = 8 * size; budget >= 74;) {
            for (quint32& sum : sums) {
                const quint32 s = bits(1);
                const int v = 31 - int(bits(5));
                const quint32 m = bits(v);
                sum += s ? quint32(qint64(m) - (qint64(1) << v)) : m;
                budget -= 6 + v;
            }
            for (const quint32 sample : {swap ? sums[0] : sums[1], swap ? sums[1] : sums[0]}) {
                const int bytes = flags.rateCode() == 0 ? 3 : 4;
                const quint32 value = flags.rateCode() == 0 ? sample << 6 : sample;
                for (int i = 0; i < bytes; ++i)
                    out.push_back(uchar(value >> (8 * i)));
            }
        }
    }
    return int(out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const RecordFlags flags(data[0]);
    const bool swap = data[1] & 1;
    data += 2;
    size -= 2;

    std::unique_ptr<uchar[]> block(new uchar[RecordingBlockSize]);
    std::memset(block.get(), 0, RecordingBlockSize);
    std::memcpy(block.get(), data, size < size_t(RecordingBlockSize) ? size : size_t(RecordingBlockSize));
    std::unique_ptr<uchar[]> out(new uchar[MaxDecodedBlockBytes]);

    const int written = decodeRecordingBlock(block.get(), flags, swap, out.get());
    const int frameBytes = flags.rateCode() == 0 ? 6 : 8;
    if (written < 0 || written > MaxDecodedBlockBytes || written % frameBytes != 0)
        std::abort();

    std::vector<uchar> expected;
    if (decodeSlowly(block.get(), flags, swap, expected) != written
        || std::memcmp(expected.data(), out.get(), size_t(written)) != 0) {
        std::abort();
    }
    // The build for every processor decodes and judges as the one chosen at run time.
    const DecodedBlock judged = decodeRecordingBlockJudged(block.get(), flags, swap, out.get());
    std::unique_ptr<uchar[]> portableOut(new uchar[MaxDecodedBlockBytes]);
    const DecodedBlock portable = decodeRecordingBlockPortable(block.get(), flags, swap, portableOut.get());
    if (judged.bytes != written || portable.bytes != written || portable.faultyPieces != judged.faultyPieces
        || std::memcmp(portableOut.get(), out.get(), size_t(written)) != 0) {
        std::abort();
    }
    return 0;
}
