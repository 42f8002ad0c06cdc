#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"
#include "support/TestSupport.h"

#include "support/TestEncoder.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <vector>

using namespace testcodec;

namespace {

// Decodes into a buffer of exactly MaxDecodedBlockBytes on the heap, so AddressSanitizer sees
// any write past it.
QByteArray decode(const QByteArray& block, quint8 flags, bool swap = false)
{
    EXPECT_EQ(block.size(), RecordingBlockSize);
    std::vector<uchar> out(MaxDecodedBlockBytes);
    // The block on the heap at its exact size too, for reads past it.
    std::vector<uchar> in(block.begin(), block.end());
    const int n = decodeRecordingBlock(in.data(), RecordFlags(flags), swap, out.data());
    EXPECT_GE(n, 0);
    EXPECT_LE(n, MaxDecodedBlockBytes);
    return QByteArray(reinterpret_cast<const char*>(out.data()), n);
}

QByteArray repeated(const QByteArray& frame, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += frame;
    return out;
}

TEST(RecordingDecoder, ZeroPiecesOf256BytesGive27PairsEach)
{
    // All zero bits are 37-bit zeros: 27 pairs leave 2048 - 27 x 74 = 50 bits.
    const QByteArray zeros(4096, '\0');
    EXPECT_EQ(decode(zeros, 0x44), QByteArray(16 * 27 * 8, '\0'));
    EXPECT_EQ(decode(zeros, 0x04), QByteArray(16 * 27 * 6, '\0'));
    EXPECT_EQ(decode(zeros, 0x41).size(), 2 * 221 * 8);
    EXPECT_EQ(decode(zeros, 0x40).size(), 442 * 8);   // 134 bits after 441 pairs: room for a 442nd
}

TEST(RecordingDecoder, WorkedExampleFiveAndMinusOne)
{
    QByteArray block(4096, '\0');
    block[2] = char(0xFD);
    block[3] = char(0x72);
    const QByteArray frame24 = QByteArray::fromHex("C0FFFF400100");
    const QByteArray frame32 = QByteArray::fromHex("FFFFFFFF05000000");

    EXPECT_EQ(decode(block, 0x00), repeated(frame24, 443));
    EXPECT_EQ(decode(block, 0x00).size(), 2658);
    EXPECT_EQ(decode(block, 0x40), repeated(frame32, 443));
    EXPECT_EQ(decode(block, 0x40).size(), 3544);
    // Swapped, channel 1 goes left.
    EXPECT_EQ(decode(block, 0x00, true), repeated(QByteArray::fromHex("400100C0FFFF"), 443));
    EXPECT_EQ(decode(block, 0xC0, true), repeated(QByteArray::fromHex("05000000FFFFFFFF"), 443));
}

TEST(RecordingDecoder, LayoutBitTwoWinsAndEveryPieceStartsFromZero)
{
    // Every 256-byte piece starts with the pair (5, -1): 16 bits, then 27 zero pairs.
    QByteArray block(4096, '\0');
    for (int piece = 0; piece < 16; ++piece) {
        block[256 * piece + 2] = char(0xFD);
        block[256 * piece + 3] = char(0x72);
    }
    const QByteArray expected = repeated(QByteArray::fromHex("FFFFFFFF05000000"), 16 * 28);
    EXPECT_EQ(decode(block, 0x44), expected);
    EXPECT_EQ(decode(block, 0x45), expected);
    // Read as halves, the later pieces' bytes are just more stream: something else comes out.
    EXPECT_NE(decode(block, 0x41), expected);
    EXPECT_NE(decode(block, 0x40), expected);
}

TEST(RecordingDecoder, HalvesRestartAtTheirOwnOffset)
{
    Bits first;
    first.code(0, 20, 0x7FF);   // 2047
    first.code(1, 31, 0);       // -1
    Bits second;
    second.code(0, 31, 0);      // 0
    second.code(0, 29, 3);      // 3
    QByteArray block = first.block(2048) + second.block(2048);

    const QByteArray out = decode(block, 0x41);
    // Each half: its first pair (23 and 14 bits), then 221 pairs of 37-bit zeros.
    ASSERT_EQ(out.size(), 2 * 222 * 8);
    EXPECT_EQ(out.left(8), QByteArray::fromHex("FFFFFFFFFF070000"));
    EXPECT_EQ(out.mid(222 * 8, 8), QByteArray::fromHex("0300000000000000"));
}

TEST(RecordingDecoder, FieldsAcrossWordBoundaries)
{
    Bits bits;
    bits.code(0, 5, 0x2AAAAAA);   // 32 bits: ends exactly with the first word
    bits.code(1, 31, 0);          // -1, from bit 31 of the second word
    bits.code(0, 19, 0xFFF);      // +4095, bits 38 to 55
    bits.code(1, 2, 5);           // 5 - 2^29, its magnitude runs from the second word into the third
    bits.code(1, 25, 42);         // 42 - 64 = -22, its length code straddles the third and fourth
    bits.code(0, 31, 0);          // 0
    ASSERT_EQ(bits.size(), 109);
    const QByteArray out = decode(bits.block(), 0x40);

    const quint32 a1[3] = {0x2AAAAAAu, 0x2AAAAAAu + 0xFFFu, 0x2AAAAAAu + 0xFFFu - 22u};
    const quint32 a2[3] = {0xFFFFFFFFu, 0xFFFFFFFFu + 5u - (1u << 29), 0xFFFFFFFFu + 5u - (1u << 29)};
    std::vector<Pair> pairs;
    for (int i = 0; i < 3; ++i)
        pairs.push_back({qint32(a1[i]), qint32(a2[i])});
    ASSERT_GE(out.size(), 3 * 8);
    EXPECT_EQ(out.left(24), frames(pairs, 1, false));
    // The rest are zero differences: the last pair again.
    EXPECT_EQ(out.mid(out.size() - 8), frames({pairs[2]}, 1, false));
}

TEST(RecordingDecoder, SumsWrapModulo2To32)
{
    Bits bits;
    for (int i = 0; i < 2; ++i) {
        bits.code(0, 0, 0x7FFFFFFF);   // + (2^31 - 1)
        bits.code(1, 0, 0);            // - 2^31
    }
    bits.code(0, 29, 3);   // +3: 0xFFFFFFFE + 3 = 1
    bits.code(0, 31, 0);
    const QByteArray wide = decode(bits.block(), 0x80);
    EXPECT_EQ(wide.left(24), QByteArray::fromHex("00000080FFFFFF7F" "00000000FEFFFFFF" "0000000001000000"));
    // Rate code 0: the low 18 bits at the top of 24 (0xFFFFFFFE x 64 = ...FF80).
    const QByteArray narrow = decode(bits.block(), 0x00);
    EXPECT_EQ(narrow.left(18), QByteArray::fromHex("000000C0FFFF" "00000080FFFF" "000000400000"));
}

TEST(RecordingDecoder, SixBitValuesFillTheLargestOutput)
{
    std::vector<Pair> none;
    size_t next = 0;
    const QByteArray block = encodeBlock(none, next, 4096);   // nothing but 6-bit zeros
    EXPECT_EQ(decode(block, 0xC0), QByteArray(MaxDecodedBlockBytes, '\0'));
    EXPECT_EQ(decode(block, 0x00).size(), 2725 * 6);
}

TEST(RecordingDecoder, RoundTripAgainstIndependentEncoder)
{
    for (int piece : {4096, 2048, 256}) {
        for (int rateCode = 0; rateCode < 4; ++rateCode) {
            for (bool swap : {false, true}) {
                SCOPED_TRACE(testing::Message() << "piece " << piece << " rate code " << rateCode << " swap " << swap);
                const quint8 flags = quint8(rateCode << 6) | (piece == 2048 ? 0x01 : piece == 256 ? 0x04 : 0);
                const std::vector<Pair> pairs = randomPairs(3000, unsigned(piece + rateCode));
                size_t next = 0;
                QByteArray decoded;
                while (next < pairs.size()) {
                    const size_t before = next;
                    const QByteArray block = encodeBlock(pairs, next, piece);
                    const QByteArray out = decode(block, flags, swap);
                    // Each block's frames: its own pairs, then (in the last one) repeats.
                    ASSERT_GE(out.size(), frames({pairs.begin() + before, pairs.begin() + next}, rateCode, swap).size());
                    decoded += out;
                }
                EXPECT_EQ(decoded.left(frames(pairs, rateCode, swap).size()), frames(pairs, rateCode, swap));
            }
        }
    }
}

TEST(RecordingEncoder, MatchesTheIndependentEncoderAndDecodesBack)
{
    for (int piece : {4096, 2048, 256}) {
        for (int rateCode = 0; rateCode < 4; ++rateCode) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << " rate code " << rateCode);
            const RecordFlags flags = RecordFlags::recording(rateCode, piece);
            ASSERT_EQ(flags.subBlockSize(), piece);
            const std::vector<Pair> pairs = randomPairs(2500, unsigned(7 * piece + rateCode));
            std::vector<SamplePair> samples;
            for (const Pair& p : pairs)
                samples.push_back({p.c1, p.c2});

            const QByteArray encoded = RecordingEncoder(flags).encode(samples);
            ASSERT_EQ(encoded.size() % RecordingBlockSize, 0);
            QByteArray reference;
            size_t next = 0;
            do {
                reference += encodeBlock(pairs, next, piece);
            } while (next < pairs.size());
            EXPECT_EQ(encoded, reference);

            QByteArray decoded;
            for (int at = 0; at < encoded.size(); at += RecordingBlockSize)
                decoded += decode(encoded.mid(at, RecordingBlockSize), flags.value());
            EXPECT_EQ(decoded.left(frames(pairs, rateCode, false).size()), frames(pairs, rateCode, false));
        }
    }
}

TEST(RecordingEncoder, EmptyPiecesAreSilenceAndShortRunsRepeatTheirLastPair)
{
    const RecordingEncoder encoder(RecordFlags::recording(1, 2048));
    const SamplePair one{7, -9};
    uchar block[RecordingBlockSize];
    EXPECT_EQ(encoder.encodeBlock(&one, 1, block), 1);
    const QByteArray out = decode(QByteArray(reinterpret_cast<const char*>(block), RecordingBlockSize), 0x41);
    // First half: the pair (9 + 10 bits), then 1358 pairs of 6-bit zeros; the second half got no
    // pair: 1360 pairs of zeros.
    const QByteArray firstFrame = frames({{7, -9}}, 1, false);
    EXPECT_EQ(out, repeated(firstFrame, 1359) + QByteArray(1360 * 8, '\0'));
}

} // namespace
