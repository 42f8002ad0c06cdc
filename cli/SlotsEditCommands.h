#pragma once

#include "slots/SlotExport.h"

#include <QLocale>
#include <QString>
#include <QTextStream>

// The slot commands that rearrange, name and hand on the slots of a slot file, without the
// device. A changed file is written whole through a temporary file; a refused command leaves it
// byte for byte as it was.

// slots copy FILE --from A --to B: the record of A (all 256 bytes) also becomes the record of B.
struct SlotsCopyOptions {
    QString file;
    int from = 0;
    int to = 0;
    QLocale locale;
};
int runSlotsCopy(const SlotsCopyOptions& options, QTextStream& out, QTextStream& err);

// slots swap FILE A B: the two records change places.
struct SlotsSwapOptions {
    QString file;
    int first = 0;
    int second = 0;
    QLocale locale;
};
int runSlotsSwap(const SlotsSwapOptions& options, QTextStream& out, QTextStream& err);

// slots import FILE --csv LIST: names and tags from a CSV list (readSlotImport), all or nothing.
struct SlotsImportOptions {
    QString file;
    QString csv;
};
int runSlotsImport(const SlotsImportOptions& options, QTextStream& out, QTextStream& err);

// slots export FILE --format csv|gqrx|sdrpp --out OUT: the slots that are not empty, for other
// programs. The caller has checked OUT (checkOutputFile) before.
struct SlotsExportOptions {
    QString file;
    SlotExportFormat format = SlotExportFormat::Csv;
    QString output;
    QLocale locale;   // the CSV's numbers, as `slots show --csv` writes them
};
int runSlotsExport(const SlotsExportOptions& options, QTextStream& out, QTextStream& err);
