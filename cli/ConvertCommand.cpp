#include "cli/ConvertCommand.h"

#include "cli/CliContext.h"
#include "cli/CliCommand.h"
#include "cli/JsonOutput.h"
#include "cli/OutputCheck.h"
#include "cli/ProgressPrinter.h"
#include "files/PlacedFile.h"
#include "recording/LayoutDetection.h"
#include "recording/NarrowbandCut.h"
#include "recording/RecordFlags.h"
#include "recording/RecordingConverter.h"
#include "recording/RecordingDecoder.h"
#include "recording/RecordingSamples.h"
#include "recording/RecordingSource.h"
#include "recording/Tuner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

const char* const Usage =
    "Usage: qvnlink-cli convert IN --out OUT | IN... --dir D  [--format wav|wav16|sigmf|sigmf16] [--auxi]\n"
    "       [--rate 40960|81920|163840|327680] [--layout 4096|2048|256] [--from S] [--to S] [--swap]\n"
    "       [--freq HZ --bandwidth HZ]\n";

int usageError(const QString& complaint)
{
    std::fprintf(stderr, "convert: %s\n%s", qPrintable(complaint), Usage);
    return ExitUsage;
}

int failed(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return ExitFailed;
}

// How an input is read: raw recorder data keeps its own path (layout found, blocks judged), the
// others are read by RecordingSource, or by RecordingSamples for a cut.
enum class InputKind { Raw, Wav, Sigmf };

InputKind inputKind(const QString& input)
{
    const QString name = QFileInfo(input).fileName().toLower();
    if (name.endsWith(QLatin1String(".sigmf-meta")) || name.endsWith(QLatin1String(".sigmf-data")))
        return InputKind::Sigmf;
    if (name.endsWith(QLatin1String(".wav")) || name.endsWith(QLatin1String(".rf64"))) {
        // Raw data saved under a WAV's name is still raw data: a WAV says so in its first bytes.
        QFile file(input);
        const QByteArray magic = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
        if (magic == "RIFF" || magic == "RF64" || !file.isOpen())
            return InputKind::Wav;
    }
    return InputKind::Raw;
}

// What is known of an input before anything is converted: where it goes, and for a cut the rate
// and centre that name it.
struct InputPlan {
    InputKind kind = InputKind::Raw;
    QString target;
    qint64 cutRate = 0;
    qint64 cutCentre = 0;
};

// A cut's base name: the "_<rate>Spls_" and "<centre>Hz" parts of a download's name carry the
// cut's rate and centre ("File3_327680Spls_7074000Hz" cut to 7084000 Hz, 12.5 kHz wide, gives
// "File3_20480Spls_7084000Hz"); a name without them gets them at its end.
QString cutBaseName(const QString& input, qint64 rate, qint64 centre)
{
    static const QRegularExpression centrePart(QStringLiteral("(\\d{1,12})Hz(?:_16)?$"));
    static const QRegularExpression ratePart(QStringLiteral("_(\\d{1,12})Spls_"));
    QString base = QFileInfo(input).completeBaseName();
    const QString centreText = QString::number(centre);
    const QRegularExpressionMatch c = centrePart.match(base);
    if (c.hasMatch())
        base.replace(c.capturedStart(1), c.capturedLength(1), centreText);
    else
        base += QLatin1Char('_') + centreText + QStringLiteral("Hz");
    const QRegularExpressionMatch r = ratePart.match(base);
    if (r.hasMatch()) {
        base.replace(r.capturedStart(1), r.capturedLength(1), QString::number(rate));
    } else {
        const qsizetype at = base.size() - centreText.size() - 2;
        const bool joined = at > 0 && base.at(at - 1) == QLatin1Char('_');
        base.insert(at, (joined ? QString() : QStringLiteral("_")) + QString::number(rate) + QStringLiteral("Spls_"));
    }
    return base;
}

// Where an input's file goes in the folder of a batch: its name (a cut's with its new rate and
// centre) with the format's ending.
QString targetInFolder(const QString& folder, const QString& input, const InputPlan& plan,
                       RecordingOutput::Format format)
{
    const QString base = plan.cutRate > 0 ? cutBaseName(input, plan.cutRate, plan.cutCentre)
                                          : QFileInfo(input).completeBaseName();
    if (RecordingOutput::isSigmf(format))
        return QDir(folder).filePath(base + QStringLiteral(".sigmf-meta"));
    return RecordingOutput::nameInFormat(QDir(folder).filePath(base + QStringLiteral(".WAV")), format);
}

// A cut's band checked against the input's before anything is written, and the rate and centre
// the cut gets. The exit code when the band does not fit (said on stderr), or nothing.
std::optional<int> planCut(const ConvertOptions& options, const QString& input, InputPlan& plan)
{
    std::optional<qint64> rate;
    std::optional<qint64> centre;
    if (plan.kind == InputKind::Raw) {
        rate = sampleRateFromFileName(input);
        centre = RecordingSource::centreFrequencyFromFileName(input);
        if (!rate) {
            std::fprintf(stderr,
                         "convert: the sample rate of \"%s\" is not known: a cut of raw recorder data needs "
                         "\"_<rate>Spls_\" in its name as a download names it\n",
                         qPrintable(input));
            return ExitUsage;
        }
    } else {
        RecordingSource source;
        if (!source.open(input))
            return failed(source.errorString());
        rate = source.sampleRate();
        centre = source.centreFrequency();
    }
    if (!centre) {
        std::fprintf(stderr,
                     "convert: the centre frequency of \"%s\" is not known (no auxi chunk, no SigMF frequency, no "
                     "\"..._<Hz>Hz\" at the end of its name): --freq cannot be placed in it\n",
                     qPrintable(input));
        return ExitUsage;
    }
    const double low = double(*centre) - double(*rate) / 2;
    const double high = double(*centre) + double(*rate) / 2;
    if (!(*options.frequency > low && *options.frequency < high)) {
        std::fprintf(stderr, "convert: --freq %lld Hz is outside the band of \"%s\", %lld to %lld Hz\n",
                     static_cast<long long>(std::llround(*options.frequency)), qPrintable(input),
                     static_cast<long long>(std::llround(low)), static_cast<long long>(std::llround(high)));
        return ExitUsage;
    }
    if (*options.bandwidth > double(*rate)) {
        std::fprintf(stderr, "convert: --bandwidth %lld Hz is wider than \"%s\" (%lld Hz)\n",
                     static_cast<long long>(std::llround(*options.bandwidth)), qPrintable(input),
                     static_cast<long long>(*rate));
        return ExitUsage;
    }
    plan.cutRate = *rate / Tuner::decimationFor(double(*rate), *options.bandwidth, Tuner::Rate::Whole);
    plan.cutCentre = std::llround(*options.frequency);
    return std::nullopt;
}

using ConvertProgress = std::function<void(qint64 done, qint64 total)>;

// The frame a second of the recording starts; saturated, as a span may name any time after the
// end and still means the end.
qint64 frameAt(double seconds, qint64 sampleRate)
{
    const double frame = std::round(seconds * double(sampleRate));
    return frame < 9e18 ? qint64(frame) : std::numeric_limits<qint64>::max();
}

// Same file names, spelled as the file system would resolve them before any of them exists.
bool sameName(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() || isSameFile(a, b);
}

// Every name a batch will write, decided before any of it is: two inputs that would write one
// file (the same name in two folders, or "x", "x.HEX" and "x.hex", which all become x.WAV) and
// an output that is one of the inputs are refused together, before anything is read or written.
// The exit code, or nothing when the batch may go on.
std::optional<int> checkBatchNames(const ConvertOptions& options, const QList<QStringList>& outputs)
{
    bool refused = false;
    for (int i = 0; i < outputs.size(); ++i) {
        for (int j = i + 1; j < outputs.size(); ++j) {
            for (const QString& name : outputs[i]) {
                const auto clash = std::find_if(outputs[j].begin(), outputs[j].end(),
                                                [&](const QString& other) { return sameName(name, other); });
                if (clash == outputs[j].end())
                    continue;
                std::fprintf(stderr,
                             "convert: \"%s\" and \"%s\" would both be written as \"%s\": convert them into "
                             "different folders\n",
                             qPrintable(options.inputs[i]), qPrintable(options.inputs[j]), qPrintable(name));
                refused = true;
                break;
            }
        }
        for (const QString& name : outputs[i]) {
            for (const QString& input : options.inputs) {
                if (sameName(name, input)) {
                    std::fprintf(stderr,
                                 "convert: \"%s\", the output of \"%s\", is the input \"%s\": the output must be "
                                 "another file\n",
                                 qPrintable(name), qPrintable(options.inputs[i]), qPrintable(input));
                    refused = true;
                }
            }
        }
    }
    if (refused) {
        std::fprintf(stderr, "convert: nothing was converted\n");
        return ExitUsage;
    }
    return std::nullopt;
}

// The layout of the input's blocks: the one given, or the one its first blocks decode in. Says
// why on stderr when there is none (exit 1), or warns when a given one does not fit.
std::optional<int> findLayout(const QString& input, const std::optional<int>& given)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(QStringLiteral("Cannot open file \"%1\". %2").arg(input, file.errorString()));
        return std::nullopt;
    }
    if (file.size() < RecordingBlockSize) {
        failed(QStringLiteral("Cannot convert \"%1\": it holds no whole block of %2 bytes (%3 bytes in all).")
                   .arg(input)
                   .arg(RecordingBlockSize)
                   .arg(file.size()));
        return std::nullopt;
    }
    const LayoutDetection detection = LayoutDetection::examineStart(file);
    const std::optional<int> found = detection.subBlockSize();
    if (given) {
        if (!detection.fits(*given)) {
            std::fprintf(stderr,
                         "convert: warning: \"%s\" does not decode as a recording with --layout %d: the WAV will "
                         "sound like noise.%s\n",
                         qPrintable(input), *given,
                         found ? qPrintable(QStringLiteral(" It decodes with --layout %1.").arg(*found)) : "");
        }
        return given;
    }
    if (!found) {
        failed(QStringLiteral("Cannot convert \"%1\": it does not decode as a recording with any block layout "
                              "(4096, 2048 or 256); it may be a text, a picture or other data. Give --layout to "
                              "convert it anyway.")
                   .arg(input));
    }
    return found;
}

// --json: what one input gave.
QJsonObject convertedJson(const QString& input, const QString& target, const ConvertOptions& options, qint64 rate,
                          const RecordingOutput::Settings& settings, const RecordingConverter::Result& result, int bits)
{
    WrittenFile file;
    file.path = result.written;
    file.files = RecordingOutput::fileNames(target, options.format);
    file.format = RecordingOutput::formatName(options.format);
    file.frames = result.frames;
    file.rate = rate;
    file.centre = settings.centreFrequency;
    file.bits = bits;
    if (result.wav16Shift)
        file.wav16Shift = *result.wav16Shift;
    QJsonObject object = file.toJson();
    object.insert(QStringLiteral("input"), QDir::toNativeSeparators(input));
    object.insert(QStringLiteral("blocks"), result.blocks);
    object.insert(QStringLiteral("damagedBlocks"), result.damagedBlocks);
    if (result.damagedBlocks > 0) {
        object.insert(QStringLiteral("firstDamagedBlock"), result.firstDamagedBlock + 1);
        object.insert(QStringLiteral("firstDamagedSecond"), double(result.firstDamagedFrame) / double(rate));
    }
    return object;
}

// One input to one target; prints the line of facts on stdout, or adds them to `json`. The exit
// code. written: the file was written (also when it holds damaged blocks, which make the code 1).
int convertOne(CliContext& context, const ConvertOptions& options, const QString& input, const QString& target,
               bool& written, QJsonArray* json = nullptr)
{
    written = false;
    std::optional<qint64> rate = options.rate;
    const bool rateFromName = !rate;
    if (!rate)
        rate = sampleRateFromFileName(input);
    if (!rate) {
        return usageError(QStringLiteral("the sample rate is missing for \"%1\": give --rate, or an input whose name "
                                         "holds \"_<rate>Spls_\" as a download names it")
                              .arg(input));
    }
    const std::optional<int> rateCode = rateCodeForSampleRate(*rate);
    if (!rateCode) {
        return usageError(QStringLiteral("invalid sample rate %1%2: expected 40960, 81920, 163840 or 327680")
                              .arg(*rate)
                              .arg(rateFromName ? QStringLiteral(" in the name of \"%1\"").arg(input) : QString()));
    }
    for (const QString& name : RecordingOutput::fileNames(target, options.format)) {
        if (const std::optional<int> refused = checkOutputFile(context, name, options.inputs))
            return *refused;
    }
    const std::optional<int> layout = findLayout(input, options.layout);
    if (!layout)
        return ExitFailed;

    const RecordFlags flags = RecordFlags::recording(*rateCode, *layout);
    RecordingOutput::Settings settings;
    settings.format = options.format;
    settings.auxi = options.auxi;
    settings.centreFrequency = RecordingSource::centreFrequencyFromFileName(input);
    settings.description = QFileInfo(input).fileName();
    RecordingConverter converter(input, target, flags, options.swap, settings);
    if (options.from || options.to)
        converter.setSpan(options.from ? frameAt(*options.from, flags.sampleRate()) : 0,
                          options.to ? std::optional<qint64>(frameAt(*options.to, flags.sampleRate())) : std::nullopt);
    ProgressPrinter printer;
    converter.setProgress([&printer](qint64 done, qint64 total) {
        DeviceOperation::Progress progress;
        progress.done = done;
        progress.total = total;
        progress.phase = QStringLiteral("converting");
        progress.percent = total > 0 ? int(done * 100 / total) : 0;
        printer.show(progress);
    });
    const RecordingConverter::Result result = converter.run();
    printer.end();
    const auto secondsOf = [&](qint64 frames) { return double(frames) / double(flags.sampleRate()); };
    if (!result.ok && result.spanPastEnd && options.from) {
        return failed(QStringLiteral("Nothing to write: \"%1\" holds %2 s of recording; --from %3 is at or after its end.")
                          .arg(input)
                          .arg(secondsOf(result.framesDecoded), 0, 'f', 3)
                          .arg(*options.from));
    }
    if (!result.ok)
        return failed(result.error);
    written = true;
    if (result.trailingBytes > 0) {
        std::fprintf(stderr,
                     "convert: the last %lld bytes of \"%s\" are less than a block of %d bytes and were not decoded\n",
                     static_cast<long long>(result.trailingBytes), qPrintable(input), RecordingBlockSize);
    }
    int bits = 8 * flags.bytesPerSample();
    if (result.wav16Shift) {
        bits = 16;
        std::fprintf(stderr,
                     "convert: \"%s\": the %d-bit samples were shifted right by %d bits to 16 bits, the loudest "
                     "sample unclipped\n",
                     qPrintable(result.written), 8 * flags.bytesPerSample(), *result.wav16Shift);
    } else if (options.format == RecordingOutput::Format::Sigmf) {
        bits = 32;
    }
    if (result.sizesUnknown) {
        std::fprintf(stderr,
                     "convert: \"%s\" is not a regular file: the WAV went in as a stream whose header gives its "
                     "sizes as unknown (0xFFFFFFFF); a 16-bit WAV (--format wav16) gives them exactly\n",
                     qPrintable(result.written));
    }
    if (json) {
        json->append(convertedJson(input, target, options, flags.sampleRate(), settings, result, bits));
    } else {
        std::printf("%s: %lld blocks, %lld frames of 2 x %d bits at %lld samples per second\n",
                    qPrintable(result.written), static_cast<long long>(result.blocks),
                    static_cast<long long>(result.frames), bits, static_cast<long long>(flags.sampleRate()));
        std::fflush(stdout);
    }
    if (result.damagedBlocks > 0) {
        // Written whole all the same: the file holds what the device kept, and the user learns
        // where to listen.
        std::fprintf(stderr,
                     "convert: \"%s\": %lld of %lld blocks do not decode as recorded data (damaged or erased "
                     "memory, or other data); the first is block %lld (byte %lld of \"%s\", %.3f s into the "
                     "recording). They were written as decoded.\n",
                     qPrintable(result.written), static_cast<long long>(result.damagedBlocks),
                     static_cast<long long>(result.blocks), static_cast<long long>(result.firstDamagedBlock + 1),
                     static_cast<long long>(result.firstDamagedBlock * RecordingBlockSize), qPrintable(input),
                     secondsOf(result.firstDamagedFrame));
        return ExitFailed;
    }
    return ExitOk;
}

// The progress bar of a conversion.
ConvertProgress progressOn(ProgressPrinter& printer, const char* phase)
{
    return [&printer, phase](qint64 done, qint64 total) {
        DeviceOperation::Progress progress;
        progress.done = done;
        progress.total = total;
        progress.phase = QString::fromLatin1(phase);
        progress.percent = total > 0 ? int(done * 100 / total) : 0;
        printer.show(progress);
    };
}

// What a WAV, RF64 or SigMF input or a cut gave: the line on stdout or the JSON, the shift on
// stderr.
void reportFrames(const ConvertOptions& options, const QString& input, const QString& target, const QString& written,
                  qint64 frames, qint64 rate, std::optional<qint64> centre, int bytesPerSample,
                  std::optional<int> wav16Shift, QJsonArray* json)
{
    int bits = options.format == RecordingOutput::Format::Sigmf ? 32 : 8 * bytesPerSample;
    if (wav16Shift) {
        bits = 16;
        std::fprintf(stderr,
                     "convert: \"%s\": the %d-bit samples were shifted right by %d bits to 16 bits, the loudest "
                     "sample unclipped\n",
                     qPrintable(written), 8 * bytesPerSample, *wav16Shift);
    }
    if (json) {
        WrittenFile file;
        file.path = written;
        file.files = RecordingOutput::fileNames(target, options.format);
        file.format = RecordingOutput::formatName(options.format);
        file.frames = frames;
        file.rate = rate;
        file.centre = centre;
        file.bits = bits;
        if (wav16Shift)
            file.wav16Shift = *wav16Shift;
        QJsonObject object = file.toJson();
        object.insert(QStringLiteral("input"), QDir::toNativeSeparators(input));
        json->append(object);
        return;
    }
    std::printf("%s: %lld frames of 2 x %d bits at %lld samples per second", qPrintable(written),
                static_cast<long long>(frames), bits, static_cast<long long>(rate));
    if (options.frequency)
        std::printf(", %lld Hz wide around %lld Hz", static_cast<long long>(std::llround(*options.bandwidth)),
                    static_cast<long long>(centre.value_or(0)));
    std::printf("\n");
    std::fflush(stdout);
}

// A WAV, RF64 or SigMF input as it is, in another format or a span of it: its frames as stored.
int convertFrames(CliContext& context, const ConvertOptions& options, const QString& input, const QString& target,
                  bool& written, QJsonArray* json)
{
    written = false;
    for (const QString& name : RecordingOutput::fileNames(target, options.format)) {
        if (const std::optional<int> refused = checkOutputFile(context, name, options.inputs))
            return *refused;
    }
    RecordingSource source;
    if (!source.open(input))
        return failed(source.errorString());
    const int frameBytes = 2 * source.bytesPerSample();
    const qint64 first = options.from ? frameAt(*options.from, source.sampleRate()) : 0;
    const qint64 end = options.to ? frameAt(*options.to, source.sampleRate()) : std::numeric_limits<qint64>::max();
    if (options.from && first >= source.expectedFrames()) {
        return failed(QStringLiteral("Nothing to write: \"%1\" holds %2 s of recording; --from %3 is at or after its end.")
                          .arg(input)
                          .arg(double(source.expectedFrames()) / source.sampleRate(), 0, 'f', 3)
                          .arg(*options.from));
    }
    RecordingOutput::Settings settings;
    settings.format = options.format;
    settings.auxi = options.auxi;
    settings.centreFrequency = source.centreFrequency();
    settings.description = QFileInfo(input).fileName();
    PlacedFile file(RecordingOutput::primaryName(target, options.format));
    RecordingOutput output(file, settings);
    if (!file.open() || !output.begin(source.sampleRate(), source.bytesPerSample()))
        return failed(output.errorString());
    ProgressPrinter printer;
    const ConvertProgress progress = progressOn(printer, "converting");
    const qint64 total = std::min(end, source.expectedFrames()) - first;
    QByteArray buffer;
    for (qint64 at = 0; at < end;) {
        const qint64 got = source.read(buffer);
        if (got < 0) {
            printer.end();
            return failed(source.errorString());
        }
        if (got == 0)
            break;
        const qint64 count = got / frameBytes;
        if (options.swap) {
            auto* frames = reinterpret_cast<uchar*>(buffer.data());
            for (qint64 i = 0; i < count; ++i)
                std::swap_ranges(frames + i * frameBytes, frames + i * frameBytes + frameBytes / 2,
                                 frames + i * frameBytes + frameBytes / 2);
        }
        const qint64 from = std::max(at, first);
        const qint64 to = std::min(at + count, end);
        if (to > from
            && !output.append(reinterpret_cast<const uchar*>(buffer.constData()) + (from - at) * frameBytes,
                              (to - from) * frameBytes)) {
            printer.end();
            return failed(output.errorString());
        }
        at += count;
        progress(std::clamp<qint64>(at - first, 0, total), total);
    }
    printer.end();
    if (!output.finish())
        return failed(output.errorString());
    written = true;
    reportFrames(options, input, target, output.mainName(), output.frames(), source.sampleRate(),
                 settings.centreFrequency, source.bytesPerSample(), output.wav16Shift(), json);
    return ExitOk;
}

// One band of any input, as a recording of its own.
int cutOne(CliContext& context, const ConvertOptions& options, const QString& input, const QString& target,
           bool& written, QJsonArray* json)
{
    written = false;
    for (const QString& name : RecordingOutput::fileNames(target, options.format)) {
        if (const std::optional<int> refused = checkOutputFile(context, name, options.inputs))
            return *refused;
    }
    RecordingSamples recording;
    if (!recording.open(input))
        return failed(recording.errorString());
    const auto sampleAt = [&](double seconds) { return frameAt(seconds, qint64(std::llround(recording.rate()))); };
    const qint64 first = options.from ? sampleAt(*options.from) : 0;
    const qint64 end = options.to ? sampleAt(*options.to) : recording.count();
    if (options.from && first >= recording.count()) {
        return failed(QStringLiteral("Nothing to write: \"%1\" holds %2 s of recording; --from %3 is at or after its end.")
                          .arg(input)
                          .arg(double(recording.count()) / recording.rate(), 0, 'f', 3)
                          .arg(*options.from));
    }
    RecordingOutput::Settings settings;
    settings.format = options.format;
    settings.auxi = options.auxi;
    settings.description = QStringLiteral("%1, %2 Hz wide around %3 Hz")
                               .arg(QFileInfo(input).fileName())
                               .arg(std::llround(*options.bandwidth))
                               .arg(std::llround(*options.frequency));
    PlacedFile file(RecordingOutput::primaryName(target, options.format));
    if (!file.open())
        return failed(file.errorText());
    ProgressPrinter printer;
    const NarrowbandCut::Result result =
        NarrowbandCut::write(recording, *options.frequency, *options.bandwidth, first, end, file, settings,
                             progressOn(printer, "cutting"));
    printer.end();
    if (!result.ok)
        return failed(result.error);
    written = true;
    reportFrames(options, input, target, result.written, result.frames, result.sampleRate,
                 std::llround(result.centre), 4, result.wav16Shift, json);
    return ExitOk;
}

} // namespace

int runConvertCommand(CliContext& context, const ConvertOptions& options)
{
    if (options.inputs.isEmpty())
        return usageError(QStringLiteral("the input file IN is required"));
    if (options.output.isEmpty() == options.folder.isEmpty())
        return usageError(QStringLiteral("give either --out OUT or --dir D"));
    if (options.inputs.size() > 1 && !options.output.isEmpty())
        return usageError(QStringLiteral("several inputs go into a folder: give --dir D instead of --out"));
    if (!options.folder.isEmpty() && QFileInfo::exists(options.folder) && !QFileInfo(options.folder).isDir())
        return usageError(QStringLiteral("not a folder: %1").arg(options.folder));
    if (options.layout && !layoutBitsForSubBlockSize(*options.layout))
        return usageError(QStringLiteral("invalid layout %1: expected 4096, 2048 or 256").arg(*options.layout));
    if (RecordingOutput::isSigmf(options.format) && PlacedFile::isStandardOutput(options.output))
        return usageError(QStringLiteral("SigMF is two files and cannot go to standard output: give --out NAME"));
    if (options.json && PlacedFile::isStandardOutput(options.output))
        return usageError(QStringLiteral("--json and --out - both want standard output: give --out NAME"));
    if (options.auxi && options.format != RecordingOutput::Format::Wav && options.format != RecordingOutput::Format::Wav16)
        return usageError(QStringLiteral("--auxi goes only with --format wav or wav16: SigMF carries no chunk"));
    // Infinity and "nan" are no time of a recording; a finite time past its end is told apart
    // once the recording's length is known.
    if ((options.from && !(std::isfinite(*options.from) && *options.from >= 0))
        || (options.to && !(std::isfinite(*options.to) && *options.to > 0)))
        return usageError(QStringLiteral("--from and --to are seconds from the start: --from 0 or later, --to after 0"));
    if (options.from && options.to && !(*options.to > *options.from))
        return usageError(QStringLiteral("--to %1 must come after --from %2").arg(*options.to).arg(*options.from));

    if (options.frequency.has_value() != options.bandwidth.has_value())
        return usageError(QStringLiteral("a cut needs both --freq and --bandwidth"));
    if (options.frequency && !(std::isfinite(*options.frequency) && *options.frequency > 0))
        return usageError(QStringLiteral("--freq is a frequency in Hz, more than 0"));
    if (options.bandwidth && !(std::isfinite(*options.bandwidth) && *options.bandwidth > 0))
        return usageError(QStringLiteral("--bandwidth must be more than 0 Hz"));
    if (options.frequency && options.swap)
        return usageError(QStringLiteral("--swap cannot go with --freq: a cut reads I and Q as recorded"));
    if (options.auxi && options.frequency && *options.frequency > double(std::numeric_limits<quint32>::max()))
        return usageError(QStringLiteral("--auxi: the centre frequency %1 Hz does not fit the auxi chunk (at most "
                                         "4294967295 Hz); cut it without --auxi")
                              .arg(std::llround(*options.frequency)));

    if (options.auxi && !options.frequency) {
        // The auxi chunk holds the centre frequency in 32 bits.
        for (const QString& input : options.inputs) {
            const std::optional<qint64> centre = RecordingSource::centreFrequencyFromFileName(input);
            if (centre && *centre > qint64(std::numeric_limits<quint32>::max())) {
                return usageError(QStringLiteral("--auxi: the centre frequency %1 Hz in the name of \"%2\" does not fit "
                                                 "the auxi chunk (at most 4294967295 Hz); convert it without --auxi")
                                      .arg(*centre)
                                      .arg(input));
            }
        }
    }

    QJsonArray converted;
    QJsonArray notConverted;
    QJsonArray* const json = options.json ? &converted : nullptr;
    // Without --json a single input's failure is said on stderr alone; the document lists it.
    const auto printDocument = [&](int code) {
        if (options.json)
            printJson(QJsonObject{{QStringLiteral("files"), converted}, {QStringLiteral("failed"), notConverted}});
        return code;
    };
    bool written = false;
    QList<InputPlan> plans;
    for (const QString& input : options.inputs) {
        InputPlan plan;
        plan.kind = inputKind(input);
        if (options.frequency) {
            if (const std::optional<int> refused = planCut(options, input, plan)) {
                if (options.inputs.size() > 1)
                    std::fprintf(stderr, "convert: nothing was converted\n");
                return *refused;
            }
        }
        plan.target = options.folder.isEmpty() ? options.output
                                               : targetInFolder(options.folder, input, plan, options.format);
        plans.append(plan);
    }
    const auto convertInput = [&](int i) {
        const QString& input = options.inputs[i];
        if (options.frequency)
            return cutOne(context, options, input, plans[i].target, written, json);
        if (plans[i].kind != InputKind::Raw)
            return convertFrames(context, options, input, plans[i].target, written, json);
        return convertOne(context, options, input, plans[i].target, written, json);
    };
    if (options.folder.isEmpty()) {
        const int code = convertInput(0);
        if (code != ExitOk && !written)
            notConverted.append(QDir::toNativeSeparators(options.inputs.first()));
        return printDocument(code);
    }
    QList<QStringList> outputs;
    for (const InputPlan& plan : plans)
        outputs.append(RecordingOutput::fileNames(plan.target, options.format));
    if (const std::optional<int> refused = checkBatchNames(options, outputs))
        return *refused;
    // A folder named for the batch is made, as a download makes its own.
    if (!QDir().mkpath(options.folder)) {
        std::fprintf(stderr, "Cannot create the folder \"%s\".\n", qPrintable(QDir::toNativeSeparators(options.folder)));
        return ExitFailed;
    }
    int worst = ExitOk;
    for (int i = 0; i < options.inputs.size(); ++i) {
        const QString& input = options.inputs[i];
        const int code = convertInput(i);
        if (code != ExitOk) {
            if (written) {
                // Written with damaged blocks: listed with what it holds, said on stderr.
            } else if (options.json) {
                notConverted.append(QDir::toNativeSeparators(input));
            } else {
                std::printf("%s: not converted\n", qPrintable(input));
                std::fflush(stdout);
            }
            worst = ExitFailed;
        }
    }
    return printDocument(worst);
}

namespace {

class ConvertCommand : public CliCommand {
public:
    const char* name() const override { return "convert"; }
    const char* summary() const override
    {
        return "a recording (.HEX, WAV, RF64, SigMF) to WAV, 16-bit WAV or SigMF, or one band of it, no device";
    }
    const char* example() const override
    {
        return "qvnlink-cli convert File3_40960Spls_7100000Hz.HEX --out File3.WAV --format wav16 --from 10 --to 70\n"
               "  qvnlink-cli convert File3_327680Spls_7100000Hz.WAV --freq 7084000 --bandwidth 9000 --dir cuts";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("IN", inputs_,
                           "a recording: WAV or RF64 (.wav, .rf64), SigMF (.sigmf-meta) or raw recorder data (.HEX "
                           "or any other name: whole 4096-byte blocks); several go with --dir")
            ->required()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        command.add_option("--out", output_,
                           "the file to write (sigmf, sigmf16: NAME.sigmf-meta or NAME; NAME.sigmf-data goes beside it); "
                           "- for standard output (wav, wav16)");
        command.add_option("--dir", folder_,
                           "the folder each input's file goes into (made if missing), named after the input without "
                           "its ending (a cut's name with its rate and centre: \"_<rate>Spls_<centre>Hz\"; wav16 with "
                           "\"_16\" before \".WAV\"); two inputs that would give one name are refused (nothing is "
                           "converted)");
        command.add_option("--format", format_,
                           "wav: as a download writes it (24 or 32 bits); wav16: 16-bit for SDR++ and SDRangel; "
                           "sigmf: SigMF (ci32_le) for IQEngine, SigDigger, SDRangel, GNU Radio; sigmf16: SigMF "
                           "(ci16_le, scaled as wav16, the shift on stderr) for Inspectrum and most SigMF readers")
            ->capture_default_str()
            ->check(CLI::IsMember({"wav", "wav16", "sigmf", "sigmf16"}));
        command.add_flag("--auxi", auxi_,
                         "wav and wav16: an \"auxi\" chunk with the centre frequency (the input's, or a cut's), for "
                         "HDSDR, SDR Console, SDRuno");
        command.add_option("--rate", rate_,
                           "raw data: samples per second per channel, 40960, 81920, 163840 or 327680 "
                           "(default: from the input's name, \"..._<rate>Spls_...\"); a WAV or SigMF says its own")
            ->check(CLI::IsMember({40960, 81920, 163840, 327680}));
        command.add_option("--layout", layout_,
                           "raw data: piece size inside a block (default: found from the first blocks)")
            ->check(CLI::IsMember({4096, 2048, 256}));
        command.add_option("--from", from_, "write from this second of the recording on");
        command.add_option("--to", to_, "write up to this second of the recording");
        command.add_flag("--swap", swap_, "Swap L/R (Invert Spectrum)");
        command.add_option("--freq", frequency_,
                           "cut one band out: its centre in Hz, absolute (the recording's centre comes from its name, "
                           "its auxi chunk or its SigMF metadata); needs --bandwidth. The cut is 32-bit I/Q at a whole "
                           "rate between the bandwidth and twice it, everything outside the band at least 60 dB down, "
                           "centred on --freq");
        command.add_option("--bandwidth", bandwidth_,
                           "the width of the band cut out, Hz (no default: say it with --freq, e.g. 9000 for an AM "
                           "station, 2700 for SSB, 12500 for narrow FM)");
        command.add_flag("--json", json_,
                         "one JSON document on stdout: for each file written its path, files, format, frames, rate, "
                         "centre and bits, and the inputs not converted");
    }

    int run(CliContext& context) override
    {
        context.json = json_;
        ConvertOptions options;
        for (const std::string& input : inputs_)
            options.inputs.append(QString::fromStdString(input));
        options.output = QString::fromStdString(output_);
        options.folder = QString::fromStdString(folder_);
        if (rate_)
            options.rate = *rate_;
        options.layout = layout_;
        options.swap = swap_;
        options.format = *RecordingOutput::formatFromName(QString::fromStdString(format_));
        options.auxi = auxi_;
        options.from = from_;
        options.to = to_;
        options.json = json_;
        options.frequency = frequency_;
        options.bandwidth = bandwidth_;
        return runConvertCommand(context, options);
    }

private:
    std::vector<std::string> inputs_;
    std::string output_;
    std::string folder_;
    std::string format_ = "wav";
    bool auxi_ = false;
    std::optional<qint64> rate_;
    std::optional<int> layout_;
    std::optional<double> from_;
    std::optional<double> to_;
    bool swap_ = false;
    bool json_ = false;
    std::optional<double> frequency_;
    std::optional<double> bandwidth_;
};

} // namespace

QVN_CLI_COMMAND(ConvertCommand)
