#pragma once

#include "slots/SlotTable.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The slot table as text for the terminal: one line per slot 1 to 63.

// The slot number and the 11 column texts, separated by TABs, each line ending in "\n". Every
// text is escaped as device text is for a terminal (escapedDeviceText), so that every slot is
// one line of exactly 12 fields and no control byte reaches the terminal.
QString slotTableTabText(const SlotTable& table);
// The line of one slot (1 to 63) as above, without its "\n".
QString slotTableTabLine(const SlotTable& table, int row);
// RFC 4180 CSV: a header row of column names, then one record per slot, lines ending in CRLF;
// a field with a comma, a quote, CR or LF is quoted and otherwise written exactly. Frequency and
// the two words are plain numbers ("7100000.0", "-700"), whatever the locale.
QString slotTableCsv(const SlotTable& table);
// The same with the records of the given rows (slots) only, in the order given.
QString slotTableCsv(const SlotTable& table, const QList<int>& rows);
// One JSON object per slot 1 to 63: {"slot": N, "held": false} for a slot without a record,
// otherwise also the name (decoded from Windows-1252 as the table shows it), "frequency" in Hz,
// the coded fields as the numbers stored ("modeCode", "kilohertzFlag", "ohmFlag", "decibelFlag",
// "lowerEdgeChoice", "upperEdgeChoice", "tag"), "unsignedWord" and "signedWord", and the table's
// words for the three choices ("mode", "lowerEdge", "upperEdge"; null where it has none).
QJsonArray slotTableJson(const SlotTable& table);
