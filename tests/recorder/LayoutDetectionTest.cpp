#include "recorder/DeviceRecords.h"
#include "recording/LayoutDetection.h"
#include "recording/RecordFlags.h"
#include "recording/RecordingDecoder.h"
#include "sim/SimDisplay.h"
#include "sim/SimRecorder.h"

#include "support/TestEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace testcodec;

namespace {

// The first blocks of the pairs' recording: one more than are examined, or all of it.
QByteArray encodeAll(const std::vector<Pair>& pairs, int piece)
{
    QByteArray raw;
    size_t next = 0;
    do
        raw += encodeBlock(pairs, next, piece);
    while (next < pairs.size() && raw.size() <= LayoutDetection::BlocksExamined * RecordingBlockSize);
    return raw;
}

// A tone of the given amplitude in Gaussian noise, I and Q a quarter turn apart.
std::vector<Pair> toneInNoise(size_t count, double amplitude, double noise, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<Pair> pairs;
    for (size_t i = 0; i < count; ++i) {
        const double phase = 0.01 * double(i);
        pairs.push_back({qint32(std::lround(amplitude * std::sin(phase) + noise * gauss(random))),
                         qint32(std::lround(amplitude * std::cos(phase) + noise * gauss(random)))});
    }
    return pairs;
}

// 60000 pairs fill more blocks than are examined at every layout.
constexpr size_t Pairs = 60000;

TEST(LayoutDetection, FindsEveryLayoutAtEveryRateWhateverTheSignal)
{
    struct Signal {
        const char* name;
        std::function<std::vector<Pair>(double full)> make;
    };
    // From silence to noise at full scale, and a walk with steps of every code length: the
    // judgement must not lean on the signal being quiet or smooth.
    const Signal kinds[] = {
        {"silence", [](double) { return std::vector<Pair>(Pairs, Pair{0, 0}); }},
        {"quiet noise", [](double) { return toneInNoise(Pairs, 0, 30, 1); }},
        {"tone at half scale", [](double full) { return toneInNoise(Pairs, full / 2, full / 1000, 2); }},
        {"noise at full scale", [](double full) { return toneInNoise(Pairs, 0, full / 8, 3); }},
        {"random walk", [](double) { return randomPairs(Pairs, 4); }},
    };
    for (int rateCode = 0; rateCode < 4; ++rateCode) {
        // Rate code 0 keeps 18 bits of each sample, the others 32.
        const double full = rateCode == 0 ? double(1 << 17) : double(1u << 31);
        for (const Signal& signal : kinds) {
            const std::vector<Pair> pairs = signal.make(full);
            for (const int piece : LayoutDetection::SubBlockSizes) {
                SCOPED_TRACE(testing::Message() << "rate code " << rateCode << ", " << signal.name << ", " << piece);
                const LayoutDetection detection = LayoutDetection::examine(encodeAll(pairs, piece));
                EXPECT_EQ(detection.blocks(), LayoutDetection::BlocksExamined);
                EXPECT_EQ(detection.subBlockSize(), piece);
                for (const int other : LayoutDetection::SubBlockSizes)
                    EXPECT_EQ(detection.fits(other), other == piece) << other;
                EXPECT_EQ(detection.evidence(piece).faultyPieces, 0);
            }
        }
    }
}

// What the detector walks is what the decoder decodes: the same pairs in every piece.
TEST(LayoutDetection, WalksThePairsTheDecoderDecodes)
{
    const QByteArray raw = encodeAll(randomPairs(20000, 5), 2048);
    const LayoutDetection detection = LayoutDetection::examine(raw);
    uchar out[MaxDecodedBlockBytes];
    for (const int piece : LayoutDetection::SubBlockSizes) {
        const RecordFlags flags = RecordFlags::recording(1, piece);
        qint64 pairs = 0;
        for (int b = 0; b < detection.blocks(); ++b)
            pairs += decodeRecordingBlock(reinterpret_cast<const uchar*>(raw.constData()) + b * RecordingBlockSize, flags,
                                          false, out)
                / flags.frameBytes();
        EXPECT_EQ(detection.evidence(piece).pairs, pairs) << piece;
        EXPECT_EQ(detection.evidence(piece).pieces, detection.blocks() * (RecordingBlockSize / piece)) << piece;
    }
}

TEST(LayoutDetection, FindsTheSimulatorsRecordingsAndRefusesItsOtherRecords)
{
    for (const SimRecorder::File& file : SimRecorder::demoFiles()) {
        SCOPED_TRACE(file.kindCode.constData());
        const RecordFlags flags(file.record.flags);
        QByteArray hex = file.record.data;
        for (quint32 i = 0; file.blockSource && i < quint32(LayoutDetection::BlocksExamined); ++i)
            hex += file.blockSource(i);
        if (file.liveScreen)
            hex = DeviceRecords::pictureRecord(SimDisplay::defaultScreen(), file.pictureLayout).data;
        if (flags.kind() == RecordFlags::Kind::Text) {
            // A download writes a text record's words with their bytes reversed.
            for (qsizetype at = 0; at + 4 <= hex.size(); at += 4)
                std::reverse(hex.begin() + at, hex.begin() + at + 4);
        }
        const LayoutDetection detection = LayoutDetection::examine(hex);
        ASSERT_GT(detection.blocks(), 0);
        if (flags.kind() == RecordFlags::Kind::Recording)
            EXPECT_EQ(detection.subBlockSize(), flags.subBlockSize());
        else
            EXPECT_EQ(detection.subBlockSize(), std::nullopt);
    }
}

TEST(LayoutDetection, RefusesWhatIsNoRecording)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", DeviceRecords::demoBytes(20 * RecordingBlockSize, 9)},
        {"zeros", QByteArray(20 * RecordingBlockSize, '\0')},
        {"erased memory", QByteArray(20 * RecordingBlockSize, DeviceRecords::Filler)},
        {"a text", QByteArray("QVN recorder demo\r\n").repeated(1000).left(2 * RecordingBlockSize)},
        {"less than a block", encodeAll(randomPairs(5000, 6), 4096).left(RecordingBlockSize - 1)},
        {"nothing", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutDetection detection = LayoutDetection::examine(c.bytes);
        EXPECT_EQ(detection.subBlockSize(), std::nullopt);
        for (const int piece : LayoutDetection::SubBlockSizes)
            EXPECT_FALSE(detection.fits(piece)) << piece;
    }
}

TEST(LayoutDetection, OnlyTheFirstWholeBlocksCountAndOneDamagedBlockIsForgiven)
{
    for (const int piece : LayoutDetection::SubBlockSizes) {
        SCOPED_TRACE(piece);
        const QByteArray recording = encodeAll(toneInNoise(Pairs, 1e6, 1e3, 7), piece);
        const QByteArray garbage = DeviceRecords::demoBytes(RecordingBlockSize, 8);

        // A single block, and one with a short piece after it.
        EXPECT_EQ(LayoutDetection::examine(recording.left(RecordingBlockSize)).subBlockSize(), piece);
        const LayoutDetection withTail = LayoutDetection::examine(recording.left(RecordingBlockSize + 100));
        EXPECT_EQ(withTail.blocks(), 1);
        EXPECT_EQ(withTail.subBlockSize(), piece);

        // Garbage after the examined blocks is not read.
        const QByteArray examined = recording.left(LayoutDetection::BlocksExamined * RecordingBlockSize);
        EXPECT_EQ(LayoutDetection::examine(examined + garbage.repeated(4)).subBlockSize(), piece);

        // One block of garbage among them leaves the layout found; a second block of it in the
        // first four does not leave a single block to stand on.
        QByteArray damaged = examined;
        damaged.replace(5 * RecordingBlockSize, RecordingBlockSize, garbage);
        const LayoutDetection detection = LayoutDetection::examine(damaged);
        EXPECT_EQ(detection.subBlockSize(), piece);
        EXPECT_GT(detection.evidence(piece).faultyPieces, 0);
        EXPECT_EQ(LayoutDetection::examine(garbage + recording.left(RecordingBlockSize)).subBlockSize(), std::nullopt);
    }
}

} // namespace

namespace {

// The pieces at the given indices of the examined blocks erased (0xFF, as memory the recorder
// never wrote): each shows set bits after its last pair.
QByteArray withErasedPieces(QByteArray data, int piece, int count)
{
    // Spread over the blocks rather than bunched at the front.
    const int pieces = int(data.size()) / piece;
    for (int i = 0; i < count; ++i)
        data.replace(qsizetype(i) * pieces / count * piece, piece, QByteArray(piece, '\xFF'));
    return data;
}

} // namespace

TEST(LayoutDetection, AQuarterOfThePiecesFaultyIsTheMostThatIsForgiven)
{
    for (const int piece : LayoutDetection::SubBlockSizes) {
        SCOPED_TRACE(piece);
        const QByteArray examined = encodeAll(toneInNoise(Pairs, 1e6, 1e3, 9), piece)
                                        .left(LayoutDetection::BlocksExamined * RecordingBlockSize);
        const int pieces = LayoutDetection::BlocksExamined * RecordingBlockSize / piece;
        const int quarter = pieces / 4;
        const LayoutDetection atTheLimit = LayoutDetection::examine(withErasedPieces(examined, piece, quarter));
        EXPECT_EQ(atTheLimit.evidence(piece).pieces, pieces);
        EXPECT_EQ(atTheLimit.evidence(piece).faultyPieces, quarter);
        EXPECT_TRUE(atTheLimit.fits(piece));
        EXPECT_EQ(atTheLimit.subBlockSize(), piece);

        const LayoutDetection pastIt = LayoutDetection::examine(withErasedPieces(examined, piece, quarter + 1));
        EXPECT_EQ(pastIt.evidence(piece).faultyPieces, quarter + 1);
        EXPECT_FALSE(pastIt.fits(piece));
        EXPECT_EQ(pastIt.subBlockSize(), std::nullopt);
    }
}

// The decoder judges every block by the evidence the layout detection weighs: the faulty pieces
// it counts in a block are the ones the detection counts in that block alone, for recordings
// with the right and the wrong layout, damaged ones, erased memory and other data.
TEST(LayoutDetection, TheDecoderJudgesEveryBlockAsTheDetectionDoes)
{
    const QByteArray recording = encodeAll(toneInNoise(Pairs, 1e6, 1e3, 5), 256).left(4 * RecordingBlockSize);
    QByteArray flipped = recording;
    flipped[1000] = char(flipped[1000] ^ 0x10);
    QByteArray tidyTail = recording.left(RecordingBlockSize);
    tidyTail[RecordingBlockSize - 1] = char(tidyTail[RecordingBlockSize - 1] | 1);   // the last piece's unread end
    // A bit set at each of the last 80 bits of every piece of a block: in the unread end (of up to
    // 73 bits, so also the part before the piece's last 64 bits) or in its last values.
    QByteArray tailBits;
    for (int piece = 0; piece < RecordingBlockSize / 256; ++piece) {
        for (int k = 1; k <= 80; ++k) {
            QByteArray block = recording.left(RecordingBlockSize);
            // The stream is little-endian 32-bit words read from bit 31 down.
            const int bit = 8 * (256 * piece + 256) - k;
            const int word = bit / 32;
            const int inWord = 31 - bit % 32;
            block[4 * word + inWord / 8] = char(block[4 * word + inWord / 8] ^ (1 << (inWord % 8)));
            tailBits += block;
        }
    }
    const QByteArray inputs[] = {
        recording,
        flipped,
        tidyTail,
        tailBits,
        QByteArray(2 * RecordingBlockSize, '\xFF'),
        QByteArray(RecordingBlockSize, '\0'),
        DeviceRecords::demoBytes(4 * RecordingBlockSize, 3),
        QByteArray("QVN recorder demo\r\n").repeated(500).left(2 * RecordingBlockSize),
    };
    uchar out[MaxDecodedBlockBytes];
    int cleanBlocks = 0;
    int faultyBlocks = 0;
    for (size_t i = 0; i < std::size(inputs); ++i) {
        for (const int piece : LayoutDetection::SubBlockSizes) {
            for (int rateCode : {0, 3}) {
                const RecordFlags flags = RecordFlags::recording(rateCode, piece);
                for (qsizetype at = 0; at + RecordingBlockSize <= inputs[i].size(); at += RecordingBlockSize) {
                    SCOPED_TRACE(testing::Message() << "input " << i << ", layout " << piece << ", rate code "
                                                    << rateCode << ", block at " << at);
                    const QByteArray block = inputs[i].mid(at, RecordingBlockSize);
                    const int expected = LayoutDetection::examine(block).evidence(piece).faultyPieces;
                    const DecodedBlock decoded =
                        decodeRecordingBlockJudged(reinterpret_cast<const uchar*>(block.constData()), flags, false, out);
                    EXPECT_EQ(decoded.faultyPieces, expected);
                    EXPECT_EQ(decoded.recorded(), expected == 0);
                    const auto* in = reinterpret_cast<const uchar*>(block.constData());
                    const QByteArray frames(reinterpret_cast<const char*>(out), decoded.bytes);
                    EXPECT_EQ(decoded.bytes, decodeRecordingBlock(in, flags, false, out));
                    // The build for every processor decodes and judges alike.
                    const DecodedBlock portable = decodeRecordingBlockPortable(in, flags, false, out);
                    EXPECT_EQ(portable.faultyPieces, decoded.faultyPieces);
                    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), portable.bytes), frames);
                    (expected == 0 ? cleanBlocks : faultyBlocks)++;
                }
            }
        }
    }
    // Both judgements were met often.
    EXPECT_GT(cleanBlocks, 8);
    EXPECT_GT(faultyBlocks, 8);
}
