#pragma once

#include "slots/SlotImage.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Names and tags for the slots from a CSV list: a header line naming the columns Slot, Name
// (or SlotName, as the table's CSV calls it) and Tag, in any order, other columns ignored; then
// one line per slot. UTF-8, with or without a byte-order mark; lines end in LF, CR or CR LF;
// lines that start with '#' and blank lines are skipped; RFC 4180 quotes. An empty Name or Tag
// leaves that field as it is. No field may hold a control character (NUL, TAB, CR, LF, ...),
// quoted or not: a line break inside quotes refuses the list as well.

struct SlotImportEntry {
    int line = 0;   // where the entry starts, counted from 1
    int slot = 0;
    std::optional<QString> name;
    std::optional<int> tag;
};

struct SlotImportList {
    QList<SlotImportEntry> entries;
    // Empty when every line can be imported; otherwise the first line that cannot and why,
    // e.g. "line 4: slot \"64\" is not 1 to 63". Then nothing may be imported.
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// Checks every line before anything is written: the slot number 1 to 63 and given once, a name
// that can be stored (slotNameRefusal), a tag 0 to 15.
SlotImportList readSlotImport(QByteArrayView csv);

// Whether the image can take a checked list: every slot it names must hold a record, so that no
// name lands in bytes that were never read. The first entry that cannot, e.g.
// "line 7: slot 40 holds no record"; nothing when all can.
std::optional<QString> slotImportProblem(const QList<SlotImportEntry>& entries, const SlotImage& image);

// Writes the names (filled with blanks to 17) and tags ((tag AND 15) OR 192) of a checked list.
void applySlotImport(SlotImage& image, const QList<SlotImportEntry>& entries);
