/*
 * Carries out copy, swap, import and export on a slot file held in memory as a SlotImage. Copy and
 * swap check their slot numbers and then share rewriteSlotFile(), which loads, changes, saves and
 * prints the touched lines. Import does its own load and save because its list is checked in two
 * stages; export leaves the slot file as it is and writes another one. Where the slot file is
 * changed, saving is the last step that can fail, so an earlier error returns before the file is
 * touched. Bad slot numbers give ExitUsage, other failures ExitFailed.
 */
#include "cli/SlotsEditCommands.h"

#include "cli/CliContext.h"
#include "files/PlacedFile.h"
#include "slots/SlotExport.h"
#include "slots/SlotFile.h"
#include "slots/SlotImport.h"
#include "slots/SlotMoves.h"
#include "slots/SlotTableExport.h"

#include <QFile>

#include <functional>
#include <initializer_list>

namespace {

// Stops at the first number outside 1..63 and names it as the user typed it. With --from 0 --to 70
// the message is "--from must be 1 to 63, not 0." and --to is not looked at.
std::optional<int> refuseOutsideSlots(std::initializer_list<std::pair<const char*, int>> numbers, QTextStream& err)
{
    for (const auto& [what, slot] : numbers) {
        if (!SlotImage::isSlot(slot)) {
            err << QStringLiteral("%1 must be 1 to 63, not %2.").arg(QLatin1String(what)).arg(slot) << Qt::endl;
            return ExitUsage;
        }
    }
    return std::nullopt;
}

// Loads the file, changes the image and writes it back; prints the table line of each slot in
// `shown` afterwards. A change that cannot be made leaves the file alone.
int rewriteSlotFile(const QString& file, const std::function<std::optional<QString>(SlotImage&)>& change,
                    std::initializer_list<int> shown, const QLocale& locale, QTextStream& out, QTextStream& err)
{
    SlotImage image;
    QString error = loadSlotFileToRewrite(file, image);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    // `change` works on the image in memory and returns a text when it refuses, nothing when it
    // succeeded. Returning here skips the save, which keeps the promise in the message.
    if (const auto problem = change(image)) {
        err << QStringLiteral("%1: %2; the file is unchanged.").arg(file, *problem) << Qt::endl;
        return ExitFailed;
    }
    error = saveSlotFile(file, image);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    // Built from the changed image after the save, so a line is printed only once the file holds
    // it.
    SlotTable table(image, locale);
    table.showImage();
    for (const int slot : shown)
        out << slotTableTabLine(table, slot) << '\n';
    out.flush();
    return ExitOk;
}

} // namespace

int runSlotsCopy(const SlotsCopyOptions& options, QTextStream& out, QTextStream& err)
{
    if (auto refused = refuseOutsideSlots({{"--from", options.from}, {"--to", options.to}}, err))
        return *refused;
    return rewriteSlotFile(
        options.file, [&](SlotImage& image) { return copySlot(image, options.from, options.to); }, {options.to},
        options.locale, out, err);
}

int runSlotsSwap(const SlotsSwapOptions& options, QTextStream& out, QTextStream& err)
{
    if (auto refused = refuseOutsideSlots({{"A", options.first}, {"B", options.second}}, err))
        return *refused;
    return rewriteSlotFile(
        options.file, [&](SlotImage& image) { return swapSlots(image, options.first, options.second); },
        {options.first, options.second}, options.locale, out, err);
}

int runSlotsImport(const SlotsImportOptions& options, QTextStream& out, QTextStream& err)
{
    QFile csv(options.csv);
    if (!csv.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("Cannot open file \"%1\". %2").arg(options.csv, csv.errorString()) << Qt::endl;
        return ExitFailed;
    }
    // First stage: the list by itself. A bad line ends the command before the slot file is opened.
    const SlotImportList list = readSlotImport(csv.readAll());
    if (!list.ok()) {
        err << QStringLiteral("%1, %2. Nothing imported; %3 is unchanged.").arg(options.csv, list.problem, options.file)
            << Qt::endl;
        return ExitFailed;
    }
    SlotImage image;
    QString error = loadSlotFileToRewrite(options.file, image);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    // Second stage: the entries against the records of this file. It has to come before
    // applySlotImport(), whose call has no way out for a refusal.
    if (const auto problem = slotImportProblem(list.entries, image)) {
        err << QStringLiteral("%1, %2. Nothing imported; %3 is unchanged.").arg(options.csv, *problem, options.file)
            << Qt::endl;
        return ExitFailed;
    }
    applySlotImport(image, list.entries);
    error = saveSlotFile(options.file, image);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    out << QStringLiteral("%1 %2 imported from %3.")
               .arg(list.entries.size())
               .arg(list.entries.size() == 1 ? QStringLiteral("slot") : QStringLiteral("slots"), options.csv)
        << Qt::endl;
    return ExitOk;
}

int runSlotsExport(const SlotsExportOptions& options, QTextStream& out, QTextStream& err)
{
    SlotImage image;
    SlotFileExtent extent;
    QString error = loadSlotFile(options.file, image, &extent);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    // As `show` says it: what lies beyond slot 63 is not among the exported slots.
    if (extent.longerThanSlots())
        err << slotFileTooLongText(options.file, extent) << Qt::endl;
    const SlotExport exported = exportSlots(image, options.format, options.locale);
    const QByteArray& content = exported.content;

    PlacedFile file(options.output);
    // The chain stops at the first failure. A write that takes fewer bytes than content.size()
    // counts as one, and commit() is then not reached.
    if (!file.open() || file.write(content) != content.size() || !file.commit()) {
        err << file.errorText() << Qt::endl;
        return ExitFailed;
    }
    out << QStringLiteral("%1 slots written to %2.").arg(exported.count).arg(options.output) << Qt::endl;
    return ExitOk;
}
