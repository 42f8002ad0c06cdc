#pragma once

#include "slots/SlotImage.h"

#include <QByteArray>
#include <QLocale>

// The slots that are not empty, as a file for other receiver programs. The command line's
// `slots export` and the slot page's File > Export write the same bytes through this.

enum class SlotExportFormat {
    Csv,     // the table's columns as `slots show --csv` writes them (slotTableCsv)
    Gqrx,    // GQRX's bookmarks.csv (gqrxBookmarks)
    Sdrpp,   // an SDR++ frequency-manager list (sdrppBookmarks)
};

struct SlotExport {
    QByteArray content;
    int count = 0;   // how many slots it holds
};

// `locale` is the CSV table's, for the columns it words; its numbers are plain whatever it is.
SlotExport exportSlots(const SlotImage& image, SlotExportFormat format, const QLocale& locale = QLocale());
