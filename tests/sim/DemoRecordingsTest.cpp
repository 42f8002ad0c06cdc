#include "recording/RecordFlags.h"
#include "recording/RecordingDecoder.h"
#include "sim/DemoBand.h"
#include "sim/SimRecorder.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The demo recordings last some seconds, and like the device's every block is full: the last
// frames carry the signal on, no run of one repeated value pads the end.
TEST(DemoRecordings, LastSecondsWithoutAConstantTail)
{
    int recordings = 0;
    for (const SimRecorder::File& file : SimRecorder::demoFiles()) {
        const RecordFlags flags(file.record.flags);
        if (flags.kind() != RecordFlags::Kind::Recording)
            continue;
        ++recordings;
        SCOPED_TRACE(file.kindCode.constData());
        ASSERT_TRUE(file.blockSource);
        const quint32 blocks = file.record.announcedLength / 16;
        std::vector<uchar> frames;
        std::vector<uchar> decoded(MaxDecodedBlockBytes);
        int fewestPairs = MaxDecodedBlockBytes;
        for (quint32 b = 0; b < blocks; ++b) {
            const QByteArray block = file.blockSource(b);
            ASSERT_EQ(block.size(), RecordingBlockSize);
            const int bytes = decodeRecordingBlock(reinterpret_cast<const uchar*>(block.constData()), flags, false, decoded.data());
            fewestPairs = std::min(fewestPairs, bytes / flags.frameBytes());
            frames.insert(frames.end(), decoded.begin(), decoded.begin() + bytes);
        }
        const qint64 count = qint64(frames.size()) / flags.frameBytes();
        EXPECT_GE(double(count) / double(flags.sampleRate()), 2.5);
        // Not a block holds a share of the pairs a full one holds.
        EXPECT_GT(fewestPairs, 300);
        // The longest run of one repeated frame in the last second.
        int longest = 0;
        int run = 0;
        const size_t frameBytes = size_t(flags.frameBytes());
        for (qint64 n = count - flags.sampleRate(); n < count; ++n) {
            const bool same = std::equal(frames.begin() + qint64(n * frameBytes), frames.begin() + qint64((n + 1) * frameBytes),
                                         frames.begin() + qint64((n - 1) * frameBytes));
            run = same ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, 4);
    }
    EXPECT_EQ(recordings, 4);
}

} // namespace
