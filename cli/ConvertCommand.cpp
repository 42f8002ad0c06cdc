/*
 * Converts saved recordings from the command line. ConvertCommand collects the parsed options into
 * a ConvertOptions and hands it to runConvertCommand(), which checks the values that need no file
 * first, then plans every input, then converts. With --out there is one input and one
 * convertInput() call; with --dir the planned names are compared for clashes before the first
 * input is converted. Messages go to stderr, while stdout gets a line of facts per file or, with
 * --json, one document built up in two arrays and printed at the end.
 */
#include "cli/ConvertCommand.h"

#include "cli/CliContext.h"
#include "cli/CliCommand.h"
#include "cli/JsonOutput.h"
#include "cli/OutputCheck.h"
#include "cli/ProgressPrinter.h"
#include "files/PlacedFile.h"
#include "recording/RecordFlags.h"
#include "recording/RecordingSource.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const char* const Usage =
    "Usage: qvnlink-cli convert IN --out OUT | IN... --dir D  [--format wav|wav16|sigmf|sigmf16] [--auxi]\n"
    "       [--rate 40960|81920|163840|327680] [--layout 4096|2048|256] [--from S] [--to S] [--swap]\n"
    "       [--freq HZ --bandwidth HZ]\n";

// For faults in the command line itself: the complaint is followed by the whole usage text, and
// the exit code is 2. Being a free function, it also serves runConvertCommand(), which has no
// CliCommand object to ask.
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

void say(const QString& text)
{
    // Notes and warnings use stderr because with --out - the converted recording itself may be on
    // stdout.
    std::fprintf(stderr, "convert: %s\n", qPrintable(text));
}

// Why an input was not converted, said the command's way; the exit code.
int report(Conversion::Fault fault, const QString& text)
{
    // Usage and Refused both give exit code 2, but only Usage repeats the usage text; a refused
    // input is a matter of the recording, not of how the command was typed. The rest ends in
    // failed() with code 1.
    switch (fault) {
    case Conversion::Fault::Usage:
        return usageError(text);
    case Conversion::Fault::Refused:
        say(text);
        return ExitUsage;
    case Conversion::Fault::None:
    case Conversion::Fault::Failed:
        break;
    }
    return failed(text);
}

// --json: what one input gave; raw data adds its blocks and where the first damaged one is.
QJsonObject convertedJson(const ConvertOptions& options, const Conversion::Plan& plan, const Conversion::Result& result)
{
    WrittenFile file;
    file.path = result.mainName;
    file.files = result.files;
    file.format = RecordingOutput::formatName(options.format);
    file.frames = result.frames;
    file.rate = result.rate;
    file.centre = result.centre;
    file.bits = result.bits;
    if (result.wav16Shift)
        file.wav16Shift = *result.wav16Shift;
    QJsonObject object = file.toJson();
    object.insert(QStringLiteral("input"), QDir::toNativeSeparators(plan.input));
    // The block fields are left out altogether when the result has no block count, so a reader of
    // the JSON can tell "no blocks to check" from "no damaged blocks", which is damagedBlocks 0.
    if (result.blocks) {
        object.insert(QStringLiteral("blocks"), *result.blocks);
        object.insert(QStringLiteral("damagedBlocks"), result.damagedBlocks);
        if (result.damagedBlocks > 0) {
            // The result counts blocks from 0 and the JSON from 1: index 4 is given as 5.
            object.insert(QStringLiteral("firstDamagedBlock"), result.firstDamagedBlock + 1);
            // Both sides are made double so the fraction of a second survives: frame 61440 at rate
            // 40960 gives 1.5, where whole-number division would give 1.
            object.insert(QStringLiteral("firstDamagedSecond"),
                          double(result.firstDamagedFrame) / double(result.rate));
        }
    }
    return object;
}

// One planned input: the question for its existing files, the conversion with its progress bar,
// the line of facts on stdout (or the JSON) and the warnings on stderr. The exit code. written:
// the file was written (also when it holds damaged blocks, which make the code 1).
int convertInput(CliContext& context, const ConvertOptions& options, const Conversion::Plan& plan, bool& written,
                 QJsonArray* json)
{
    // The caller passes the same variable for every input of a batch, so a value left over from
    // the previous one must not survive an early return.
    written = false;
    // A fault that concerns this input alone waits in its plan until its turn, so that the other
    // inputs of a batch are still converted.
    if (plan.fault != Conversion::Fault::None)
        return report(plan.fault, plan.faultText);
    // All names of the plan are checked before the conversion starts. When a plan has two files,
    // as SigMF does, a refusal of the second therefore leaves the first unwritten too.
    for (const QString& name : plan.files) {
        if (const std::optional<int> refused = checkOutputFile(context, name, options.inputs))
            return *refused;
    }
    ProgressPrinter printer;
    const QString phase = options.isCut() ? QStringLiteral("cutting") : QStringLiteral("converting");
    const Conversion::Result result = Conversion::run(options, plan, [&printer, &phase](qint64 done, qint64 total) {
        DeviceOperation::Progress progress;
        progress.done = done;
        progress.total = total;
        progress.phase = phase;
        // The product is formed in 64 bits before the division and the result is cut down, not
        // rounded: 3 of 8 gives 37. An unknown or zero total shows 0 instead of dividing by zero.
        progress.percent = total > 0 ? int(done * 100 / total) : 0;
        printer.show(progress);
    });
    // The progress display is closed on success and failure alike, before the first message that
    // follows it.
    printer.end();
    // What counts is whether a file came out, not the fault: a result with damaged blocks is
    // written and goes on to be listed below.
    if (!result.written)
        return report(result.fault, result.error);
    written = true;
    for (const QString& warning : result.warnings)
        say(warning);
    if (json) {
        // Only collected here; runConvertCommand() prints the document once, after the last input.
        json->append(convertedJson(options, plan, result));
    } else {
        std::printf("%s\n", qPrintable(Conversion::summary(options, result)));
        // Flushed per file so that, with stdout going to a pipe, each line of facts appears as its
        // file is finished and not in one lump at the end.
        std::fflush(stdout);
    }
    // Damage is told after the facts of the file, which stays in place; the exit code still
    // becomes 1 so that a script notices.
    if (!result.damage.isEmpty()) {
        say(result.damage);
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

// The steps go from cheap to costly: option values, centre frequencies in file names, plans for
// all inputs, name clashes, the folder, and last the conversions. Up to the folder step a return
// leaves nothing written, so a new check that should stop a whole batch belongs before it.
int runConvertCommand(CliContext& context, const ConvertOptions& options)
{
    if (options.inputs.isEmpty())
        return usageError(QStringLiteral("the input file IN is required"));
    // The two sides are equal when both options are missing or both are given; either way the
    // destination is not clear. Past this line exactly one of them is set, which the choice
    // between single file and batch below relies on.
    if (options.output.isEmpty() == options.folder.isEmpty())
        return usageError(QStringLiteral("give either --out OUT or --dir D"));
    // Together with the checks above this means that --out comes with exactly one input.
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
    // Both values are known to be finite here. Equal times are refused as well: --from 10 --to 10
    // would be a span of no length.
    if (options.from && options.to && !(*options.to > *options.from))
        return usageError(QStringLiteral("--to %1 must come after --from %2").arg(*options.to).arg(*options.from));

    // True when just one of the two is given. From here on, testing frequency alone is enough to
    // know that a cut is wanted.
    if (options.frequency.has_value() != options.bandwidth.has_value())
        return usageError(QStringLiteral("a cut needs both --freq and --bandwidth"));
    // The isfinite() test is needed beside the comparison, because infinity is also more than 0.
    if (options.frequency && !(std::isfinite(*options.frequency) && *options.frequency > 0))
        return usageError(QStringLiteral("--freq is a frequency in Hz, more than 0"));
    if (options.bandwidth && !(std::isfinite(*options.bandwidth) && *options.bandwidth > 0))
        return usageError(QStringLiteral("--bandwidth must be more than 0 Hz"));
    if (options.frequency && options.swap)
        return usageError(QStringLiteral("--swap cannot go with --freq: a cut reads I and Q as recorded"));
    // A cut is centred on --freq, so its own centre is what must fit the chunk, whatever the
    // input's name says: 4294967295 passes and 5000000000 is refused.
    if (options.auxi && options.frequency && *options.frequency > double(std::numeric_limits<quint32>::max()))
        return usageError(QStringLiteral("--auxi: the centre frequency %1 Hz does not fit the auxi chunk (at most "
                                         "4294967295 Hz); cut it without --auxi")
                              .arg(std::llround(*options.frequency)));

    // Without a cut the centre is the input's own. Only centres given in file names are tested
    // here, since no file has been opened yet; a name without one passes. A single name that does
    // not fit refuses the whole batch.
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
    // A null pointer tells convertInput() to print its line of facts on stdout; otherwise it
    // appends to the array.
    QJsonArray* const json = options.json ? &converted : nullptr;
    // Without --json a single input's failure is said on stderr alone; the document lists it.
    const auto printDocument = [&](int code) {
        // The arrays are captured by reference, so the document shows what they hold at the time
        // of the call. The code is passed through unchanged, which lets a caller return and print
        // in one statement.
        if (options.json)
            printJson(QJsonObject{{QStringLiteral("files"), converted}, {QStringLiteral("failed"), notConverted}});
        return code;
    };
    bool written = false;
    QList<Conversion::Plan> plans;
    for (const QString& input : options.inputs) {
        const Conversion::Plan plan = Conversion::plan(options, input);
        // A fault marked this way ends the run while nothing has been converted, and no JSON
        // document is printed for it. Other faults stay in the plan for convertInput() to report.
        if (plan.stopsAll) {
            const int code = report(plan.fault, plan.faultText);
            if (options.inputs.size() > 1)
                std::fprintf(stderr, "convert: nothing was converted\n");
            return code;
        }
        // One plan is added per input and in the same order; the batch loop below pairs the two
        // lists by index.
        plans.append(plan);
    }
    if (options.folder.isEmpty()) {
        const int code = convertInput(context, options, plans.first(), written, json);
        // A file with damaged blocks also gives a code other than 0, but it is already listed
        // under "files". Testing written keeps it from appearing under "failed" as well.
        if (code != ExitOk && !written)
            notConverted.append(QDir::toNativeSeparators(options.inputs.first()));
        return printDocument(code);
    }
    // Every name the batch writes is decided before any of it is: nothing is read or written
    // when two inputs would write one file or an output is one of the inputs.
    const QStringList clashes = Conversion::clashes(options, plans);
    if (!clashes.isEmpty()) {
        for (const QString& clash : clashes)
            say(clash);
        say(QStringLiteral("nothing was converted"));
        return ExitUsage;
    }
    // A folder named for the batch is made, as a download makes its own.
    if (!QDir().mkpath(options.folder)) {
        // mkpath() makes missing parent folders too and succeeds when the folder is already there,
        // so a repeated run into the same folder does not end here.
        std::fprintf(stderr, "Cannot create the folder \"%s\".\n", qPrintable(QDir::toNativeSeparators(options.folder)));
        return ExitFailed;
    }
    int worst = ExitOk;
    for (int i = 0; i < options.inputs.size(); ++i) {
        const QString& input = options.inputs[i];
        const int code = convertInput(context, options, plans[i], written, json);
        if (code != ExitOk) {
            if (written) {
                // Written with damaged blocks: listed with what it holds, said on stderr.
            } else if (options.json) {
                notConverted.append(QDir::toNativeSeparators(input));
            } else {
                // This goes to stdout, so that a batch leaves a line there for every input,
                // converted or not; the reason has already been given on stderr.
                std::printf("%s: not converted\n", qPrintable(input));
                std::fflush(stdout);
            }
            // Whatever code an input returned, the batch ends with 1: results of 0, 2 and 0 give
            // 1. Code 2 is kept for runs that stopped before converting.
            worst = ExitFailed;
        }
    }
    return printDocument(worst);
}

namespace {

// CLI11 writes the parsed values straight into the members, which therefore have to outlive the
// parsing; run() then copies them into the request. Only the lists of allowed values are checked
// by the parser, the ranges and combinations by runConvertCommand().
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
        // The flag is set in the context as well as in the options, because code that is given
        // only the context has to know that stdout is reserved.
        context.json = json_;
        ConvertOptions options;
        for (const std::string& input : inputs_)
            options.inputs.append(QString::fromStdString(input));
        options.output = QString::fromStdString(output_);
        options.folder = QString::fromStdString(folder_);
        // Without --rate the request keeps its own default; the layout is optional in the request
        // too and is passed on as it is, empty or not.
        if (rate_)
            options.rate = *rate_;
        options.layout = layout_;
        options.swap = swap_;
        // Dereferenced without a test because the parser lets only the four listed names through.
        // A name added to that list must also be known to formatFromName(), or this reads an empty
        // optional.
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
    // An empty optional means that the option was not given, which a plain number could not
    // express: --from 0 is a valid value and differs from no --from.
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

// Defines a constant whose constructor adds the command to the table during static initialisation,
// which is why the class can stay in an unnamed namespace.
QVN_CLI_COMMAND(ConvertCommand)
