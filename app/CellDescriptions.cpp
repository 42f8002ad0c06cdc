/*
 * Turns grid cells, file list rows and plain numbers into short English texts. The slot table
 * functions look up a column's wording and join it with the slot number and the cell's text.
 * describeListRow lets FileListRow parse the row, then words the result by kind, using the number
 * helpers for size, rate and frequency. The functions keep no state, so they can be called in any
 * order.
 */
#include "app/CellDescriptions.h"

#include "recorder/FileListRow.h"
#include "recording/RecordFlags.h"

#include <QStringList>

#include <optional>

namespace {

// Writes maxDecimals places, then drops trailing zeros down to minDecimals. With 6 and 3, 7.1 goes
// from "7.100000" to "7.100"; with 3 and 0, 77 goes from "77.000" to "77." and the bare point is
// removed as well.
QString trimmedDecimals(double value, int maxDecimals, int minDecimals)
{
    QString text = QString::number(value, 'f', maxDecimals);
    const int point = int(text.indexOf(QLatin1Char('.')));
    if (point < 0)
        return text;
    while (text.size() > point + 1 + minDecimals && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

}  // namespace

QString slotColumnTitle(int column)
{
    switch (column) {
    case 1: return QStringLiteral("Name (up to 17 characters, editable)");
    case 2: return QStringLiteral("Frequency (Hz)");
    case 3: return QStringLiteral("Mode");
    case 4: return QStringLiteral("Unsigned word (0 to 65 535)");
    case 5: return QStringLiteral("Signed word (-32 768 to 32 767)");
    case 6: return QStringLiteral("kHz setting (1 kHz or 75 kHz)");
    case 7: return QStringLiteral("Ohm setting (0 Ohm or 50 Ohm)");
    case 8: return QStringLiteral("dB setting (0 dB or 20 dB)");
    case 9: return QStringLiteral("Lower band edge (k = kHz, M = MHz)");
    case 10: return QStringLiteral("Upper band edge (k = kHz, M = MHz)");
    case 11: return QStringLiteral("Tag number (0 to 15, editable)");
    default: return QString();
    }
}

QString slotColumnHeading(int column)
{
    switch (column) {
    case 0: return QStringLiteral("No.");
    case 1: return QStringLiteral("Name");
    case 2: return QStringLiteral("Frequency\n(Hz)");
    case 3: return QStringLiteral("Mode");
    case 4: return QStringLiteral("Unsigned\nword");
    case 5: return QStringLiteral("Signed\nword");
    case 6: return QStringLiteral("kHz\nsetting");
    case 7: return QStringLiteral("Ohm\nsetting");
    case 8: return QStringLiteral("dB\nsetting");
    case 9: return QStringLiteral("Lower\nedge");
    case 10: return QStringLiteral("Upper\nedge");
    case 11: return QStringLiteral("Tag");
    default: return QString();
    }
}

QString describeSlotCell(int column, int row, const QString& text)
{
    if (row <= 0)
        return column <= 0 ? QStringLiteral("Memory slots, one row per slot") : slotColumnTitle(column);
    const QString slot = QStringLiteral("Slot %1").arg(row);
    if (column <= 0)
        return slot;
    // The three texts go in with one arg call, so a percent sign with a digit inside the cell's
    // text is not taken for a placeholder.
    return QStringLiteral("%1, %2: %3").arg(slot, slotColumnTitle(column), text);
}

QString frequencyInWords(qint64 hz)
{
    // MHz keeps at least three decimals and kHz only those it needs. Six and three places reach
    // down to a single Hz, so no digit of the whole number is lost.
    if (hz >= 1'000'000)
        return QStringLiteral("%1 MHz").arg(trimmedDecimals(double(hz) / 1e6, 6, 3));
    if (hz >= 1'000)
        return QStringLiteral("%1 kHz").arg(trimmedDecimals(double(hz) / 1e3, 3, 0));
    return QStringLiteral("%1 Hz").arg(hz);
}

QString groupedNumber(qint64 value)
{
    // The sign is set aside first, or "-123" would count as four characters and become "- 123".
    QString digits = QString::number(value < 0 ? -value : value);
    // Works from the right, so an insertion does not shift the positions still to come: 1234567
    // becomes "1234 567", then "1 234 567". Stopping at 0 avoids a leading blank.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString describeListRow(const QString& rowText)
{
    const FileListRow row(rowText);
    if (row.isEmpty())
        return QString();
    if (!row.readable())
        return QStringLiteral("a row too short to read");
    // The row's size field counts kilobytes (a file header's length in 256-byte units, over 4).
    // A recording's duration does not follow from it: its blocks hold as many frames as their
    // samples compress to, so the preview says it once the file is on the PC.
    const std::optional<qint64> kilobytes = row.sizeField();
    const QString size = kilobytes ? QStringLiteral(", %1 kB").arg(groupedNumber(*kilobytes)) : QString();
    // Pictures and text are settled before the frequency and rate code are looked at; what remains
    // is worded as a record.
    if (row.isPicture())
        return QStringLiteral("screen picture") + size;
    if (row.isText())
        return QStringLiteral("text") + size;
    const std::optional<qint64> hz = row.frequencyHz();
    // A frequency that does not parse is shown as the row's own text instead of being dropped.
    const QString frequency = hz ? frequencyInWords(*hz) : row.frequencyText();
    // A negative rate code gives no sample rate or width to state, so the row's kind code is shown
    // instead.
    if (row.rateCode() < 0)
        return QStringLiteral("record of kind \"%1\", %2").arg(row.kindCode(), frequency) + size;
    const RecordFlags flags = RecordFlags::recording(row.rateCode(), 4096);
    return QStringLiteral("recording, %1 samples/s, %2-bit I/Q, %3")
               .arg(groupedNumber(flags.sampleRate()))
               .arg(8 * flags.bytesPerSample())
               .arg(frequency)
        + size;
}
