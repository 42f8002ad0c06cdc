#pragma once

#include <QString>

// What a cell of the window's grids holds, in words: the grids keep their designed look without
// titles, so tooltips and the status line say what a cell is.

// Column 1 to 11 of the slot table: the field and its unit, e.g. "Frequency (Hz)".
QString slotColumnTitle(int column);
// The slot table's heading of column 0 to 11: the field, and its unit where it has one; a line
// break where it would widen the column.
QString slotColumnHeading(int column);
// One cell of the slot table: "Slot 5, Frequency (Hz): 07.100.000,0". Row 0 and column 0 (the
// empty fixed cells) name the column and the slot; the corner cell says what the rows are.
QString describeSlotCell(int column, int row, const QString& text);

// A row of the device's file list, by its kind code and frequency: "recording, 81 920 samples/s,
// 32-bit I/Q, 7.074 MHz", "screen picture", "text", ... Empty for an empty row.
QString describeListRow(const QString& rowText);

// A frequency in Hz as "7.074 MHz", "77.5 kHz" or "500 Hz", with the decimals it needs.
QString frequencyInWords(qint64 hz);
// A whole number with a blank between groups of three digits: "81 920".
QString groupedNumber(qint64 value);
