/*
 * Checks that a recording yields the same samples from raw data, WAV and SigMF. Random pairs are
 * encoded to raw recorder blocks and decoded once, and the decoded frames are written out as the
 * other two files. RecordingSource then opens the three in turn, and readAllSamples brings their
 * bytes to one scale so that the results can be compared. A separate table fixes how a centre
 * frequency is taken from a file name.
 */
#include "recorder/PcmSamples.h"
#include "recorder/PcmWavWriter.h"
#include "recorder/RecordingDecoder.h"
#include "recorder/RecordingEncoder.h"
#include "recorder/RecordingSource.h"
#include "recorder/SigmfDataWriter.h"
#include "recorder/SigmfMeta.h"

#include "TestEncoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Zero is a frequency that was found, not a missing one, which is why the result is optional. A
// figure in the folder's name, an Hz without digits and a figure that opens a longer name give
// nothing.
TEST(RecordingSource, CentreFrequencyFromTheName)
{
    const struct {
        const char* name;
        std::optional<qint64> hz;
    } cases[] = {
        {"File3_81920Spls_7074000Hz.HEX", 7074000},
        {"/rec/File7_0Hz.WAV", 0},
        {"File1_40960Spls_14074000Hz.sigmf-meta", 14074000},
        {"/rec_5Hz/recording.wav", std::nullopt},
        {"File2_Hz.WAV", std::nullopt},
        {"7074000Hz_copy.wav", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingSource::centreFrequencyFromFileName(QString::fromLatin1(c.name)), c.hz) << c.name;
}

std::vector<qint32> readAllSamples(RecordingSource& source)
{
    std::vector<qint32> samples;
    QByteArray piece;
    // A negative count ends the loop as zero does, so a failed read shows up as too few samples,
    // which the caller's count check catches.
    for (qint64 n; (n = source.read(piece)) > 0;) {
        // A piece must hold whole frames of two samples: the loop below starts afresh on each
        // piece and could not join a sample split between two.
        EXPECT_EQ(n % (2 * source.bytesPerSample()), 0);
        for (qint64 at = 0; at < n; at += source.bytesPerSample())
            samples.push_back(pcmSampleAtFullScale(reinterpret_cast<const uchar*>(piece.constData()) + at, source.bytesPerSample()));
    }
    return samples;
}

// The same recording as raw data, as its WAV and as SigMF gives the same frames from each.
TEST(RecordingSource, RawDataWavAndSigmfGiveTheSameFrames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int rateCode : {0, 2}) {
        SCOPED_TRACE(rateCode);
        const RecordFlags flags = RecordFlags::recording(rateCode, 2048);
        std::vector<SamplePair> pairs;
        for (const testcodec::Pair& p : testcodec::randomPairs(30000, unsigned(rateCode)))
            pairs.push_back({p.c1, p.c2});
        const QByteArray raw = RecordingEncoder(flags).encode(pairs);
        QByteArray frames;
        uchar decoded[MaxDecodedBlockBytes];
        // The decoder returns the number of bytes it wrote, and as an argument it runs before
        // append copies from the buffer. Each step takes a full block, so the encoder's output
        // must be a whole number of blocks.
        for (qsizetype at = 0; at < raw.size(); at += RecordingBlockSize)
            frames.append(reinterpret_cast<const char*>(decoded),
                          decodeRecordingBlock(reinterpret_cast<const uchar*>(raw.constData()) + at, flags, false, decoded));

        const QString rate = QString::number(flags.sampleRate());
        const QString hex = dir.filePath(QStringLiteral("File1_%1Spls_3573000Hz.HEX").arg(rate));
        const QString wav = dir.filePath(QStringLiteral("File1_%1Spls_3573000Hz.WAV").arg(rate));
        const QString sigmf = dir.filePath(QStringLiteral("File1.sigmf-data"));
        {
            // The files live in this inner block so that their destructors flush and close them
            // before a RecordingSource opens them by name.
            QFile file(hex);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size());
            QFile w(wav);
            ASSERT_TRUE(w.open(QIODevice::ReadWrite));
            PcmWavWriter writer(w, quint32(flags.sampleRate()), 8 * flags.bytesPerSample());
            ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
            QFile data(sigmf);
            ASSERT_TRUE(data.open(QIODevice::WriteOnly));
            SigmfDataWriter dataWriter(data, flags.bytesPerSample());
            ASSERT_TRUE(dataWriter.append(reinterpret_cast<const uchar*>(frames.constData()), frames.size()));
            SigmfMeta meta;
            meta.sampleRate = double(flags.sampleRate());
            QFile metaFile(dir.filePath(QStringLiteral("File1.sigmf-meta")));
            ASSERT_TRUE(metaFile.open(QIODevice::WriteOnly) && metaFile.write(meta.toJson()) > 0);
        }

        std::vector<qint32> first;
        for (const QString& name : {hex, wav, sigmf}) {
            SCOPED_TRACE(name.toStdString());
            RecordingSource source;
            ASSERT_TRUE(source.open(name)) << source.errorString().toStdString();
            EXPECT_EQ(source.sampleRate(), quint32(flags.sampleRate()));
            // The raw and WAV names carry 3573000Hz. The SigMF name has no such part and its meta
            // was given just the sample rate, so no centre may be reported.
            EXPECT_EQ(source.centreFrequency(), name == sigmf ? std::nullopt : std::optional<qint64>(3573000));
            EXPECT_EQ(source.subBlockSize(), name == hex ? std::optional<int>(2048) : std::nullopt);
            const std::vector<qint32> samples = readAllSamples(source);
            EXPECT_EQ(qint64(samples.size()), 2 * qint64(frames.size() / flags.frameBytes()));
            // Raw data is only estimated from its first blocks; the others know.
            if (name == hex)
                EXPECT_NEAR(double(source.expectedFrames()), double(samples.size() / 2), 0.2 * double(samples.size() / 2));
            else
                EXPECT_EQ(source.expectedFrames(), qint64(samples.size() / 2));
            // The raw file comes first and sets the reference. Had it given no samples, the count
            // check above would already have failed.
            if (first.empty())
                first = samples;
            else
                EXPECT_EQ(samples, first);
        }
    }
}

} // namespace
