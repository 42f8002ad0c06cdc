#include "cli/ConvertCommand.h"

#include "cli/CliContext.h"
#include "cli/CliCommand.h"
#include "cli/ProgressPrinter.h"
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

namespace {

class ConvertCommand : public CliCommand {
public:
    const char* name() const override { return "convert"; }
    const char* summary() const override { return "raw recorder data saved earlier (.HEX) to a WAV file, no device"; }
    const char* example() const override
    {
        return "qvnlink-cli convert File3_40960Spls_7100000Hz.HEX --out File3.WAV --layout 4096";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("IN", input_, "raw recorder data: whole 4096-byte blocks")->required();
        command.add_option("--out", output_, "the WAV file to write")->required();
        command.add_option("--rate", rate_,
                           "samples per second per channel: 40960, 81920, 163840 or 327680 "
                           "(default: from the input's name, \"..._<rate>Spls_...\")")
            ->check(CLI::IsMember({40960, 81920, 163840, 327680}));
        command.add_option("--layout", layout_, "piece size inside a block")
            ->capture_default_str()
            ->check(CLI::IsMember({4096, 2048, 256}));
        command.add_flag("--swap", swap_, "Swap L/R (Invert Spectrum)");
    }

    int run(CliContext&) override
    {
        ConvertOptions options;
        options.input = QString::fromStdString(input_);
        options.output = QString::fromStdString(output_);
        if (rate_)
            options.rate = *rate_;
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
