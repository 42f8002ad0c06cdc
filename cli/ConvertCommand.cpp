#include "cli/ConvertCommand.h"

#include "cli/CliContext.h"
// The command registers in the CLI's command table where there is one; otherwise the hand-written
// parser of main.cpp calls runConvert().
#if __has_include("cli/CliCommand.h")
#define QVN_CONVERT_IN_TABLE 1
#include "cli/CliCommand.h"
#include "cli/ProgressPrinter.h"
#else
#define QVN_CONVERT_IN_TABLE 0
#include "cli/Commands.h"
#endif
#include "recorder/RecordFlags.h"
#include "recorder/RecordingConverter.h"
#include "recorder/RecordingDecoder.h"

#include <cstdio>

namespace {

const char* const Usage =
    "Usage: qvnlink-cli convert IN --out OUT [--rate 40960|81920|163840|327680] [--layout 4096|2048|256] [--swap]\n";

int usageError(const QString& complaint)
{
    std::fprintf(stderr, "convert: %s\n%s", qPrintable(complaint), Usage);
    return ExitUsage;
}

} // namespace

int runConvertCommand(const ConvertOptions& options)
{
    if (options.input.isEmpty())
        return usageError(QStringLiteral("the input file IN is required"));
    if (options.output.isEmpty())
        return usageError(QStringLiteral("--out OUT is required"));

    const std::optional<quint8> layoutBits = layoutBitsForSubBlockSize(options.layout);
    if (!layoutBits)
        return usageError(QStringLiteral("invalid layout %1: expected 4096, 2048 or 256").arg(options.layout));

    std::optional<qint64> rate = options.rate;
    const bool rateFromName = !rate;
    if (!rate)
        rate = sampleRateFromFileName(options.input);
    if (!rate) {
        return usageError(QStringLiteral("the sample rate is missing: give --rate, or an input whose name holds "
                                         "\"_<rate>Spls_\" as a download names it"));
    }
    const std::optional<int> rateCode = rateCodeForSampleRate(*rate);
    if (!rateCode) {
        return usageError(QStringLiteral("invalid sample rate %1%2: expected 40960, 81920, 163840 or 327680")
                              .arg(*rate)
                              .arg(rateFromName ? QStringLiteral(" in the input's name") : QString()));
    }

    const RecordFlags flags(quint8(*rateCode << 6) | *layoutBits);
    RecordingConverter converter(options.input, options.output, flags, options.swap);
#if QVN_CONVERT_IN_TABLE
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
#else
    converter.setProgress([](qint64 done, qint64 total) {
        printProgress(QStringLiteral("Block: %1 of %2").arg(done).arg(total));
    });
    const RecordingConverter::Result result = converter.run();
    endProgress();
#endif
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return ExitFailed;
    }
    if (result.trailingBytes > 0) {
        std::fprintf(stderr,
                     "convert: the last %lld bytes of \"%s\" are less than a block of %d bytes and were not decoded\n",
                     static_cast<long long>(result.trailingBytes), qPrintable(options.input), RecordingBlockSize);
    }
    std::printf("%s: %lld blocks, %llu frames of 2 x %d bits at %lld samples per second\n",
                qPrintable(options.output), static_cast<long long>(result.blocks),
                static_cast<unsigned long long>(result.dataSize / quint64(flags.frameBytes())),
                8 * flags.bytesPerSample(), static_cast<long long>(flags.sampleRate()));
    return ExitOk;
}

#if QVN_CONVERT_IN_TABLE

namespace {

class ConvertCommand : public CliCommand {
public:
    const char* name() const override { return "convert"; }
    const char* summary() const override { return "turn raw recorder data saved earlier (.HEX) into a WAV file, no device"; }
    const char* example() const override
    {
        return "qvnlink-cli convert File3_81920Spls_7074000Hz.HEX --out File3.wav --layout 256 --swap";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("IN", input_, "raw recorder data: the whole 4096-byte blocks of a recording")->required();
        command.add_option("--out", output_, "the WAV file to write")->required();
        command.add_option("--rate", rate_,
                           "samples per second per channel: 40960, 81920, 163840 or 327680 "
                           "(default: the \"_<rate>Spls_\" part of IN's name)");
        command.add_option("--layout", layout_, "how the recorder divided its blocks: 4096, 2048 or 256")
            ->capture_default_str();
        command.add_flag("--swap", swap_, "Swap L/R (Invert Spectrum)");
    }

    // The values are checked by runConvertCommand, which the hand-written parser shares.
    int run(CliContext&) override
    {
        ConvertOptions options;
        options.input = QString::fromStdString(input_);
        options.output = QString::fromStdString(output_);
        options.rate = rate_;
        options.layout = layout_;
        options.swap = swap_;
        return runConvertCommand(options);
    }

private:
    std::string input_;
    std::string output_;
    std::optional<qint64> rate_;
    int layout_ = 4096;
    bool swap_ = false;
};

} // namespace

QVN_CLI_COMMAND(ConvertCommand)

#else

// The command for the hand-written parser of main.cpp.
int runConvert(CliContext& context)
{
    ConvertOptions options;
    const QStringList& args = context.args;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--swap")) {
            options.swap = true;
            continue;
        }
        if (!a.startsWith(QLatin1Char('-'))) {
            if (!options.input.isEmpty())
                return usageError(QStringLiteral("more than one input file: \"%1\"").arg(a));
            options.input = a;
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(QStringLiteral("unknown argument or missing value: \"%1\"").arg(a));
        const QString value = args.at(++i);
        if (a == QLatin1String("--out")) {
            options.output = value;
        } else if (a == QLatin1String("--rate") || a == QLatin1String("--layout")) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok)
                return usageError(QStringLiteral("%1 needs a whole number, not \"%2\"").arg(a, value));
            if (a == QLatin1String("--rate"))
                options.rate = number;
            else if (!layoutBitsForSubBlockSize(int(qMin<qint64>(number, 1 << 30))))
                return usageError(QStringLiteral("invalid layout %1: expected 4096, 2048 or 256").arg(value));
            else
                options.layout = int(number);
        } else {
            return usageError(QStringLiteral("unknown argument \"%1\"").arg(a));
        }
    }
    return runConvertCommand(options);
}

#endif
