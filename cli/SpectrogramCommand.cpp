/*
 * Turns a whole recording into one picture file and prints a line of facts about it. run() checks
 * the arguments and the output file first, then feeds the samples piece by piece from
 * RecordingSource to SpectrogramBuilder. The finished grid goes through SpectrogramImage::render()
 * with axes taken from the source, and the picture is written after that. An error before the
 * writing step ends the command with a message and without a new picture.
 */
#include "cli/CliCommand.h"
#include "display/BitmapWriter.h"
#include "recording/Colormap.h"
#include "cli/OutputCheck.h"
#include "recording/RecordingSource.h"
#include "recording/SpectrogramBuilder.h"
#include "recording/SpectrogramImage.h"

#include <QFileInfo>
#include <QImageWriter>

#include <cstdio>

namespace {

// "LOW:HIGH" in dBFS, low below high; none for anything else.
std::optional<std::pair<float, float>> rangeFromText(const QString& text)
{
    // "-110:-20" gives two parts and the pair (-110, -20); "-110" alone or "1:2:3" is refused.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool lowOk = false;
    bool highOk = false;
    const float low = parts[0].trimmed().toFloat(&lowOk);
    const float high = parts[1].trimmed().toFloat(&highOk);
    // Written as !(low < high) so that a NaN, which toFloat() accepts as "nan", is refused too; a
    // test for low >= high would let it through.
    if (!lowOk || !highOk || !(low < high))
        return std::nullopt;
    return std::make_pair(low, high);
}

class SpectrogramCommand : public CliCommand {
public:
    const char* name() const override { return "spectrogram"; }
    const char* summary() const override
    {
        return "a picture of a whole recording's spectrum over time (.WAV, .HEX or SigMF), no device";
    }
    bool drawsText() const override { return true; }
    const char* example() const override
    {
        return "qvnlink-cli spectrogram File3_81920Spls_14074000Hz.WAV --out File3.png --colormap turbo";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("IN", input_,
                           "a recording: WAV (RIFF or RF64), raw recorder data (.HEX, with the rate in its name as a "
                           "download names it; the block layout is found) or SigMF (.sigmf-meta)")
            ->required();
        command.add_option("--out", output_, "the picture to write (.png, or another ending Qt writes)")->required();
        command.add_option("--fft", fft_, "FFT size: a power of two from 16 to 65536")->capture_default_str();
        command.add_option("--width", width_, "columns of the spectrum, 16 to 8192")
            ->capture_default_str()
            ->check(CLI::Range(16, 8192));
        command.add_option("--height", height_, "rows from the start to the end of the recording, 16 to 8192")
            ->capture_default_str()
            ->check(CLI::Range(16, 8192));
        command.add_option("--colormap", colormap_, "colour scale")
            ->capture_default_str()
            ->check(CLI::IsMember({"viridis", "turbo"}));
        command.add_flag("--peak", peak_, "each row shows the strongest level of its time instead of the average");
        command.add_option("--range", range_,
                           "LOW:HIGH, the levels in dBFS of the first and the last colour, e.g. -110:-20 (default: "
                           "from the recording's noise floor to its peaks)");
    }

    int run(CliContext& context) override
    {
        // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 &
        // 999 is 992. The range test comes first, as 0 would pass the bit test.
        if (fft_ < 16 || fft_ > 65536 || (fft_ & (fft_ - 1)) != 0)
            return usageError(QStringLiteral("--fft must be a power of two from 16 to 65536, not %1").arg(fft_));
        std::optional<std::pair<float, float>> range;
        if (!range_.empty()) {
            range = rangeFromText(QString::fromStdString(range_));
            if (!range)
                return usageError(QStringLiteral("--range must be LOW:HIGH in dBFS with LOW below HIGH, e.g. -110:-20, "
                                                 "not \"%1\"")
                                      .arg(QString::fromStdString(range_)));
        }
        const QString input = QString::fromStdString(input_);
        const QString output = QString::fromStdString(output_);
        const QFileInfo outInfo(output);
        // Lower case, so File3.PNG is accepted like File3.png. bmp passes without asking Qt's
        // list; other endings must be in it, and a name without an ending is refused.
        const QByteArray suffix = outInfo.suffix().toLower().toLatin1();
        if (suffix != "bmp" && !QImageWriter::supportedImageFormats().contains(suffix))
            return usageError(QStringLiteral("cannot write \"%1\": unknown picture type").arg(output));
        // Comes before the recording is opened, so a refusal costs no reading.
        if (const std::optional<int> refused = checkOutputFile(context, output, {input}))
            return *refused;

        RecordingSource source;
        if (!source.open(input)) {
            std::fprintf(stderr, "%s\n", qPrintable(source.errorString()));
            return ExitFailed;
        }
        // Every FFT frame, so that a burst shorter than a row is in the picture.
        SpectrogramBuilder builder(fft_, width_, height_,
                                   peak_ ? SpectrogramBuilder::Summary::Maximum : SpectrogramBuilder::Summary::Average);
        builder.expectFrames(source.expectedFrames());
        QByteArray piece;
        // read() gives the number of frames in `piece`, 0 at the end and a negative number on an
        // error. The loop ends on 0 alone, so the test inside keeps an error from passing for the
        // end of the recording.
        for (qint64 n; (n = source.read(piece)) != 0;) {
            if (n < 0) {
                std::fprintf(stderr, "%s\n", qPrintable(source.errorString()));
                return ExitFailed;
            }
            builder.addFrames(reinterpret_cast<const uchar*>(piece.constData()), n, source.bytesPerSample());
        }
        const SpectrogramBuilder::Grid grid = builder.finish();
        // A recording can open and read without an error and still hold nothing; it is caught
        // here, before an empty grid is drawn.
        if (grid.frames == 0) {
            std::fprintf(stderr, "Cannot read file \"%s\". It holds no samples.\n", qPrintable(input));
            return ExitFailed;
        }

        SpectrogramImage::Axes axes;
        // An unknown centre frequency becomes 0 for the axis; the facts line below leaves it out
        // instead.
        axes.centreHz = double(source.centreFrequency().value_or(0));
        axes.sampleRate = source.sampleRate();
        axes.title = QFileInfo(input).fileName();
        // fromName() is dereferenced without a test because the option's IsMember check lets
        // through viridis and turbo alone. A name added there must be known to Colormap as well.
        const QImage image = SpectrogramImage::render(grid, axes, *Colormap::fromName(QString::fromStdString(colormap_)), range);
        const QString failure = writePictureFile(image, output);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return ExitFailed;
        }
        // A frame is a pair of values, hence "2 x": 2 bytes per value print as "2 x 16 bits".
        // 81920 frames at 20000 per second come to 4.096 s, printed as 4.1.
        QString facts = QStringLiteral("%1: %2 frames of 2 x %3 bits at %4 per second (%5 s)")
                            .arg(output)
                            .arg(grid.frames)
                            .arg(8 * source.bytesPerSample())
                            .arg(source.sampleRate())
                            .arg(double(grid.frames) / source.sampleRate(), 0, 'f', 1);
        if (source.centreFrequency())
            facts += QStringLiteral(", centre %1 Hz").arg(*source.centreFrequency());
        if (source.subBlockSize())
            facts += QStringLiteral(", layout %1").arg(*source.subBlockSize());
        std::printf("%s\n", qPrintable(facts));
        return ExitOk;
    }

private:
    std::string input_;
    std::string output_;
    // The initial values here are also the defaults in the help, since capture_default_str() reads
    // them in addOptions(). They go through the same test in run() as a typed value.
    int fft_ = 1024;
    int width_ = 1024;
    int height_ = 512;
    std::string colormap_ = "viridis";
    bool peak_ = false;
    // Empty means not given: run() then hands render() no levels, and the colours follow the
    // recording.
    std::string range_;
};

} // namespace

QVN_CLI_COMMAND(SpectrogramCommand)
