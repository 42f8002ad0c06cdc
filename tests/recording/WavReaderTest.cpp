/*
 * Checks WavReader against WAV files made in three ways: by libsndfile, by the recorder's
 * converter and by PcmWavWriter. The first two tests read through one helper, which gathers the
 * header fields and widens the samples to the top of 32 bits, so that files of 16, 24 and 32 bits
 * compare with plain int vectors. Random samples come from fixed seeds, so a failure repeats. The
 * last test turns to input that open() must refuse with a message, and to a file whose header
 * claims more than its bytes hold.
 */
#include "recording/PcmSamples.h"
#include "recording/PcmWavWriter.h"
#include "recording/RecordingEncoder.h"
#include "recording/RecordingConverter.h"
#include "recording/WavReader.h"

#include "support/SndfileReader.h"
#include "support/TestEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

// When open() fails only ok and error are filled; the rest keeps these defaults.
struct Read {
    bool ok = false;
    QString error;
    quint32 rate = 0;
    int bytesPerSample = 0;
    bool rf64 = false;
    std::optional<AuxiChunk> auxi;
    std::vector<int> samples;   // at the top of 32 bits
};

Read readWithWavReader(const QString& name)
{
    Read r;
    QFile file(name);
    // EXPECT rather than ASSERT: a gtest ASSERT returns without a value, which does not compile in
    // a function that returns Read.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    WavReader reader(file);
    r.ok = reader.open();
    r.error = reader.errorString();
    if (!r.ok)
        return r;
    EXPECT_EQ(reader.channels(), 2);
    r.rate = reader.sampleRate();
    r.bytesPerSample = reader.bytesPerSample();
    r.rf64 = reader.isRf64();
    r.auxi = reader.auxi();
    // Odd read sizes: only whole frames come back.
    QByteArray buffer(1001, '\0');
    // The 1001 bytes asked for are no multiple of a frame: at 6 bytes a frame at most 996 of them,
    // 166 frames, may come back. A result of 0 ends the loop; a negative one fails the check and
    // ends it too.
    for (;;) {
        const qint64 n = reader.read(buffer.data(), buffer.size());
        EXPECT_GE(n, 0);
        if (n <= 0)
            break;
        EXPECT_EQ(n % reader.frameBytes(), 0);
        for (qint64 at = 0; at < n; at += reader.bytesPerSample())
            r.samples.push_back(pcmSampleAtFullScale(reinterpret_cast<const uchar*>(buffer.constData()) + at,
                                                     reader.bytesPerSample()));
    }
    EXPECT_EQ(qint64(r.samples.size()), 2 * reader.frames());
    return r;
}

std::vector<int> randomSamples(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(int(random()));
    return samples;
}

// Files libsndfile writes: plain, extensible and RF64, every width the reader takes.
TEST(WavReader, ReadsWhatSndfileWrites)
{
    struct Case {
        int format;
        int bytesPerSample;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},   {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 4},   {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 3},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2}, {SF_FORMAT_RF64 | SF_FORMAT_PCM_32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("in.wav"));
        std::vector<int> samples = randomSamples(2 * 1500, unsigned(c.format));
        // A narrower file keeps only the top bytes of a sample, so the expected values lose the
        // low ones first. For 16 bits the shift is 16 and the mask 0xFFFF0000; for 32 bits the
        // shift is 0 and nothing is cleared. The shift binds tighter than the &.
        for (int& s : samples)
            s = int(quint32(s) & ~0u << (32 - 8 * c.bytesPerSample));
        ASSERT_TRUE(sndfile::write(name, c.format, 163840, samples));
        const Read r = readWithWavReader(name);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rate, 163840u);
        EXPECT_EQ(r.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(r.rf64, (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64);
        EXPECT_EQ(r.samples, samples);
    }
}

// The recorder's own files: the download's WAV (RIFF and RF64) and the writer's with auxi.
TEST(WavReader, ReadsTheRecordersOwnFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const quint64 limit : {WavMaxChunkSize, quint64(10000)}) {
        SCOPED_TRACE(limit);
        const QString name = dir.filePath(QStringLiteral("download.wav"));
        const RecordFlags flags = RecordFlags::recording(0, 4096);
        std::vector<SamplePair> pairs;
        for (const testcodec::Pair& p : testcodec::randomPairs(3000, 3))
            pairs.push_back({p.c1, p.c2});
        const QByteArray raw = RecordingEncoder(flags).encode(pairs);
        const QString hex = dir.filePath(QStringLiteral("download.HEX"));
        {
            // The inner scope closes the file, and so flushes it, before the converter is given
            // its name.
            QFile in(hex);
            ASSERT_TRUE(in.open(QIODevice::WriteOnly));
            ASSERT_EQ(in.write(raw), raw.size());
        }
        RecordingConverter converter(hex, name, flags, false);
        converter.setMaxChunkSize(limit);
        const RecordingConverter::Result converted = converter.run();
        ASSERT_TRUE(converted.ok) << converted.error.toStdString();

        const Read r = readWithWavReader(name);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rf64, limit != WavMaxChunkSize);
        EXPECT_EQ(r.bytesPerSample, 3);
        // libsndfile reads the same file as an independent witness, so the expected samples need
        // not be worked out from the encoded pairs.
        EXPECT_EQ(r.samples, sndfile::read(name).samples);
    }
    for (const quint64 limit : {WavMaxChunkSize, quint64(5000)}) {
        SCOPED_TRACE(limit);
        const QString name = dir.filePath(QStringLiteral("auxi.wav"));
        const std::vector<int> samples = randomSamples(2 * 1000, 4);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        PcmWavWriter writer(file, 327680, 32, AuxiChunk::forRecording(3573000, 327680));
        ASSERT_TRUE(writer.begin());
        // The ints are handed over as raw bytes, 4 * 2000 = 8000 in all: below the normal limit
        // but above 5000, so only the second pass ends as RF64.
        ASSERT_TRUE(writer.append(reinterpret_cast<const char*>(samples.data()), qint64(4 * samples.size())));
        ASSERT_TRUE(writer.finish(limit));
        file.close();

        const Read r = readWithWavReader(name);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rf64, limit != WavMaxChunkSize);
        ASSERT_TRUE(r.auxi.has_value());
        EXPECT_EQ(r.auxi->centreFrequency, 3573000u);
        EXPECT_EQ(r.auxi->adcFrequency, 327680u);
        EXPECT_EQ(r.samples, samples);
    }
}

TEST(WavReader, RefusesWhatItCannotReadAndCutsAStoppedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString floats = dir.filePath(QStringLiteral("float.wav"));
    ASSERT_TRUE(sndfile::write(floats, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 40960, randomSamples(200, 5)));
    const Read r = readWithWavReader(floats);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("integer PCM"))) << r.error.toStdString();

    // The first array has the RIFF and WAVE marks but only four bytes where a chunk header of
    // eight should follow. Its length is given because the text holds zero bytes, at which a plain
    // C string would end.
    for (const QByteArray& bytes : {QByteArray("RIFF\x10\0\0\0WAVEjunk", 16), QByteArray("not a wav file at all"), QByteArray()}) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        WavReader reader(buffer);
        EXPECT_FALSE(reader.open()) << bytes.toStdString();
        EXPECT_FALSE(reader.errorString().isEmpty());
    }

    // A header that promises more than is there, and a last frame cut short.
    QByteArray stopped;
    QBuffer out(&stopped);
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    PcmWavWriter writer(out, 40960, 24);
    ASSERT_TRUE(writer.begin());
    // At 24 bits and two channels a frame is 6 bytes: these are 100 whole frames and 4 bytes of
    // the next.
    const QByteArray frames(6 * 100 + 4, '\x11');
    ASSERT_TRUE(writer.append(frames.constData(), frames.size()));
    out.close();
    // Read as little-endian the four bytes are 0x00100000, or 1048576, against 604 bytes of
    // samples appended. finish() is never called, as when a recording breaks off. The reader must
    // go by the bytes present: 604 / 6 gives 100 whole frames.
    stopped.replace(40, 4, QByteArray("\x00\x00\x10\x00", 4));
    QBuffer in(&stopped);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    WavReader reader(in);
    ASSERT_TRUE(reader.open()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.frames(), 100);
}

} // namespace
