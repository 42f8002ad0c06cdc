/*
 * Runs the program's spectrogram command on recordings made here and checks exit codes, messages
 * and the pixels of the picture. Each test writes its input into its own temporary folder, closes
 * it, starts the program through runCli or runCliWithout and looks at the PNG left behind. The
 * pixel checks rest on tones placed exactly on an FFT bin and on a plot as wide as the FFT, so a
 * column is a bin and can be computed beforehand. Exit code 0 means a drawn picture, 1 an unusable
 * input or a declined question, 2 bad usage.
 */
#include "recording/AuxiChunk.h"
#include "recording/Colormap.h"
#include "recorder/DeviceRecords.h"
#include "recording/PcmWavWriter.h"
#include "recording/RecordingEncoder.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"
#include "recording/SpectrogramImage.h"
#include "support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int Fft = 256;
// At 81920 samples per second a bin is 81920 / 256 = 320 Hz wide, so the tone lies 40 * 320 =
// 12800 Hz above the centre.
constexpr int Bin = 40;   // the tone, above the centre
constexpr int Frames = 200 * Fft;

// A tone at +Bin bins of an FFT of Fft, I left; channel 2 goes left in the recorder's WAV.
std::vector<SamplePair> tonePairs(double full)
{
    std::vector<SamplePair> pairs;
    for (int n = 0; n < Frames; ++n) {
        // Bin whole cycles fit into Fft samples, so the tone falls on one bin in every FFT frame
        // and does not spread between two.
        const double phase = 2.0 * M_PI * Bin * n / Fft;
        pairs.push_back({qint32(std::lround(0.4 * full * std::sin(phase))), qint32(std::lround(0.4 * full * std::cos(phase)))});
    }
    return pairs;
}

// Frames as a WAV stores them: channel 2 left, 32 bits.
QByteArray toneFrames()
{
    QByteArray out;
    for (const SamplePair& p : tonePairs(2147483647.0)) {
        // This order must agree with tonePairs, since swapped channels would mirror the spectrum
        // and move the tone to column 88.
        for (const qint32 s : {p.channel2, p.channel1}) {
            // Lowest byte first, as WAV wants it, whatever the byte order of the host.
            for (int b = 0; b < 4; ++b)
                out.append(char(quint32(s) >> (8 * b)));
        }
    }
    return out;
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    // A short write counts as failure too. The file closes when the function returns, so the
    // program started afterwards finds all bytes.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The columns in the middle row of the plot that have the colour of the strongest level.
std::vector<int> strongestColumns(const QImage& image, int width, int height, const Colormap& colormap)
{
    const QRect plot = SpectrogramImage::plotArea(width, height);
    std::vector<int> columns;
    for (int c = 0; c < width; ++c) {
        // Compares exact colours, which works because PNG is lossless. The columns returned count
        // from the left edge of the plot, not of the image.
        if (image.pixel(plot.left() + c, plot.center().y()) == colormap.colour(1.0))
            columns.push_back(c);
    }
    return columns;
}

TEST(SpectrogramCli, DrawsEveryKindOfRecording)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Raw data in pieces of 256 bytes, found without being told.
    const QString hex = dir.filePath(QStringLiteral("File2_81920Spls_14074000Hz.HEX"));
    // The samples carry no rate or frequency of their own here; the 81920 and 14074000 expected
    // below stand in the file name.
    ASSERT_TRUE(writeFile(hex, RecordingEncoder(RecordFlags::recording(1, 256)).encode(tonePairs(2147483647.0))));
    // A WAV with auxi, as RF64.
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The name tone.wav tells no frequency, so the centre that the program prints for this
        // file has to come from the auxi chunk.
        PcmWavWriter writer(file, 81920, 32, AuxiChunk::forRecording(14074000, 81920));
        const QByteArray frames = toneFrames();
        // The && keeps the order begin, append, finish and stops at the first step that fails. The
        // enclosing block then closes the file before the program reads it.
        ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish(1000));
    }
    // SigMF.
    const QString sigmf = dir.filePath(QStringLiteral("tone.sigmf-meta"));
    {
        QFile data(dir.filePath(QStringLiteral("tone.sigmf-data")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        SigmfDataWriter writer(data, 4);
        const QByteArray frames = toneFrames();
        ASSERT_TRUE(writer.append(reinterpret_cast<const uchar*>(frames.constData()), frames.size()));
        SigmfMeta meta;
        meta.sampleRate = 81920;
        meta.centreFrequency = 14074000;
        // Taken after the last append, so that the checksum covers all the data written.
        meta.sha512 = writer.sha512();
        ASSERT_TRUE(writeFile(sigmf, meta.toJson()));
    }

    for (const QString& input : {hex, wav, sigmf}) {
        SCOPED_TRACE(input.toStdString());
        const QString png = dir.filePath(QFileInfo(input).fileName() + QStringLiteral(".png"));
        // Width equal to the FFT length gives one column per bin, which the column check below
        // needs.
        const CliRun run = runCli({QStringLiteral("spectrogram"), input, QStringLiteral("--out"), png, QStringLiteral("--fft"),
                                   QString::number(Fft), QStringLiteral("--width"), QString::number(Fft), QStringLiteral("--height"),
                                   QStringLiteral("64"), QStringLiteral("--colormap"), QStringLiteral("turbo")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The raw data's last block repeats the last pair to its end.
        const QString frames = input == hex ? QStringLiteral("\\d+") : QString::number(Frames);
        // The path is escaped because its dots and slashes would otherwise act as a pattern. Both
        // arguments go into one arg call, so a percent sign in the path is not taken for a place
        // marker.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1: %2 frames of 2 x 32 bits at 81920 per second")
                                           .arg(QRegularExpression::escape(png), frames))
                        .match(run.out)
                        .hasMatch())
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("centre 14074000 Hz"))) << run.out.toStdString();
        // Checks both directions: the raw file must report its layout, and the WAV and SigMF
        // inputs must not.
        EXPECT_EQ(run.out.contains(QStringLiteral("layout 256")), input == hex);
        QImage image;
        ASSERT_TRUE(image.load(png));
        EXPECT_TRUE(image.rect().contains(SpectrogramImage::plotArea(Fft, 64)));
        // Zero offset lies at column 128, so the tone belongs at 128 + 40 = 168. Comparing the
        // whole list also fails if a neighbouring column reaches the strongest colour.
        EXPECT_EQ(strongestColumns(image, Fft, 64, Colormap(Colormap::Scale::Turbo)), std::vector<int>{Fft / 2 + Bin});
    }
}

TEST(SpectrogramCli, RefusesNoiseAndBadUsageWithoutWriting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const QString random = dir.filePath(QStringLiteral("File1_40960Spls_7074000Hz.HEX"));
    // The name gives a rate and a frequency, so a refusal of this file can come only from its
    // content.
    ASSERT_TRUE(writeFile(random, DeviceRecords::demoBytes(8 * 4096, 3)));
    const QString nameless = dir.filePath(QStringLiteral("nameless.hex"));
    // The opposite case: the content is a proper recording, but the name gives no sample rate.
    ASSERT_TRUE(writeFile(nameless, RecordingEncoder(RecordFlags::recording(0, 4096)).encode(tonePairs(65536))));

    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    // The first three inputs are unusable and end with 1. The other rows pass the undecodable file
    // together with a bad option and still expect 2, so the usage error has to win over the state
    // of the file.
    const Case cases[] = {
        {{random}, 1, "does not decode as a recording"},
        {{nameless}, 1, "does not tell the sample rate"},
        {{dir.filePath(QStringLiteral("missing.wav"))}, 1, "Cannot read file"},
        {{random, QStringLiteral("--fft"), QStringLiteral("1000")}, 2, "power of two"},
        {{random, QStringLiteral("--colormap"), QStringLiteral("jet")}, 2, "jet"},
        {{random, QStringLiteral("--width"), QStringLiteral("8")}, 2, "8"},
        {{random, QStringLiteral("--range"), QStringLiteral("-20:-110")}, 2, "--range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = runCli(QStringList{QStringLiteral("spectrogram")} + c.args + QStringList{QStringLiteral("--out"), png});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        // All cases share one output path, so a picture left by any of them would show here.
        EXPECT_FALSE(QFile::exists(png));
    }

    // An existing picture is replaced only when the question is answered Yes; never the input.
    ASSERT_TRUE(writeFile(png, "old"));
    const QString wav = dir.filePath(QStringLiteral("quiet.wav"));
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        PcmWavWriter writer(file, 40960, 16);
        // 4 bytes per frame, two channels of 16 bits, give 5000 frames of pure silence. Drawing
        // must cope with a level of zero throughout.
        const QByteArray frames(4 * 5000, '\0');
        ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
    }
    const CliRun no = runCli({QStringLiteral("--no"), QStringLiteral("spectrogram"), wav, QStringLiteral("--out"), png});
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_TRUE(no.err.contains(QStringLiteral("Datei schon vorhanden, überschreiben?"))) << no.err.toStdString();
    QFile old(png);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // Closed before the next run, which replaces this very file.
    old.close();
    const CliRun yes = runCli({QStringLiteral("--yes"), QStringLiteral("spectrogram"), wav, QStringLiteral("--out"), png});
    EXPECT_EQ(yes.exitCode, 0) << yes.err.toStdString();
    // The text "old" is no image, so loading succeeds only if the file was really replaced.
    EXPECT_FALSE(QImage(png).isNull());
    // Input and output are the same file here. That counts as bad usage, and --yes does not
    // override it.
    const CliRun self = runCli({QStringLiteral("--yes"), QStringLiteral("spectrogram"), png, QStringLiteral("--out"), png});
    EXPECT_EQ(self.exitCode, 2);
}

// Started without a session (root in a plain shell, a container, cron): the picture, and on
// stderr not a word from Qt about the missing runtime folder.
TEST(SpectrogramCli, SaysNothingOfTheMissingSessionWithoutOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("quiet.wav"));
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        PcmWavWriter writer(file, 40960, 16);
        const QByteArray frames(4 * 5000, '\0');
        ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
    }
    const QString png = dir.filePath(QStringLiteral("quiet.png"));
    // Taking away both display variables as well shows that drawing needs no display server.
    const CliRun run = runCliWithout({QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")},
                                     {QStringLiteral("spectrogram"), wav, QStringLiteral("--out"), png});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QImage(png).isNull());
    // Qt's warning names both the class and the variable, so either word in stderr gives it away.
    EXPECT_FALSE(run.err.contains(QStringLiteral("QStandardPaths"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << run.err.toStdString();
}

// Needs --peak: averaged over the 512 FFT frames of a row, a single burst would lose about 27 dB
// (10 * log10(512)) and fade towards the noise.
TEST(SpectrogramCli, AShortBurstInALongRecordingIsInThePicture)
{
    // 8192 FFT frames of 64 in rows of 512: one FFT frame of a tone 20 bins up, somewhere in
    // the middle of quiet noise. Each picture row stands for 512 FFT frames.
    constexpr int FrameLength = 64;
    constexpr qint64 FftFrames = 8192;
    constexpr qint64 Burst = 5003;
    constexpr int Height = 16;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("long_7074000Hz.wav"));
    {
        // May stay uninitialized because the loop fills all 8 bytes of each of the 524288 samples.
        QByteArray frames(FftFrames * FrameLength * 8, Qt::Uninitialized);
        quint32 noise = 12345;
        for (qint64 n = 0; n < FftFrames * FrameLength; ++n) {
            double i = 0;
            double q = 0;
            // True for samples 320192 to 320255, one FFT frame exactly, so the burst does not
            // spill into a neighbour.
            if (n / FrameLength == Burst) {
                const double phase = 2.0 * M_PI * 20 * double(n) / FrameLength;
                i = 0.5 * std::cos(phase);
                q = 0.5 * std::sin(phase);
            }
            // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise on
            // every run.
            noise = noise * 1664525u + 1013904223u;
            // The shift leaves values from -8192 to 8191, roughly 108 dB below full scale. Added
            // to a tone of half scale they cannot overflow.
            const qint32 hiss = qint32(noise) >> 18;
            qToLittleEndian<qint32>(qint32(std::lround(i * 2147483647.0)) + hiss, frames.data() + 8 * n);
            qToLittleEndian<qint32>(qint32(std::lround(q * 2147483647.0)) - hiss, frames.data() + 8 * n + 4);
        }
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        PcmWavWriter writer(file, 81920, 32);
        ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
    }
    const QString png = dir.filePath(QStringLiteral("long.png"));
    const CliRun run = runCli({QStringLiteral("spectrogram"), wav, QStringLiteral("--out"), png, QStringLiteral("--fft"),
                               QString::number(FrameLength), QStringLiteral("--width"), QString::number(FrameLength),
                               QStringLiteral("--height"), QString::number(Height), QStringLiteral("--peak")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(png));
    const QRect plot = SpectrogramImage::plotArea(FrameLength, Height);
    const Colormap viridis(Colormap::Scale::Viridis);
    // 5003 * 16 / 8192 is 9.77, so the burst belongs in row 9, away from the border between two
    // rows.
    const int burstRow = int(Burst * Height / FftFrames);
    for (int r = 0; r < Height; ++r) {
        // Column 32 + 20 = 52, again counted from zero offset in the middle of the plot.
        const QRgb cell = image.pixel(plot.left() + FrameLength / 2 + 20, plot.top() + r);
        // The burst is the strongest level and must get the top colour. Grey values can be
        // compared for the other rows because viridis grows steadily brighter with the level.
        if (r == burstRow)
            EXPECT_EQ(cell, viridis.colour(1.0)) << r;
        else
            EXPECT_LT(qGray(cell), qGray(viridis.colour(0.5))) << r;
    }
}

} // namespace
