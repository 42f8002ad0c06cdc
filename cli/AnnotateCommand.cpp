/*
 * Edits the SigMF annotations of one recording from the command line. The parser fills the option
 * members, and run() then opens the metadata and takes one of three paths: list, remove or add.
 * The rules between options set in addOptions() carry part of the checking, so the later code
 * reads some optionals without testing them. Adding and removing change the opened annotations
 * first and report success only once save() has succeeded.
 */
#include "cli/CliCommand.h"
#include "recording/RecordingSamples.h"
#include "recording/SigmfAnnotations.h"

#include <cmath>
#include <cstdio>

namespace {

// Rounds to whole hertz, halves away from zero, and prints through an integer: QString::number()
// on the double would give six significant digits, so 7082000 would come out as 7.082e+06.
QString hertz(double value)
{
    return QString::number(qint64(std::llround(value)));
}

class AnnotateCommand : public CliCommand {
public:
    const char* name() const override { return "annotate"; }
    const char* summary() const override
    {
        return "add, list or remove the SigMF annotations of a recording (a WAV gets a .sigmf-meta beside it), no device";
    }
    const char* example() const override
    {
        return "qvnlink-cli annotate File3_327680Spls_7100000Hz.WAV --from 12.5 --to 14 --low 7082000 --high 7086000 "
               "--label \"AM station\"";
    }

    void addOptions(CLI::App& command) override
    {
        // The parser keeps references to the members and writes to them during the parse, so this
        // object has to outlive it.
        command.add_option("REC", input_,
                           "a SigMF recording (.sigmf-meta or .sigmf-data) or a WAV (RIFF or RF64, 16 or 32 bits): its "
                           "annotations go into the .sigmf-meta of the same name, which for a WAV describes the WAV "
                           "where it is")
            ->required();
        auto* from = command.add_option("--from", from_, "the annotation starts at this second of the recording");
        auto* to = command.add_option("--to", to_, "and ends at this second");
        auto* low = command.add_option("--low", low_, "the signal's lowest frequency, Hz, absolute");
        auto* high = command.add_option("--high", high_, "its highest frequency, Hz, absolute");
        auto* label = command.add_option("--label", label_, "its name");
        // The numbers printed here are the ones --remove takes, so both have to count the same
        // order from 1.
        auto* list = command.add_flag("--list", list_, "list the annotations in the order of their starts, numbered");
        auto* remove = command.add_option("--remove", remove_, "remove annotation N, numbered as --list numbers them")
                           ->check(CLI::PositiveNumber);
        // Whatever describes a new annotation rules out listing and removing, so run() never has
        // to choose between conflicting requests.
        for (auto* option : {from, to, low, high, label}) {
            option->excludes(list);
            option->excludes(remove);
        }
        list->excludes(remove);
        // needs() binds one way only, so each pair is tied in both directions. add() relies on it:
        // it reads *to_ and *high_ after only from_ and low_ have been tested.
        from->needs(to);
        to->needs(from);
        low->needs(high);
        high->needs(low);
    }

    int run(CliContext&) override
    {
        const QString input = QString::fromStdString(input_);
        SigmfAnnotations annotations;
        if (!annotations.open(input)) {
            if (annotations.refusal() == SigmfAnnotations::Refusal::TwentyFourBits)
                std::fprintf(stderr, "%s Convert it first, e.g. qvnlink-cli convert \"%s\" --format wav16, and annotate that.\n",
                             qPrintable(annotations.errorString()), qPrintable(input));
            else
                std::fprintf(stderr, "%s\n", qPrintable(annotations.errorString()));
            return ExitFailed;
        }
        if (list_)
            return list(annotations);
        if (remove_)
            return removeOne(annotations);
        // Reached without --from when no action was given, but also with --label alone or with
        // just --low and --high, which the parser lets through.
        if (!from_)
            return usageError(QStringLiteral("say what to do: --from and --to (to add), --list or --remove N"));
        return add(annotations, input);
    }

private:
    int list(const SigmfAnnotations& annotations) const
    {
        RecordingSamples recording;
        // Listing works without the samples: if they cannot be opened the rate stays 0 and
        // positions are printed as sample numbers. At 327680 per second, sample 4096000 prints as
        // 12.500000 s.
        const double rate = recording.open(input()) ? recording.rate() : 0;
        const auto seconds = [rate](qint64 sample) {
            return rate > 0 ? QString::number(double(sample) / rate, 'f', 6) + QStringLiteral(" s") : QString::number(sample);
        };
        int number = 0;
        for (const SigmfAnnotation& a : annotations.annotations()) {
            // An annotation without a sample count has no known end, so only its start is printed.
            const QString span = a.sampleCount ? seconds(a.sampleStart) + QStringLiteral(" to ") + seconds(a.sampleStart + *a.sampleCount)
                                               : QStringLiteral("from ") + seconds(a.sampleStart);
            // "-" means neither edge is given; a single missing edge shows as "?".
            QString band = QStringLiteral("-");
            if (a.freqLowerEdge || a.freqUpperEdge)
                band = (a.freqLowerEdge ? hertz(*a.freqLowerEdge) : QStringLiteral("?")) + QStringLiteral(" to ") +
                       (a.freqUpperEdge ? hertz(*a.freqUpperEdge) : QStringLiteral("?")) + QStringLiteral(" Hz");
            std::printf("%d\t%s\t%s\t%s\n", ++number, qPrintable(span), qPrintable(band), qPrintable(a.label));
        }
        return ExitOk;
    }

    int removeOne(SigmfAnnotations& annotations) const
    {
        // Counted before the removal, which is why the closing message subtracts one.
        const int count = int(annotations.annotations().size());
        // Only the upper bound is checked here, as the option's PositiveNumber check has already
        // refused 0 and below. With 3 annotations, 3 becomes index 2 and 4 is refused.
        if (*remove_ > count)
            return usageError(QStringLiteral("--remove %1: \"%2\" has %3 annotations")
                                  .arg(*remove_)
                                  .arg(annotations.metaFileName())
                                  .arg(count));
        annotations.remove(*remove_ - 1);
        if (!annotations.save()) {
            std::fprintf(stderr, "%s\n", qPrintable(annotations.errorString()));
            return ExitFailed;
        }
        std::printf("%s: annotation %d removed, %d left\n", qPrintable(annotations.metaFileName()), *remove_, count - 1);
        return ExitOk;
    }

    // Span and band are both checked before the annotation is added, so a usage error leaves the
    // metadata unsaved.
    int add(SigmfAnnotations& annotations, const QString& input) const
    {
        // Bounds and rate from the samples themselves: a WAV directly, SigMF through its metadata.
        RecordingSamples recording;
        if (!recording.open(input)) {
            std::fprintf(stderr, "%s\n", qPrintable(recording.errorString()));
            return ExitFailed;
        }
        const double rate = recording.rate();
        const double duration = double(recording.count()) / rate;
        // Seconds become the nearest sample, and the end is exclusive: at 327680 per second, 12.5
        // to 14 gives 4096000 to 4587520, a count of 491520.
        const qint64 first = qint64(std::llround(*from_ * rate));
        const qint64 end = qint64(std::llround(*to_ * rate));
        // The sign is tested on the seconds, since a tiny negative start would round to sample 0;
        // the negated form also refuses a NaN. Comparing rounded samples refuses a span too short
        // to hold one. An end equal to the sample count is allowed.
        if (!(*from_ >= 0) || end > recording.count() || !(end > first))
            return usageError(QStringLiteral("--from %1 --to %2 is not a span of the recording, which is 0 to %3 s")
                                  .arg(*from_)
                                  .arg(*to_)
                                  .arg(duration, 0, 'f', 6));
        SigmfAnnotation annotation;
        annotation.sampleStart = first;
        annotation.sampleCount = end - first;
        annotation.label = QString::fromStdString(label_);
        if (low_) {
            if (!recording.hasCentre())
                return usageError(QStringLiteral("the centre frequency of \"%1\" is not known (no auxi chunk, no SigMF "
                                                 "frequency, no \"..._<Hz>Hz\" at the end of its name): --low and --high "
                                                 "cannot be placed in it")
                                      .arg(input));
            // I/Q samples cover half the rate on either side of the centre: 7100000 Hz at 327680
            // per second gives 6936160 to 7263840 Hz. A band touching these limits is accepted.
            const double bottom = recording.centre() - rate / 2;
            const double top = recording.centre() + rate / 2;
            if (!(*low_ >= bottom && *high_ <= top && *high_ > *low_))
                return usageError(QStringLiteral("--low %1 --high %2 Hz is not a band of the recording, which is %3 to %4 Hz")
                                      .arg(hertz(*low_), hertz(*high_), hertz(bottom), hertz(top)));
            annotation.freqLowerEdge = *low_;
            annotation.freqUpperEdge = *high_;
        }
        const int at = annotations.add(annotation);
        // Asked before save(), so the message tells of the state before the write.
        const bool made = annotations.isNew();
        if (!annotations.save()) {
            std::fprintf(stderr, "%s\n", qPrintable(annotations.errorString()));
            return ExitFailed;
        }
        std::printf("%s: annotation %d of %d%s\n", qPrintable(annotations.metaFileName()), at + 1,
                    int(annotations.annotations().size()), made ? ", the metadata made for it" : "");
        return ExitOk;
    }

    QString input() const { return QString::fromStdString(input_); }

    std::string input_;
    // Optional, so that a value of 0 differs from an option not given: --from 0 is a valid start.
    std::optional<double> from_;
    std::optional<double> to_;
    std::optional<double> low_;
    std::optional<double> high_;
    std::string label_;
    bool list_ = false;
    std::optional<int> remove_;
};

} // namespace

// The class is in an unnamed namespace, so it can only be registered from within this file.
QVN_CLI_COMMAND(AnnotateCommand)
