#pragma once

#include "slots/SlotImage.h"
#include "slots/SlotRecord.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <array>

// The slot table's texts: one row per slot, columns 1 to 11 (column 0 is the empty fixed column).
// Numbers follow the number format of the locale given, normally the user's.

constexpr int SlotNameColumn = 1;
constexpr int SlotTagColumn = 11;
constexpr int SlotTextColumns = 12;

using SlotRowTexts = std::array<QString, SlotTextColumns>;

// Column 2: Frequency / 10 with one decimal and group separators, filled at the front to 12
// characters (the locale's group separator at lengths 5 and 9, "0" otherwise): 71000000 gives
// "07.100.000,0" in German and "07,100,000.0" in English.
QString slotFrequencyText(qint32 tenths, const QLocale& locale);
// The same value as a plain number for machines: "7100000.0".
QString slotFrequencyNumber(qint32 tenths);
// Column 5: " +" before a positive number, two blanks before zero or a negative one.
QString slotSignedWordText(qint16 value, const QLocale& locale);

// Writes the texts of one record into a row. Columns 3, 9 and 10 keep their former text when
// the record's value has no text in the column's table.
void showSlotRecord(const SlotRecord& record, SlotRowTexts& row, const QLocale& locale);

// Writes an edited cell of row (1 to 63) back into the image. Column 1: the text as 8-bit
// characters, first 17 kept, filled with blanks; the cell then shows those 17 characters.
// Column 11: (first character's code AND 15) OR 192 into the tag byte; the cell keeps what was
// typed. Any other column or row, or an empty text, writes nothing. A row whose slot holds no
// record (beyond the end of a short file, not read from the device) takes no edit either: the
// cell is emptied, as such a row shows nothing. Returns whether it wrote.
bool commitSlotCell(SlotImage& image, int column, int row, QString& cellText);

// Why a name cannot be stored as given: the characters Windows-1252 lacks, or a length past the
// 17 characters of the field. Empty when it can; commitSlotCell would then store it unchanged.
QString slotNameRefusal(const QString& name);

// Slot numbers for a message, runs joined: "4-63" or "2, 5, 7-9".
QString slotNumbersText(const QList<int>& numbers);
