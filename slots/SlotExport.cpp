/*
 * Collects the numbers of the slots worth exporting once, then lets the chosen format produce the
 * bytes. The count comes from that list, whichever format is written.
 */
#include "slots/SlotExport.h"

#include "slots/SlotChannels.h"
#include "slots/SlotTable.h"
#include "slots/SlotTableExport.h"

SlotExport exportSlots(const SlotImage& image, SlotExportFormat format, const QLocale& locale)
{
    SlotExport result;
    QList<int> exported;
    for (const SlotChannel& channel : slotChannels(image))
        exported.append(channel.slot);
    result.count = int(exported.size());
    switch (format) {
    case SlotExportFormat::Csv: {
        // The table reads the image only; it wants one it may edit.
        SlotImage shown = image;
        SlotTable table(shown, locale);
        table.showImage();
        // The CSV gets the same slot numbers that were counted, so count and rows rest on one
        // choice.
        result.content = slotTableCsv(table, exported).toUtf8();
        break;
    }
    case SlotExportFormat::Gqrx: result.content = gqrxBookmarks(image); break;
    case SlotExportFormat::Sdrpp: result.content = sdrppBookmarks(image); break;
    }
    return result;
}
