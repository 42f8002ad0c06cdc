/*
 * Keeps one progress line on a terminal's stderr. show() either draws a line or parks it in
 * pending_, draw() does the writing, and end() draws what is parked, breaks the line and clears
 * the state for the next operation.
 */
#include "cli/ProgressPrinter.h"

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int MinRedrawMs = 100;
}

ProgressPrinter::ProgressPrinter() : terminal_(isatty(STDERR_FILENO) != 0) {}

QString ProgressPrinter::lineFor(const DeviceOperation::Progress& progress)
{
    // Without a total only the count is shown: "Load 12" instead of "Load 12 of 48  25%".
    if (progress.total <= 0)
        return QStringLiteral("%1 %2").arg(progress.phase).arg(progress.done);
    return QStringLiteral("%1 %2 of %3  %4%")
        .arg(progress.phase)
        .arg(progress.done)
        .arg(progress.total)
        .arg(progress.percent);
}

void ProgressPrinter::show(const DeviceOperation::Progress& progress)
{
    if (!terminal_)
        return;
    const QString line = lineFor(progress);
    const bool newPhase = progress.phase != phase_;
    phase_ = progress.phase;
    if (line == line_)
        return;
    // The timer is invalid until the first draw, so the first line is not held back.
    if (!newPhase && sinceShown_.isValid() && sinceShown_.elapsed() < MinRedrawMs) {
        pending_ = line;
        return;
    }
    draw(line);
}

void ProgressPrinter::draw(const QString& line)
{
    // The carriage return goes back to the line's start and the escape sequence clears to its end,
    // so a shorter line leaves no remains.
    std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
    std::fflush(stderr);
    line_ = line;
    pending_.clear();
    shown_ = true;
    sinceShown_.start();
}

// A repeated call prints nothing, so several signals and the destructor may each end the line.
void ProgressPrinter::end()
{
    if (!pending_.isEmpty() && pending_ != line_)
        draw(pending_);
    pending_.clear();
    if (!shown_)
        return;
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    shown_ = false;
    line_.clear();
    phase_.clear();
}
