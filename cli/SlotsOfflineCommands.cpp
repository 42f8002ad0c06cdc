/*
 * Prints the slots of a file as text, CSV or JSON, and changes the name or tag of one slot in
 * place. Both functions load the file into a SlotImage and take their slot lines from a SlotTable
 * built on it. Slot data goes to `out`, notices and errors to `err`, so redirected output stays
 * plain data. The edit checks its arguments first and then the file, changes the image and saves
 * once; an error on the way returns before the save.
 */
#include "cli/SlotsOfflineCommands.h"

#include "cli/CliContext.h"
#include "slots/SlotFile.h"
#include "slots/SlotTableExport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Prints nothing when no slot is missing. A gap is a notice, not a failure: runSlotsShow() still
// returns ExitOk.
void reportMissing(const SlotImage& image, const QString& file, QTextStream& err)
{
    const QList<int> missing = image.missingSlots();
    if (!missing.isEmpty())
        err << QStringLiteral("No record in \"%1\" for slot %2.").arg(file, slotNumbersText(missing)) << Qt::endl;
}

} // namespace

int runSlotsShow(const SlotsShowOptions& options, QTextStream& out, QTextStream& err)
{
    SlotImage image;
    SlotFileExtent extent;
    const QString error = loadSlotFile(options.file, image, &extent);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    SlotTable table(image, options.locale);
    table.showImage();
    if (options.json) {
        const QJsonObject document{{QStringLiteral("file"), options.file},
                                   {QStringLiteral("slots"), slotTableJson(table)}};
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    } else {
        out << (options.csv ? slotTableCsv(table) : slotTableTabText(table));
    }
    // Flushed before the notices, so that on a terminal they follow the table instead of landing
    // ahead of buffered lines.
    out.flush();
    reportMissing(image, options.file, err);
    if (extent.longerThanSlots())
        err << slotFileTooLongText(options.file, extent) << Qt::endl;
    return ExitOk;
}

int runSlotsEdit(const SlotsEditOptions& options, QTextStream& out, QTextStream& err)
{
    if (!SlotImage::isSlot(options.slot)) {
        err << QStringLiteral("--slot must be 1 to 63, not %1.").arg(options.slot) << Qt::endl;
        return ExitUsage;
    }
    if (!options.name && !options.tag) {
        err << QStringLiteral("Nothing to change: give --name TEXT or --tag T.") << Qt::endl;
        return ExitUsage;
    }
    // The table writes nothing back for an empty cell; here an empty value is a missing one.
    if ((options.name && options.name->isEmpty()) || (options.tag && options.tag->isEmpty())) {
        err << QStringLiteral("--name and --tag need a value that is not empty.") << Qt::endl;
        return ExitUsage;
    }

    if (options.name) {
        const QString refusal = slotNameRefusal(*options.name);
        // With `truncate` the refusal text is dropped and the name goes on to commitSlotCell() as
        // typed.
        if (!refusal.isEmpty() && !options.truncate) {
            err << refusal << QStringLiteral(" Nothing was changed; --truncate stores what fits.") << Qt::endl;
            return ExitUsage;
        }
    }

    SlotImage image;
    QString error = loadSlotFileToRewrite(options.file, image);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }
    // A field written into a slot the file lacks would fill the file up with empty slots, which a
    // later write would send to the device.
    if (!image.holdsSlot(options.slot)) {
        err << QStringLiteral("%1: slot %2 holds no record; the file is unchanged.").arg(options.file).arg(options.slot)
            << Qt::endl;
        return ExitFailed;
    }
    if (options.name) {
        QString cell = *options.name;
        commitSlotCell(image, SlotNameColumn, options.slot, cell);
    }
    if (options.tag) {
        QString cell = *options.tag;
        commitSlotCell(image, SlotTagColumn, options.slot, cell);
        // Reads the tag back from the record's low four bits. For "12" the first character '1' is
        // 0x31, which gives 1; "1" differs from "12", so the notice appears. For "4", 0x34 gives 4
        // and nothing is said.
        const int stored = quint8(image.bytes().at(SlotImage::recordOffset(options.slot) + SlotRecord::TagByteOffset)) & 15;
        if (QString::number(stored) != *options.tag)
            err << QStringLiteral("Tag \"%1\" stored as %2: only the first character counts.").arg(*options.tag).arg(stored)
                << Qt::endl;
    }
    // Name and tag are both in the image by now, so one save stores them together.
    error = saveSlotFile(options.file, image);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return ExitFailed;
    }

    SlotTable table(image, options.locale);
    table.showImage();
    out << slotTableTabLine(table, options.slot) << '\n';
    out.flush();
    return ExitOk;
}
