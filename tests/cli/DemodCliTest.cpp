/*
 * Runs the demod command on a synthetic recording and checks the audio it writes. The same sample
 * pairs are stored as a raw HEX file, a WAV and a SigMF pair, and one command line runs on each.
 * The result is read back and judged by its length, its peak and the share of its power that lies
 * in the 1 kHz tone. A second case asks for a frequency beyond the band and expects a refusal with
 * no output file.
 */
#include "recording/PcmWavWriter.h"
#include "recording/RecordingEncoder.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"
#include "support/CliRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr qint64 Rate = 81920;
constexpr qint64 Centre = 7000000;
constexpr qint64 Station = 7010000;

// One second of an AM station 10 kHz above the centre, 1 kHz at 60 %, and a stronger carrier
// 20 kHz above it; channel 2 is I (a WAV's left sample).
std::vector<SamplePair> recording()
{
    std::vector<SamplePair> pairs;
    for (qint64 n = 0; n < Rate; ++n) {
        const double t = double(n) / Rate;
        const double envelope = 0.3 * (1 + 0.6 * std::cos(2 * M_PI * 1000 * t));
        const double a = 2 * M_PI * double(Station - Centre) * t;
        const double b = 2 * M_PI * double(Station + 20000 - Centre) * t;
        const double i = envelope * std::cos(a) + 0.5 * std::cos(b);
        const double q = envelope * std::sin(a) + 0.5 * std::sin(b);
        // channel1 takes Q and channel2 takes I. The two signals peak at 0.48 and 0.5, so the sum
        // is at most 0.98; times 1.2e9 that is about 1.18e9, which fits in a qint32.
        pairs.push_back({qint32(std::lround(q * 1.2e9)), qint32(std::lround(i * 1.2e9))});
    }
    return pairs;
}

QByteArray frames(const std::vector<SamplePair>& pairs)
{
    QByteArray out(qsizetype(pairs.size()) * 8, Qt::Uninitialized);
    for (size_t n = 0; n < pairs.size(); ++n) {
        qToLittleEndian<qint32>(pairs[n].channel2, out.data() + 8 * n);
        qToLittleEndian<qint32>(pairs[n].channel1, out.data() + 8 * n + 4);
    }
    return out;
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The samples of a mono 16-bit WAV at 48000 per second; empty if it is not one.
std::vector<qint16> monoSamples(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto* h = reinterpret_cast<const uchar*>(bytes.constData());
    // The length is tested first, so the header reads stay inside the buffer. The data length at
    // byte 40 must equal what follows a 44-byte header, so a WAV with further chunks gives an
    // empty result too.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " || qFromLittleEndian<quint16>(h + 22) != 1 ||
        qFromLittleEndian<quint32>(h + 24) != 48000 || qFromLittleEndian<quint16>(h + 34) != 16 ||
        qFromLittleEndian<quint32>(h + 40) != quint32(bytes.size() - 44))
        return {};
    std::vector<qint16> samples(size_t(bytes.size() - 44) / 2);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = qFromLittleEndian<qint16>(h + 44 + 2 * n);
    return samples;
}

TEST(DemodCli, HearsTheStationInEveryKindOfRecordingAtFullScale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<SamplePair> pairs = recording();
    const QString hex = dir.filePath(QStringLiteral("File2_81920Spls_7000000Hz.HEX"));
    ASSERT_TRUE(writeFile(hex, RecordingEncoder(RecordFlags::recording(1, 2048)).encode(pairs)));
    const QString wav = dir.filePath(QStringLiteral("File2_7000000Hz.wav"));
    {
        // The block closes the file before the command runs, so no bytes are left in this
        // process's buffer when the other one reads it.
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        PcmWavWriter writer(file, Rate, 32);
        const QByteArray bytes = frames(pairs);
        ASSERT_TRUE(writer.begin() && writer.append(bytes.constData(), bytes.size()) && writer.finish());
    }
    const QString sigmf = dir.filePath(QStringLiteral("station.sigmf-meta"));
    {
        QFile data(dir.filePath(QStringLiteral("station.sigmf-data")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        SigmfDataWriter writer(data, 4);
        const QByteArray bytes = frames(pairs);
        ASSERT_TRUE(writer.append(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()));
        SigmfMeta meta;
        meta.sampleRate = Rate;
        meta.centreFrequency = Centre;
        // Taken after the append, so the hash covers the frames just written.
        meta.sha512 = writer.sha512();
        ASSERT_TRUE(writeFile(sigmf, meta.toJson()));
    }
    for (const QString& input : {hex, wav, sigmf}) {
        SCOPED_TRACE(input.toStdString());
        // The three runs write to the same path, and --yes lets a later run replace the earlier
        // audio.
        const QString out = dir.filePath(QStringLiteral("audio.wav"));
        const CliRun run = runCli({QStringLiteral("demod"), input, QStringLiteral("--freq"), QString::number(Station),
                                   QStringLiteral("--mode"), QStringLiteral("am"), QStringLiteral("--from"),
                                   QStringLiteral("0.25"), QStringLiteral("--out"), out, QStringLiteral("--yes")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(out + QStringLiteral(": "))) << run.out.toStdString();
        const std::vector<qint16> audio = monoSamples(out);
        // The raw data's last block repeats the last pair to its end: up to 2725 frames more.
        ASSERT_GE(double(audio.size()), 0.75 * 48000 - 480);
        // From 0.25 s to the end is 0.75 s, or 36000 samples, with 480 (10 ms) allowed either way.
        // The 2725 extra frames at 81920 per second come to about 1597 samples, hence the 1600.
        ASSERT_LE(double(audio.size()), 0.75 * 48000 + (input == hex ? 1600 + 480 : 480));
        // std::abs works on int here, so -32768 cannot overflow. The length check above guarantees
        // that there is a sample to point at.
        const auto loudest = std::max_element(audio.begin(), audio.end(), [](qint16 a, qint16 b) { return std::abs(a) < std::abs(b); });
        EXPECT_EQ(std::abs(*loudest), 32767);
        // The audio is the 1 kHz tone: its correlation with one carries nearly all the power
        // (up to 50 ms before the recording's end, where the raw data's padding begins).
        double c = 0, s = 0, total = 0;
        const size_t first = audio.size() / 4;
        // 33600 is below the least length accepted above, 35520, so the loop cannot run past the
        // samples.
        const size_t end = 36000 - 2400;
        for (size_t n = first; n < end; ++n) {
            c += audio[n] * std::cos(2 * M_PI * 1000 * double(n) / 48000);
            s += audio[n] * std::sin(2 * M_PI * 1000 * double(n) / 48000);
            total += double(audio[n]) * audio[n];
        }
        const double count = double(end - first);
        // For a pure tone of amplitude A, c * c + s * s is (A * count / 2) squared, so this gives
        // A * A / 2, the tone's mean power, whatever its phase. Divided by the mean power of the
        // samples that is 1; a constant offset or a rest of the other carrier lowers it.
        const double tone = 2 * (c * c + s * s) / (count * count);
        EXPECT_GT(tone / (total / count), 0.99);
    }
}

// The band is the centre plus and minus half the rate: 7000000 - 40960 = 6959040 and 7000000 +
// 40960 = 7040960. The 7050000 Hz asked for lies 9040 Hz above the upper edge.
TEST(DemodCli, RefusesAFrequencyOutsideTheBandSayingTheBand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex = dir.filePath(QStringLiteral("File2_81920Spls_7000000Hz.HEX"));
    ASSERT_TRUE(writeFile(hex, RecordingEncoder(RecordFlags::recording(1, 4096)).encode(std::vector<SamplePair>(3000))));
    const QString out = dir.filePath(QStringLiteral("audio.wav"));
    const CliRun run = runCli({QStringLiteral("demod"), hex, QStringLiteral("--freq"), QStringLiteral("7050000"),
                               QStringLiteral("--mode"), QStringLiteral("usb"), QStringLiteral("--out"), out});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("outside the recording's band, 6959040 to 7040960 Hz"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
