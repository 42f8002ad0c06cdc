/*
 * Checks that a recording reads back the same from raw blocks, from a WAV and from a SigMF pair.
 * One test encodes random pairs, decodes the blocks itself and writes the resulting frames in the
 * other two formats; the rest use file names, hand-built WAV chunks and hand-written metadata.
 * Samples are compared as 32-bit full-scale values, so the width in the file does not matter to
 * the comparison. Files must be closed before a RecordingSource opens them, because QFile buffers
 * its writes; inner scopes or an explicit close() see to that.
 */
#include "recording/PcmSamples.h"
#include "recording/PcmWavWriter.h"
#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"
#include "recording/RecordingSource.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"

#include "support/CliRunner.h"

#include "support/TestEncoder.h"

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RecordingSource, CentreFrequencyFromTheName)
{
    // The frequency must be digits directly before "Hz" in the last path component, so
    // "/rec_5Hz/recording.wav" gives none. A suffix of "_16" after it is accepted while "_17" and
    // "_copy" are not. Zero is a frequency like any other and differs from nullopt.
    const struct {
        const char* name;
        std::optional<qint64> hz;
    } cases[] = {
        {"File3_81920Spls_7074000Hz.HEX", 7074000},
        {"/rec/File7_0Hz.WAV", 0},
        {"File1_40960Spls_14074000Hz.sigmf-meta", 14074000},
        {"File3_81920Spls_7074000Hz_16.WAV", 7074000},
        {"File3_81920Spls_7074000Hz_17.WAV", std::nullopt},
        {"/rec_5Hz/recording.wav", std::nullopt},
        {"File2_Hz.WAV", std::nullopt},
        {"7074000Hz_copy.wav", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingSource::centreFrequencyFromFileName(QString::fromLatin1(c.name)), c.hz) << c.name;
}

// Drains an opened source through read() and widens what comes to one qint32 per sample, the two
// channels interleaved. The source is left at its end, so a second call would not deliver the
// recording again.
std::vector<qint32> readAllSamples(RecordingSource& source)
{
    std::vector<qint32> samples;
    QByteArray piece;
    // Zero and negative results both end the loop, so a failed read looks like the end here. The
    // callers notice it by comparing the number or the values of the samples.
    for (qint64 n; (n = source.read(piece)) > 0;) {
        // Each piece has to hold whole frames: with 2 bytes per sample, n is a multiple of 4.
        // Otherwise the inner loop would read past the piece or swap the channels from there on.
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
    // The rate code also seeds the random pairs, so a failing pass can be repeated exactly.
    for (const int rateCode : {0, 2}) {
        SCOPED_TRACE(rateCode);
        const RecordFlags flags = RecordFlags::recording(rateCode, 2048);
        std::vector<SamplePair> pairs;
        for (const testcodec::Pair& p : testcodec::randomPairs(30000, unsigned(rateCode)))
            pairs.push_back({p.c1, p.c2});
        const QByteArray raw = RecordingEncoder(flags).encode(pairs);
        // The expected frames come from decoding block by block, not from the pairs, so the WAV
        // and SigMF files hold just what the decoder makes of the raw data. The step assumes that
        // the encoder's output is a whole number of blocks.
        QByteArray frames;
        uchar decoded[MaxDecodedBlockBytes];
        for (qsizetype at = 0; at < raw.size(); at += RecordingBlockSize)
            frames.append(reinterpret_cast<const char*>(decoded),
                          decodeRecordingBlock(reinterpret_cast<const uchar*>(raw.constData()) + at, flags, false, decoded));

        const QString rate = QString::number(flags.sampleRate());
        // The raw and WAV names carry the rate and 3573000 Hz; the SigMF name carries neither, so
        // its rate can come from the metadata alone.
        const QString hex = dir.filePath(QStringLiteral("File1_%1Spls_3573000Hz.HEX").arg(rate));
        const QString wav = dir.filePath(QStringLiteral("File1_%1Spls_3573000Hz.WAV").arg(rate));
        const QString sigmf = dir.filePath(QStringLiteral("File1.sigmf-data"));
        {
            // All four files live in this scope, and its end flushes and closes them before
            // anything is read back.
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
            // The centre frequency is left unset on purpose: the check further down expects
            // nullopt for the SigMF pair.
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
            EXPECT_EQ(source.centreFrequency(), name == sigmf ? std::nullopt : std::optional<qint64>(3573000));
            // The sub-block size of 2048 is known for raw data and is not carried over into the
            // other two formats.
            EXPECT_EQ(source.subBlockSize(), name == hex ? std::optional<int>(2048) : std::nullopt);
            const std::vector<qint32> samples = readAllSamples(source);
            // Two samples per frame: frames.size() / frameBytes() is the number of frames that
            // were decoded above.
            EXPECT_EQ(qint64(samples.size()), 2 * qint64(frames.size() / flags.frameBytes()));
            // Raw data is only estimated from its first blocks; the others know.
            if (name == hex)
                EXPECT_NEAR(double(source.expectedFrames()), double(samples.size() / 2), 0.2 * double(samples.size() / 2));
            else
                EXPECT_EQ(source.expectedFrames(), qint64(samples.size() / 2));
            // The raw file comes first in the list and sets the samples that the WAV and the SigMF
            // data are compared with.
            if (first.empty())
                first = samples;
            else
                EXPECT_EQ(samples, first);
        }
    }
}

// A WAV from another program: chunks of odd length (each followed by its pad byte, as RIFF
// wants) before "fmt " and before "data". Preview and spectrogram read it through the same
// source, so both see the frames as they are.
TEST(RecordingSource, AWavWithOddChunksBeforeItsSamplesReadsRight)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Builds one RIFF chunk: four id bytes, the size as little-endian 32 bits, the body. The size
    // leaves the pad byte out, so "INFOx" is announced as 5 bytes but takes 6. A reader that
    // forgets the pad starts one byte early and finds 0x7F where the next id should begin.
    const auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray bytes(id, 4);
        uchar size[4];
        qToLittleEndian(quint32(body.size()), size);
        bytes.append(reinterpret_cast<const char*>(size), 4);
        bytes += body;
        if (body.size() % 2 != 0)
            bytes.append('\x7F');   // the pad byte, anything but a chunk's start
        return bytes;
    };
    QByteArray fmt;
    // Four little-endian words pack the 16 bytes of a PCM "fmt " body. 0x00020001 becomes 01 00 02
    // 00, format 1 with 2 channels; then come the rate and the bytes per second, 40960 * 4;
    // 0x00100004 gives a block of 4 bytes and 16 bits per sample.
    for (const quint32 field : {0x00020001u, 40960u, 40960u * 4, 0x00100004u}) {
        uchar le[4];
        qToLittleEndian(field, le);
        fmt.append(reinterpret_cast<const char*>(le), 4);
    }
    QByteArray samples;
    std::vector<qint32> expected;
    for (int i = 0; i < 3000; ++i) {
        // The cast wraps once the ramp leaves 16 bits: i = 1427 gives 32799, stored as -32737. The
        // expected value is taken from the wrapped number, so both sides agree.
        const qint16 value = qint16(i * 37 - 20000);
        uchar le[2];
        qToLittleEndian(value, le);
        samples.append(reinterpret_cast<const char*>(le), 2);
        // Multiplying by 65536 moves a 16-bit sample to the top of 32 bits, the scale
        // readAllSamples() returns: -20000 becomes -1310720000.
        expected.push_back(qint32(value) * 65536);
    }
    const struct {
        const char* name;
        QByteArray chunks;
    } cases[] = {
        {"before fmt", chunk("LIST", "INFOx") + chunk("fmt ", fmt) + chunk("data", samples)},
        {"before data", chunk("fmt ", fmt) + chunk("junk", "abc") + chunk("data", samples)},
        {"both, one byte each", chunk("bext", "b") + chunk("fmt ", fmt) + chunk("id3 ", "i") + chunk("data", samples)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so Truncate is needed to keep bytes of a longer earlier
        // file from staying behind.
        const QString name = dir.filePath(QStringLiteral("other_7074000Hz.wav"));
        {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            uchar riffSize[4];
            // The RIFF size counts "WAVE" and the chunks, but neither "RIFF" nor itself. In the
            // last case that is 4 + 10 + 24 + 10 + 6008 = 6056.
            qToLittleEndian(quint32(4 + c.chunks.size()), riffSize);
            ASSERT_GT(file.write(QByteArray("RIFF") + QByteArray(reinterpret_cast<const char*>(riffSize), 4)
                                 + QByteArray("WAVE") + c.chunks),
                      0);
        }
        RecordingSource source;
        ASSERT_TRUE(source.open(name)) << source.errorString().toStdString();
        EXPECT_EQ(source.sampleRate(), 40960u);
        EXPECT_EQ(source.bytesPerSample(), 2);
        // 3000 samples in two channels make 1500 frames; the command line's output below must name
        // the same number.
        EXPECT_EQ(source.expectedFrames(), 1500);
        EXPECT_EQ(readAllSamples(source), expected);

        const CliRun spectrogram = runCli({QStringLiteral("--yes"), QStringLiteral("spectrogram"), name, QStringLiteral("--out"),
                                           dir.filePath(QStringLiteral("s.png"))});
        EXPECT_EQ(spectrogram.exitCode, 0) << spectrogram.err.toStdString();
        EXPECT_TRUE(spectrogram.out.contains(QStringLiteral(": 1500 frames of 2 x 16 bits at 40960 per second")))
            << spectrogram.out.toStdString();
    }
}

// A SigMF capture says its centre frequency as a JSON number: shown as it says, or, where no
// whole number of hertz holds it, the file is refused rather than shown with a wrapped number.
TEST(RecordingSource, ASigmfFrequencyIsShownAsTheFileSaysOrTheFileIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 1e12 does not fit 32 bits and so proves the wider type; a negative frequency is kept as it
    // is. 1e300 lies far outside qint64 in either direction.
    const struct {
        const char* frequency;
        std::optional<qint64> shown;   // none: refused
    } cases[] = {
        {"7074000", 7074000},
        {"1e12", 1000000000000},
        {"-5000", -5000},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
    };
    {
        // One data file serves all the cases: 800 bytes are 100 frames of two 32-bit samples. Just
        // the metadata beside it is rewritten.
        QFile data(dir.filePath(QStringLiteral("set.sigmf-data")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly) && data.write(QByteArray(800, '\x01')) == 800);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        QFile meta(dir.filePath(QStringLiteral("set.sigmf-meta")));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The frequency is pasted in as text, so the parser meets "1e12" in that very spelling and
        // not as a JSON library would write it.
        meta.write(QByteArray(R"({"global": {"core:datatype": "ci32_le", "core:sample_rate": 81920, "core:version": "1.2.0"},)"
                              R"( "captures": [{"core:sample_start": 0, "core:frequency": )")
                   + c.frequency + "}], \"annotations\": []}");
        meta.close();
        RecordingSource source;
        const bool opened = source.open(meta.fileName());
        EXPECT_EQ(opened, c.shown.has_value()) << source.errorString().toStdString();
        if (opened) {
            EXPECT_EQ(source.centreFrequency(), c.shown);
        } else {
            // The refusal has to name the field, so that an unrelated failure to open cannot pass
            // for the expected one.
            EXPECT_TRUE(source.errorString().contains(QStringLiteral("core:frequency"))) << source.errorString().toStdString();
        }
    }
}

} // namespace
