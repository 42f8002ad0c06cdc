/*
 * Demodulates one signal of a recording into a mono WAV file. run() first checks the values that
 * need no file and asks about the output, then opens the recording and checks the frequency and
 * bandwidth against its band. Only then is the output opened, and AudioFileWriter pulls the audio
 * through the Demodulator into it while reporting progress. Bad values give exit code 2, trouble
 * with a file gives 1.
 */
#include "cli/CliCommand.h"
#include "cli/OutputCheck.h"
#include "cli/ProgressPrinter.h"
#include "files/PlacedFile.h"
#include "recording/AudioFileWriter.h"
#include "recording/Demodulator.h"
#include "recording/RecordingSamples.h"

#include <cmath>
#include <cstdio>

namespace {

class DemodCommand : public CliCommand {
public:
    const char* name() const override { return "demod"; }
    const char* summary() const override
    {
        return "the audio of one signal of a recording (AM, USB, LSB, CW, FM) as a 48 kHz WAV, no device";
    }
    const char* example() const override
    {
        return "qvnlink-cli demod File3_327680Spls_7100000Hz.WAV --freq 7084000 --mode am --out station.wav";
    }

    void addOptions(CLI::App& command) override
    {
        command.add_option("IN", input_,
                           "a recording: WAV (RIFF or RF64), raw recorder data (.HEX, with the rate in its name as a "
                           "download names it) or SigMF (.sigmf-meta)")
            ->required();
        command.add_option("--freq", frequency_,
                           "the signal's frequency in Hz, absolute (the carrier; for USB and LSB the suppressed one); "
                           "the recording's centre comes from its name, its auxi chunk or its SigMF metadata")
            ->required();
        command.add_option("--mode", mode_, "demodulation")->required()->check(CLI::IsMember({"am", "usb", "lsb", "cw", "fm"}));
        command.add_option("--bandwidth", bandwidth_,
                           "width of the band heard, Hz (default: AM 9000, USB and LSB 2700, CW 500, FM 12500)");
        command.add_option("--from", from_, "from this second of the recording on");
        command.add_option("--to", to_, "up to this second of the recording");
        command.add_option("--out", output_, "the WAV to write: mono, 16 bits, 48000 samples per second")->required();
    }

    int run(CliContext& context) override
    {
        const QString input = QString::fromStdString(input_);
        const QString output = QString::fromStdString(output_);
        // Safe to dereference only as long as each name in the parser's list for --mode is one
        // that modeFromName() knows.
        const Demodulator::Mode mode = *Demodulator::modeFromName(QString::fromStdString(mode_));
        const double bandwidth = bandwidth_.value_or(Demodulator::defaultBandwidth(mode));
        // Written as a negated comparison so that "nan" is refused too, as every comparison with
        // it is false.
        if (!(bandwidth > 0))
            return usageError(QStringLiteral("--bandwidth must be more than 0 Hz"));
        // AM and FM are not held to this limit; for them only the recording's own rate, tested
        // further down, is the bound.
        if ((mode == Demodulator::Mode::Usb || mode == Demodulator::Mode::Lsb || mode == Demodulator::Mode::Cw) &&
            bandwidth > 20000)
            return usageError(QStringLiteral("--bandwidth for %1 is at most 20000 Hz").arg(Demodulator::modeName(mode)));
        if ((from_ && !(*from_ >= 0)) || (to_ && !(*to_ > 0)))
            return usageError(QStringLiteral("--from and --to are seconds from the start: --from 0 or later, --to after 0"));
        if (from_ && to_ && !(*to_ > *from_))
            return usageError(QStringLiteral("--to %1 must come after --from %2").arg(*to_).arg(*from_));
        // Asked before the recording is opened, so that a refusal comes at once.
        if (const std::optional<int> refused = checkOutputFile(context, output, {input}))
            return *refused;

        RecordingSamples recording;
        if (!recording.open(input)) {
            std::fprintf(stderr, "%s\n", qPrintable(recording.errorString()));
            return ExitFailed;
        }
        // --freq is absolute, and without the centre there is no way to tell where in the
        // recording it lies.
        if (!recording.hasCentre()) {
            return usageError(QStringLiteral("the centre frequency of \"%1\" is not known (no auxi chunk, no SigMF "
                                             "frequency, no \"..._<Hz>Hz\" at the end of its name): --freq cannot be "
                                             "placed in it")
                                  .arg(input));
        }
        // I/Q samples cover a band as wide as their rate, half of it on each side of the centre.
        // With centre 7100000 and rate 327680 that is 6936160 to 7263840 Hz, so 7084000 lies
        // inside. The two edges themselves are refused.
        const double low = recording.centre() - recording.rate() / 2;
        const double high = recording.centre() + recording.rate() / 2;
        if (!(frequency_ > low && frequency_ < high)) {
            return usageError(QStringLiteral("--freq %1 Hz is outside the recording's band, %2 to %3 Hz")
                                  .arg(qint64(std::llround(frequency_)))
                                  .arg(qint64(std::llround(low)))
                                  .arg(qint64(std::llround(high))));
        }
        if (bandwidth > recording.rate())
            return usageError(QStringLiteral("--bandwidth %1 Hz is wider than the recording (%2 Hz)")
                                  .arg(bandwidth)
                                  .arg(recording.rate()));

        Demodulator demodulator(recording, mode, frequency_, bandwidth);
        // Turns seconds into the nearest sample index: 1.5 s at 40960 samples per second is 61440.
        const auto sampleAt = [&](double seconds) { return qint64(std::llround(seconds * recording.rate())); };
        // Without --from and --to the span runs from sample 0 to the recording's count, that is,
        // over all of it.
        demodulator.setSpan(from_ ? sampleAt(*from_) : 0, to_ ? sampleAt(*to_) : recording.count());
        PlacedFile target(output);
        // Opened after all the checks on the request, so a refused one returns before this point.
        if (!target.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(target.errorText()));
            return ExitFailed;
        }
        ProgressPrinter printer;
        const AudioFileWriter::Result result =
            AudioFileWriter::write(demodulator, target, [&printer](qint64 done, qint64 total) {
                DeviceOperation::Progress progress;
                progress.done = done;
                progress.total = total;
                progress.phase = QStringLiteral("demodulating");
                progress.percent = total > 0 ? int(done * 100 / total) : 0;
                printer.show(progress);
            });
        // Ended before the result is looked at, so that both the error and the closing line follow
        // a finished progress display.
        printer.end();
        if (!result.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return ExitFailed;
        }
        // The length is worked out from the audio written, not from --from and --to: 480000
        // samples give 10.0 s.
        std::printf("%s: %lld samples of 16 bits at 48000 per second (%.1f s), %s at %lld Hz, %lld Hz wide\n",
                    qPrintable(output), static_cast<long long>(result.samples),
                    double(result.samples) / Demodulator::AudioRate, qPrintable(Demodulator::modeName(mode).toUpper()),
                    static_cast<long long>(std::llround(frequency_)), static_cast<long long>(std::llround(bandwidth)));
        return ExitOk;
    }

private:
    std::string input_;
    std::string output_;
    double frequency_ = 0;
    std::string mode_;
    // Empty when not given; the default depends on the mode, which is known only after parsing, so
    // run() fills it in.
    std::optional<double> bandwidth_;
    std::optional<double> from_;
    std::optional<double> to_;
};

} // namespace

// Puts the command in the table that main() builds the parser from.
QVN_CLI_COMMAND(DemodCommand)
