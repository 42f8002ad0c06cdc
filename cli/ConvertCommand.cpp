#include "cli/ConvertCommand.h"

#include "cli/CliContext.h"
#include "cli/Commands.h"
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
    converter.setProgress([](qint64 done, qint64 total) {
        printProgress(QStringLiteral("Block: %1 of %2").arg(done).arg(total));
    });
    const RecordingConverter::Result result = converter.run();
    endProgress();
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
