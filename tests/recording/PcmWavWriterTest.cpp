/*
 * Checks the WAV writer at two levels: byte for byte against headers built by hand, and through
 * libsndfile as an independent reader. Random samples are made once in both forms, the bytes to
 * write and the integers libsndfile should return. Each writer goes through begin, append and
 * finish, where finish settles the sizes and chooses between RIFF and RF64 by the limit it is
 * given.
 */
#include "recording/AuxiChunk.h"
#include "recording/PcmWavWriter.h"

#include "support/SndfileReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Random samples of the width, every bit used, as stored and as libsndfile returns them.
struct Samples {
    QByteArray stored;
    std::vector<int> atFullScale;
};

Samples randomSamples(int bytesPerSample, int count, unsigned seed)
{
    std::mt19937 random(seed);
    Samples s;
    for (int i = 0; i < count; ++i) {
        // The shift binds before the &, so the mask keeps the top bytes and clears the rest. With
        // 3 bytes, 0x12345678 becomes 0x12345600 and is stored as 56 34 12, little end first; the
        // kept integer has the sample at the top of 32 bits.
        const quint32 top = quint32(random()) & ~0u << (32 - 8 * bytesPerSample);
        s.atFullScale.push_back(int(top));
        for (int b = 4 - bytesPerSample; b < 4; ++b)
            s.stored.append(char(top >> (8 * b)));
    }
    return s;
}

QByteArray le(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
    return out;
}

// The canonical header, field by field as the RIFF format lays it out.
QByteArray plainHeader(quint32 rate, int bits, quint32 dataSize)
{
    // Bytes in one stereo frame: 4 at 16 bits, 6 at 24, 8 at 32.
    const quint32 align = 2 * quint32(bits) / 8;
    // The RIFF size leaves out its own 8 bytes. The 36 are "WAVE" (4), the whole "fmt " chunk (24)
    // and the head of "data" (8).
    return "RIFF" + le(dataSize + 36, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(rate, 4)
        + le(rate * align, 4) + le(align, 2) + le(quint64(bits), 2) + "data" + le(dataSize, 4);
}

TEST(PcmWavWriter, SixteenBitHeaderIsTheCanonicalOne)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    PcmWavWriter writer(buffer, 81920, 16);
    ASSERT_EQ(writer.headerSize(), 44);
    ASSERT_TRUE(writer.begin());
    // Before finish the header states no data at all; finish must go back and write the sizes,
    // here 2000 bytes for 1000 samples of 2 bytes.
    EXPECT_EQ(bytes, plainHeader(81920, 16, 0));
    const QByteArray samples = randomSamples(2, 1000, 1).stored;
    ASSERT_TRUE(writer.append(samples.constData(), samples.size()));
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(bytes, plainHeader(81920, 16, 2000) + samples);
}

TEST(PcmWavWriter, AuxiChunkLayout)
{
    uchar chunk[AuxiChunk::Size];
    AuxiChunk::forRecording(14074000, 81920).write(chunk);
    const QByteArray bytes(reinterpret_cast<const char*>(chunk), AuxiChunk::Size);
    // Two SYSTEMTIME records of zeros, then centre, A/D rate, IF, bandwidth, I/Q offset, and
    // zeros to the end.
    EXPECT_EQ(bytes, "auxi" + le(164, 4) + QByteArray(32, '\0') + le(14074000, 4) + le(81920, 4)
                  + QByteArray(164 - 40, '\0'));
}

// Every width, with and without the auxi chunk, as RIFF and past the limit as RF64: libsndfile
// reads the format, the samples and the chunk, and the chunks stand where SDR programs look.
TEST(PcmWavWriter, ReadBackWithSndfile)
{
    struct Case {
        int bits;
        bool auxi;
        quint64 limit;
    };
    const Case cases[] = {
        {16, false, WavMaxChunkSize}, {24, false, WavMaxChunkSize}, {32, false, WavMaxChunkSize},
        {16, true, WavMaxChunkSize},  {24, true, WavMaxChunkSize},  {32, true, WavMaxChunkSize},
        {16, true, 5000},             {24, false, 5000},            {32, true, 5000},
    };
    const quint32 rate = 163840;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, auxi " << c.auxi << ", limit " << c.limit);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("out.wav"));
        const Samples samples = randomSamples(c.bits / 8, 2 * 3000, unsigned(c.bits));
        {
            // The file is closed at the end of this block, so that what it still buffers is on the
            // disk before libsndfile opens it by name.
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            PcmWavWriter writer(file, rate, c.bits,
                                c.auxi ? std::optional<AuxiChunk>(AuxiChunk::forRecording(10136000, rate)) : std::nullopt);
            // The pieces below are 6 x bits bytes long, which is 24 whole frames at each width: 96
            // bytes at 16 bits, 192 at 32.
            ASSERT_TRUE(writer.begin());
            // In pieces, as a download hands them over.
            for (qsizetype at = 0; at < samples.stored.size(); at += 6 * c.bits)
                ASSERT_TRUE(writer.append(samples.stored.constData() + at, qMin<qsizetype>(6 * c.bits, samples.stored.size() - at)));
            ASSERT_TRUE(writer.finish(c.limit));
            EXPECT_EQ(writer.dataSize(), quint64(samples.stored.size()));
        }
        // The size a RIFF header would have to state, against the limit. With 16 bits and auxi it
        // is 12000 + 36 + 172 = 12208, past 5000, so the file must be RF64.
        const bool rf64 = quint64(samples.stored.size()) + 36 + (c.auxi ? AuxiChunk::Size : 0) > c.limit;

        const sndfile::ReadBack back = sndfile::read(name);
        ASSERT_TRUE(back.opened);
        const int subtype = c.bits == 16 ? SF_FORMAT_PCM_16 : c.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
        EXPECT_EQ(back.info.format, (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | subtype);
        EXPECT_EQ(back.info.channels, 2);
        EXPECT_EQ(back.info.samplerate, int(rate));
        EXPECT_EQ(back.info.frames, 3000);
        EXPECT_EQ(back.samples, samples.atFullScale);
        if (c.auxi) {
            ASSERT_EQ(back.auxi.size(), AuxiChunk::BodySize);
            const auto* body = reinterpret_cast<const uchar*>(back.auxi.constData());
            EXPECT_EQ(qFromLittleEndian<quint32>(body + 32), 10136000u);
            EXPECT_EQ(qFromLittleEndian<quint32>(body + 36), rate);
        } else {
            EXPECT_TRUE(back.auxi.isEmpty());
        }

        // "fmt " first (after ds64 in RF64), then auxi, then data.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(300);
        // The RIFF head takes 12 bytes; in RF64 the ds64 chunk adds 8 + 28, which makes 48. The
        // "fmt " chunk then takes 24 more.
        const int fmt = rf64 ? 48 : 12;
        EXPECT_EQ(head.mid(fmt, 4), "fmt ");
        if (c.auxi) {
            EXPECT_EQ(head.mid(fmt + 24, 4), "auxi");
        }
        EXPECT_EQ(head.mid(fmt + 24 + (c.auxi ? AuxiChunk::Size : 0), 4), "data");
        // The samples run to the very end of the file: nothing follows the data chunk.
        EXPECT_EQ(file.size(), fmt + 24 + (c.auxi ? AuxiChunk::Size : 0) + 8 + samples.stored.size());
    }
}

} // namespace
