/*
 * Checks the WAV files that recordings end up in, from header bytes through the finishing of a
 * stream in memory to whole conversions on disk read back by libsndfile. A header is first written
 * with a provisional size, and finishWav() puts in the real sizes once the samples are there, or
 * changes the layout to RF64 when the size exceeds a limit. Small limits let the tests reach RF64
 * without gigabytes of data. The last test covers outputs that are abandoned or cannot be opened.
 */
#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"
#include "recording/RecordingConverter.h"
#include "recording/RecordingOutput.h"
#include "recording/WavHeader.h"

#include "support/TestEncoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

using namespace testcodec;

namespace {

QByteArray header(quint8 flags, quint32 announcedLength)
{
    QByteArray bytes(WavHeaderSize, '\0');
    writeWavHeader(RecordFlags(flags), announcedLength, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

TEST(WavHeader, AsWrittenForEachRateCode)
{
    // Flags 0x80: rate code 2, 163840 samples per second, byte rate 1310720, block align 8, 32 bits.
    EXPECT_EQ(header(0x80, 100), wavHeader(2, 100 * 256 + 36, 0));
    // Bytes 24 to 35 hold the rate 163840 (0x28000), the byte rate 163840 * 8 = 1310720
    // (0x140000), the block align 8 and the 32 bits, low byte first.
    EXPECT_EQ(header(0x80, 100).mid(24, 12), QByteArray::fromHex("0080020000001400" "08002000"));
    EXPECT_EQ(header(0x00, 1), wavHeader(0, 256 + 36, 0));
    // The top two bits of the flags are the rate code: 0x45 gives 1 and 0xC1 gives 3. The lower
    // bits set here must not alter the header.
    EXPECT_EQ(header(0x45, 7), wavHeader(1, 7 * 256 + 36, 0));
    EXPECT_EQ(header(0xC1, 3), wavHeader(3, 3 * 256 + 36, 0));
    // The provisional size is 32-bit arithmetic, as the announced length is.
    EXPECT_EQ(header(0x00, 0x01000000), wavHeader(0, 36, 0));
}

// Finishes header + dataSize bytes in memory with the given limit.
QByteArray finished(quint8 flags, int dataSize, quint64 limit)
{
    // An announced length of 1 leaves a provisional RIFF size of 256 + 36 = 292, which finishWav()
    // has to replace.
    QByteArray bytes = header(flags, 1);
    for (int i = 0; i < dataSize; ++i)
        bytes.append(char(i * 7));
    // The buffer works on the array itself, so the new sizes, and the 36 bytes by which an RF64
    // header is longer, show up in what is returned.
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadWrite));
    EXPECT_TRUE(finishWav(buffer, limit));
    buffer.close();
    return bytes;
}

TEST(WavHeader, FinishSetsBothSizes)
{
    // 4000 pairs at rate code 0: 24 000 bytes of samples in a stream of 24 044.
    const QByteArray bytes = finished(0x00, 24000, WavMaxChunkSize);
    ASSERT_EQ(bytes.size(), 24044);
    EXPECT_EQ(bytes.left(44), wavHeader(0, 24036, 24000));
}

TEST(WavHeader, Rf64OnlyPastTheLimit)
{
    struct Case {
        int dataSize;
        quint64 limit;
        bool rf64;
        int rateCode = 1;   // 32-bit samples, 8 bytes a frame; rate code 0 has 24-bit ones, 6 bytes
    };
    // The RIFF size is the length less 8 = dataSize + 36.
    // The last RF64 case moves its samples in several pieces.
    const Case cases[] = {{1000, 1036, false}, {1000, 1035, true},    {0, 35, true},
                          {6000, WavMaxChunkSize, false}, {2500008, 1000, true}, {6000, 1000, true, 0}};
    // The limit is inclusive and applies to the RIFF size, not the data size: 1000 bytes make
    // 1036, which passes a limit of 1036 and turns into RF64 at 1035. Even an empty recording has
    // 36, one more than its limit of 35.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataSize << " bytes, limit " << c.limit << ", rate code " << c.rateCode);
        const QByteArray bytes = finished(quint8(c.rateCode << 6), c.dataSize, c.limit);
        QByteArray samples;
        for (int i = 0; i < c.dataSize; ++i)
            samples.append(char(i * 7));
        if (!c.rf64) {
            EXPECT_EQ(bytes, wavHeader(c.rateCode, quint32(c.dataSize + 36), quint32(c.dataSize)) + samples);
            continue;
        }
        // The ds64 chunk has 0x1C = 28 bytes: three 64-bit numbers and a 32-bit table length of
        // zero. The 32-bit RIFF size is all ones, which sends a reader to ds64 for the real one.
        // The literal contains zero bytes, so its length of 20 is given explicitly.
        QByteArray expected("RF64\xFF\xFF\xFF\xFFWAVEds64\x1C\0\0\0", 20);
        const auto le64 = [&expected](quint64 v) {
            for (int i = 0; i < 8; ++i)
                expected.append(char((v >> (8 * i)) & 0xFF));
        };
        le64(quint64(c.dataSize) + 72);   // RIFF size: 80-byte header + samples - 8
        le64(quint64(c.dataSize));
        le64(quint64(c.dataSize) / (c.rateCode == 0 ? 6 : 8));   // frames
        expected.append(QByteArray(4, '\0'));
        // The fmt chunk, 8 + 16 bytes from offset 12, is the same in both layouts. With it the
        // header adds up to 20 + 24 + 4 + 24 + 8 = 80 bytes.
        expected += wavHeader(c.rateCode, 0, 0).mid(12, 24);
        expected += QByteArray("data\xFF\xFF\xFF\xFF", 8);
        EXPECT_EQ(bytes, expected + samples);
    }
}

struct ReadBack {
    SF_INFO info{};
    std::vector<int> samples;   // interleaved, as libsndfile scales them to 32 bits
};

// Reads the first `frames` frames, while info describes the whole file. If opening fails, the test
// is marked as failed and samples stays empty.
ReadBack readWithSndfile(const QString& fileName, int frames)
{
    ReadBack back;
    SNDFILE* file = sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &back.info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return back;
    back.samples.resize(size_t(2 * frames));
    EXPECT_EQ(sf_readf_int(file, back.samples.data(), frames), frames);
    sf_close(file);
    return back;
}

// A recording converted block by block into a WAV, read back by libsndfile.
TEST(RecordingWav, ReadBackWithSndfileAsWavAndRf64)
{
    struct Case {
        int rateCode;
        quint64 limit;
        int majorFormat;
    };
    const Case cases[] = {
        {0, WavMaxChunkSize, SF_FORMAT_WAV},
        {3, WavMaxChunkSize, SF_FORMAT_WAV},
        {0, 10000, SF_FORMAT_RF64},
        {1, 10000, SF_FORMAT_RF64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate code " << c.rateCode << " limit " << c.limit);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("out.wav"));
        const RecordFlags flags = RecordFlags::recording(c.rateCode, 4096);

        const std::vector<Pair> pairs = randomPairs(1500, unsigned(c.rateCode));
        std::vector<SamplePair> samples;
        for (const Pair& p : pairs)
            samples.push_back({p.c1, p.c2});
        const QByteArray raw = RecordingEncoder(flags).encode(samples);

        const QString hex = dir.filePath(QStringLiteral("in.HEX"));
        {
            // The scope closes the input, so its bytes are on disk before the converter opens it.
            QFile in(hex);
            ASSERT_TRUE(in.open(QIODevice::WriteOnly));
            ASSERT_EQ(in.write(raw), raw.size());
        }
        RecordingConverter converter(hex, name, flags, false);
        // Must come before run(), which decides between WAV and RF64.
        converter.setMaxChunkSize(c.limit);
        const RecordingConverter::Result result = converter.run();
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        const quint64 dataSize = result.dataSize;
        // Hidden files are listed too, so a temporary file left behind by the conversion would be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("in.HEX"), QStringLiteral("out.wav")}));

        const int frameBytes = flags.frameBytes();
        // Worked out from the size the converter reports, then compared with libsndfile's count,
        // so the two have to agree.
        const int frameCount = int(dataSize / quint64(frameBytes));
        const ReadBack back = readWithSndfile(name, 4);
        EXPECT_EQ(back.info.samplerate, 40960 << c.rateCode);
        EXPECT_EQ(back.info.channels, 2);
        EXPECT_EQ(back.info.frames, frameCount);
        EXPECT_EQ(back.info.format & SF_FORMAT_TYPEMASK, c.majorFormat);
        EXPECT_EQ(back.info.format & SF_FORMAT_SUBMASK, c.rateCode == 0 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32);
        for (int i = 0; i < 4; ++i) {
            // Channel 2 is on the left; 24-bit samples come back shifted to the top of 32 bits.
            const quint32 left = quint32(pairs[size_t(i)].c2);
            const quint32 right = quint32(pairs[size_t(i)].c1);
            // libsndfile shifts 24-bit samples up by 8, so a total of 14 means the file holds the
            // channel value shifted up by 6. At 32 bits the value comes back unchanged.
            EXPECT_EQ(quint32(back.samples[size_t(2 * i)]), c.rateCode == 0 ? (left << 14) : left) << i;
            EXPECT_EQ(quint32(back.samples[size_t(2 * i + 1)]), c.rateCode == 0 ? (right << 14) : right) << i;
        }
    }
}

TEST(RecordingWav, UnfinishedOrFailedLeavesTheOldFileAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("keep.wav"));
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    {
        // At the end of this scope the output is destroyed before the file it refers to, being
        // declared after it.
        PlacedFile file(name);
        ASSERT_TRUE(file.open());
        RecordingOutput output(file, {});
        ASSERT_TRUE(output.begin(40960, 3));
        // 100 frames of two 3-byte samples, so that there is written data to throw away.
        const QByteArray frames(6 * 100, '\0');
        ASSERT_TRUE(output.append(reinterpret_cast<const uchar*>(frames.constData()), frames.size()));
        // Destroyed without finish(), as when a download fails half-way.
    }
    // Opens the path again by name, so a replaced file would show its new content here.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content"));
    old.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.wav")});

    // The folders in this path do not exist, so open() has to fail and leave a text saying why.
    PlacedFile nowhere(dir.filePath(QStringLiteral("missing/folder/x.wav")));
    EXPECT_FALSE(nowhere.open());
    EXPECT_FALSE(nowhere.errorText().isEmpty());
}

} // namespace
