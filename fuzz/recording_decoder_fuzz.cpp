// The recording block decoder on any 4096 bytes with any flags: the first input byte is the flags
// byte, the next one chooses swap, the rest (zero-filled or cut to 4096 bytes) is the block. The
// block sits in a heap buffer of exactly 4096 bytes and the output in one of exactly the largest
// output's size, so AddressSanitizer catches any read or write past either.

#include "recorder/RecordingDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

    const int written = DecodeRecordingBlock(block.get(), flags, swap, out.get());
    const int frameBytes = flags.rateCode() == 0 ? 6 : 8;
    if (written < 0 || written > MaxDecodedBlockBytes || written % frameBytes != 0)
        std::abort();
    return 0;
}
