/*
 * Converts between record fields and the texts of a table row. showSlotRecord() fills a row from a
 * record, while commitSlotCell() takes an edited name or tag cell back into the image, writing
 * just that field's bytes. The last two functions build message texts: why a name does not fit,
 * and slot numbers with runs joined.
 */
#include "slots/SlotTexts.h"

#include "slots/Windows1252.h"

#include <QStringList>

namespace {

const char* const ModeTexts[] = {"Auto", "DSB", "LSB", "USB", "SSB", "CW"};
const char* const LowerEdgeTexts[] = {"Auto", "1,8M", "3,5M", "7,0M", "10M", "14M", "50M", "AUS"};
const char* const UpperEdgeTexts[] = {"Auto", "170k", "2,0M", "3,8M", "7,2M", "11M", "54M", "AUS"};

template <size_t N>
void showChoice(const char* const (&texts)[N], quint8 value, QString& cell)
{
    // N is the length of the table passed in: mode 6 lies past the six mode texts and leaves the
    // cell as it was.
    if (value < N)
        cell = QString::fromLatin1(texts[value]);
}

} // namespace

QString slotFrequencyText(qint32 tenths, const QLocale& locale)
{
    // An int32 in tenths has at most ten significant digits, and one decimal of value / 10 is
    // exact, so the double never rounds.
    QString text = locale.toString(double(tenths) / 10.0, 'f', 1);
    const QString separator = locale.groupSeparator();
    // In German, 5 tenths start as "0,5", grow to "000,5", take a "." at length 5 and another at
    // 9, and end as "00.000.000,5".
    while (text.size() < 12) {
        if (text.size() == 5 || text.size() == 9)
            text.prepend(separator);
        else
            text.prepend(QLatin1Char('0'));
    }
    return text;
}

QString slotFrequencyNumber(qint32 tenths)
{
    // The C locale fixes "." as the decimal point, whatever the user's settings.
    return QLocale::c().toString(double(tenths) / 10.0, 'f', 1).remove(QLocale::c().groupSeparator());
}

QString slotSignedWordText(qint16 value, const QLocale& locale)
{
    return (value > 0 ? QStringLiteral(" +") : QStringLiteral("  ")) + locale.toString(value);
}

void showSlotRecord(const SlotRecord& record, SlotRowTexts& row, const QLocale& locale)
{
    row[1] = fromWindows1252(record.slotName());
    row[2] = slotFrequencyText(record.frequency(), locale);
    showChoice(ModeTexts, record.mode(), row[3]);
    row[4] = locale.toString(record.unsignedWord());
    row[5] = slotSignedWordText(record.signedWord(), locale);
    // For the three flags, any nonzero byte counts as set.
    row[6] = record.kilohertzFlag() ? QStringLiteral(" 1 kHz") : QStringLiteral("75 kHz");
    row[7] = record.ohmFlag() ? QStringLiteral(" 0 Ohm") : QStringLiteral("50 Ohm");
    row[8] = record.decibelFlag() ? QStringLiteral("20 dB") : QStringLiteral(" 0 dB");
    showChoice(LowerEdgeTexts, record.lowerEdgeChoice(), row[9]);
    showChoice(UpperEdgeTexts, record.upperEdgeChoice(), row[10]);
    row[11] = QString::number(record.tagNumber());
}

bool commitSlotCell(SlotImage& image, int column, int row, QString& cellText)
{
    if (!SlotImage::isSlot(row) || cellText.isEmpty())
        return false;
    if ((column == SlotNameColumn || column == SlotTagColumn) && !image.holdsSlot(row)) {
        cellText.clear();
        return false;
    }
    const qsizetype recordOffset = SlotImage::recordOffset(row);
    if (column == SlotNameColumn) {
        const QByteArray name = SlotRecord::storedName(toWindows1252(cellText));
        // The cell is rebuilt from the stored bytes, so it shows the cut or the filling blanks.
        cellText = fromWindows1252(name);
        image.writeField(recordOffset + SlotRecord::SlotNameOffset, name);
        return true;
    }
    if (column == SlotTagColumn) {
        // at(0) relies on the empty check above. "5" has code 53: its low four bits give 5, and OR
        // 192 makes 197.
        const char tag = char(SlotRecord::tagByteFor(cellText.at(0).unicode()));
        image.writeField(recordOffset + SlotRecord::TagByteOffset, QByteArrayView(&tag, 1));
        return true;
    }
    return false;
}

QString slotNameRefusal(const QString& name)
{
    QStringList problems;
    QStringList missing;
    // Going by UCS-4 code points treats a surrogate pair as one character, here and in the length
    // below.
    for (const char32_t c : name.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (!inWindows1252(c) && !missing.contains(character))
            missing.append(character);
    }
    if (!missing.isEmpty())
        problems.append(QStringLiteral("characters not in Windows-1252: %1").arg(missing.join(QStringLiteral(" "))));
    const qsizetype length = name.toUcs4().size();
    if (length > SlotRecord::SlotNameLength)
        problems.append(QStringLiteral("%1 characters long, the field holds %2").arg(length).arg(SlotRecord::SlotNameLength));
    if (problems.isEmpty())
        return {};
    // Both arguments go in by one arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    return QStringLiteral("The name \"%1\" cannot be stored as given: %2.").arg(name, problems.join(QStringLiteral("; ")));
}

QString slotNumbersText(const QList<int>& numbers)
{
    QStringList runs;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype last = i;
        // 7, 8, 9 moves last on by two and gives "7-9"; a repeated or descending number starts a
        // new run.
        while (last + 1 < numbers.size() && numbers.at(last + 1) == numbers.at(last) + 1)
            ++last;
        runs.append(last == i ? QString::number(numbers.at(i))
                              : QStringLiteral("%1-%2").arg(numbers.at(i)).arg(numbers.at(last)));
        i = last + 1;
    }
    return runs.join(QStringLiteral(", "));
}
