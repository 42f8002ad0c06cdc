/*
 * Checks how 16-, 24- and 32-bit samples are reduced to 16 bits in two passes: add() looks through
 * the samples to settle a shift, then apply() uses it. One test pins the shift at the edges of its
 * ranges and another pins the rounding byte by byte. The last runs both passes, writes the result
 * through PcmWavWriter and compares it with what libsndfile reads.
 */
#include "recording/PcmWavWriter.h"
#include "recording/Wav16Scale.h"

#include "support/SndfileReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

QByteArray stored(const std::vector<qint32>& samples, int bytesPerSample)
{
    QByteArray out;
    for (const qint32 s : samples) {
        // Packs the low byte first, so -3 in three bytes becomes FD FF FF. Higher bytes beyond the
        // width are dropped, which means a value must fit bytesPerSample.
        for (int b = 0; b < bytesPerSample; ++b)
            out.append(char(quint32(s) >> (8 * b)));
    }
    return out;
}

int shiftOf(const std::vector<qint32>& samples, int bytesPerSample)
{
    const QByteArray bytes = stored(samples, bytesPerSample);
    Wav16Scale scale(bytesPerSample);
    scale.add(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    return scale.shift();
}

TEST(Wav16Scale, FewestBitsThatBringTheLoudestSampleInto16Bits)
{
    struct Case {
        int bytesPerSample;
        std::vector<qint32> samples;
        int shift;
    };
    // The range is lopsided: -32768 fits and 32768 does not. Likewise 0x3FFFFF >> 7 is 32767,
    // while -0x400001 >> 7 is -32769 and needs an eighth bit. No samples at all give a shift of 0.
    const Case cases[] = {
        {4, {}, 0},
        {4, {32767, -32768, 5}, 0},          // both ends just fit
        {4, {32768}, 1},                     // one more must shift
        {4, {-32769}, 1},
        {4, {65535, -65536}, 1},             // the ends of one shift
        {4, {65536}, 2},
        {4, {0x7FFFFFFF}, 16},
        {4, {qint32(0x80000000)}, 16},
        {3, {32767, -32768}, 0},
        {3, {0x7FFFFF}, 8},
        {3, {-0x800000, 3}, 8},
        {3, {-0x400001}, 8},
        {3, {0x3FFFFF}, 7},
        {2, {32767, -32768}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerSample << " bytes, " << testing::PrintToString(c.samples));
        EXPECT_EQ(shiftOf(c.samples, c.bytesPerSample), c.shift);
    }
}

TEST(Wav16Scale, ShiftsRoundDown)
{
    const QByteArray bytes = stored({-3, 3, -65536, 65535}, 3);
    uchar out[8];
    // Rounding down turns -3 into -2 (FE FF), where rounding towards zero would give -1. The other
    // three become 1, -32768 and 32767.
    Wav16Scale::apply(reinterpret_cast<const uchar*>(bytes.constData()), 4, 3, 1, out);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 8), QByteArray::fromHex("feff" "0100" "0080" "ff7f"));
}

// A recording turned into a 16-bit file in two passes, read back by libsndfile: a peak that just
// fits keeps every sample as it is; one bit more halves them all.
TEST(Wav16Scale, SixteenBitFileReadBackWithSndfile)
{
    struct Case {
        int bytesPerSample;
        qint32 peak;
        int shift;
    };
    const Case cases[] = {{3, 32767, 0}, {3, 32768, 1}, {4, -32768, 0}, {4, -32769, 1}, {3, 0x7FFFFF, 8}, {4, 1 << 30, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerSample << " bytes, peak " << c.peak);
        std::vector<qint32> samples;
        // The sine reaches at most 90 percent of the peak, which leaves sample 777 as the loudest.
        for (int i = 0; i < 2000; ++i)
            samples.push_back(qint32(std::lround(0.9 * c.peak * std::sin(0.05 * i))));
        samples[777] = c.peak;
        const QByteArray native = stored(samples, c.bytesPerSample);
        const auto* bytes = reinterpret_cast<const uchar*>(native.constData());

        Wav16Scale scale(c.bytesPerSample);
        // 600 bytes hold 200 three-byte or 150 four-byte samples, so no piece splits one. The peak
        // comes several pieces in, so the scale has to carry its finding across calls.
        for (qsizetype at = 0; at < native.size(); at += 600)
            scale.add(bytes + at, qMin<qsizetype>(600, native.size() - at));
        ASSERT_EQ(scale.shift(), c.shift);

        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("out16.wav"));
        {
            // The inner scope closes the file before libsndfile opens it by name.
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            PcmWavWriter writer(file, 40960, 16);
            ASSERT_TRUE(writer.begin());
            QByteArray out(2 * qsizetype(samples.size()), '\0');
            Wav16Scale::apply(bytes, qint64(samples.size()), c.bytesPerSample, scale.shift(),
                              reinterpret_cast<uchar*>(out.data()));
            ASSERT_TRUE(writer.append(out.constData(), out.size()));
            ASSERT_TRUE(writer.finish());
        }
        const sndfile::ReadBack back = sndfile::read(name);
        ASSERT_EQ(back.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(back.samples.size(), samples.size());
        // libsndfile returns 16-bit samples in the upper half of an int, hence the shift by 16.
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(back.samples[i], int(quint32(samples[i] >> c.shift) << 16)) << i;
        // Nothing clipped, and no bit given away: the peak lands in the top half of 16 bits.
        const qint32 peak16 = back.samples[777] >> 16;
        EXPECT_EQ(peak16, c.peak >> c.shift);
        // After a shift, a peak below 16384 would have fitted with one bit less. The case 1 << 30
        // lands exactly on 16384.
        EXPECT_GE(std::abs(peak16), c.shift > 0 ? 16384 : 0);
    }
}

} // namespace
