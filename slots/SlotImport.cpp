/*
 * Turns a CSV text into checked entries and writes them into an image, in three steps.
 * readSlotImport splits the text into lines, joins lines into records and checks each against the
 * header's columns; slotImportProblem then compares the entries with the image, and
 * applySlotImport writes them. The last step reports nothing, so the first two must have passed.
 * The first fault ends the reading, and problem texts carry a line number counted from 1 wherever
 * a line is to blame.
 */
#include "slots/SlotImport.h"

#include "slots/SlotTexts.h"
#include "slots/SlotRecord.h"
#include "slots/Windows1252.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringList>

namespace {

struct CsvRecord {
    int line = 0;
    QStringList fields;
    // The first control character in a field (a line break inside quotes included) and the line
    // it is on; 0 for none. Such a field is refused, not stored: a name with a line break would
    // later split a line of an export, and a NUL would end a number early.
    int controlLine = 0;
    // Can be 0 for a NUL as well, so controlLine is what tells whether one was found.
    char16_t control = 0;
};

// Later calls for the same record change nothing, so the message names the first one.
void noteControl(CsvRecord& record, int line, char16_t c)
{
    if (record.controlLine == 0) {
        record.controlLine = line;
        record.control = c;
    }
}

// One record from lines[next] on; a quoted field may run over several lines. False when a quote
// is still open at the end of the text.
bool readRecord(const QStringList& lines, int& next, CsvRecord& record)
{
    // next is an index from 0, line numbers count from 1. The caller must pass a next that is
    // inside the list; afterwards it points behind the last line used.
    record.line = next + 1;
    record.fields = {QString()};
    bool quoted = false;
    for (;;) {
        const int lineNumber = next + 1;
        const QString& line = lines.at(next++);
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            // Tested before the quotes are looked at, so a control character counts inside and
            // outside them. The category also covers U+0080 to U+009F.
            if (c.category() == QChar::Other_Control)
                noteControl(record, lineNumber, c.unicode());
            if (quoted) {
                // Inside quotes a doubled quote stands for one and the second is skipped: "a
                // ""b""" gives a "b". A single one ends the quoted part, and commas separate
                // fields again.
                if (c != QLatin1Char('"'))
                    record.fields.last() += c;
                else if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"'))
                    record.fields.last() += line.at(++i);
                else
                    quoted = false;
            } else if (c == QLatin1Char('"')) {
                // A quote opens a quoted part anywhere in a field, not just at its start: ab"c,d"
                // is the one field abc,d.
                quoted = true;
            } else if (c == QLatin1Char(',')) {
                record.fields.append(QString());
            } else {
                record.fields.last() += c;
            }
        }
        if (!quoted)
            return true;
        if (next >= lines.size())
            return false;
        // The open quote carries the field into the next line. Reading goes on to the closing
        // quote, though the noted break will refuse the record, so that an unclosed quote is
        // reported as such.
        noteControl(record, lineNumber, u'\n');
        record.fields.last() += QLatin1Char('\n');
    }
}

QString controlName(char16_t c)
{
    switch (c) {
    case 0: return QStringLiteral("a NUL");
    case u'\t': return QStringLiteral("a TAB");
    case u'\r': return QStringLiteral("a CR");
    case u'\n': return QStringLiteral("a line break");
    default: break;
    }
    // Four hexadecimal digits, filled with zeros: 27 becomes U+001B.
    return QStringLiteral("the control character U+%1")
        .arg(QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
}

QString lineProblem(int line, const QString& reason)
{
    return QStringLiteral("line %1: %2").arg(line).arg(reason);
}

// Positions of the columns in a record, -1 for one the header does not name. With Slot at 0, Name
// at 3 and no Tag, needed() is 4: a record must reach the last column in use.
struct Columns {
    qsizetype slot = -1;
    qsizetype name = -1;
    qsizetype tag = -1;
    qsizetype needed() const { return qMax(slot, qMax(name, tag)) + 1; }
};

std::optional<QString> readHeader(const CsvRecord& header, Columns& columns)
{
    for (qsizetype i = 0; i < header.fields.size(); ++i) {
        const QString title = header.fields.at(i).trimmed().toLower();
        qsizetype* column = title == QLatin1String("slot")                                    ? &columns.slot
                            : title == QLatin1String("name") || title == QLatin1String("slotname") ? &columns.name
                            : title == QLatin1String("tag")                                    ? &columns.tag
                                                                                               : nullptr;
        // The first of two columns with the same title wins, which also holds for Name beside
        // SlotName.
        if (column && *column < 0)
            *column = i;
    }
    // Slot and one of the other two are enough; a list may bring names alone or tags alone.
    if (columns.slot < 0 || (columns.name < 0 && columns.tag < 0))
        return lineProblem(header.line, QStringLiteral("the header line must name the columns Slot, Name and Tag"));
    return std::nullopt;
}

// Returns the bare reason, to which the caller adds the line number; readHeader adds its own.
std::optional<QString> readEntry(const CsvRecord& record, const Columns& columns, SlotImportEntry& entry)
{
    // Fields beyond the last needed column do no harm, so only a record that is too short is
    // refused.
    if (record.fields.size() < columns.needed())
        return QStringLiteral("%1 fields where the header has %2").arg(record.fields.size()).arg(columns.needed());
    entry.line = record.line;
    const QString slot = record.fields.at(columns.slot).trimmed();
    bool number = false;
    entry.slot = slot.toInt(&number);
    // toInt clears the flag for an empty field, for other text and for a number too large for an
    // int.
    if (!number || !SlotImage::isSlot(entry.slot))
        return QStringLiteral("slot \"%1\" is not 1 to 63").arg(slot);
    // Unlike slot and tag, the name is not trimmed: blanks around it belong to it, and a field of
    // blanks counts as given.
    if (columns.name >= 0 && !record.fields.at(columns.name).isEmpty()) {
        entry.name = record.fields.at(columns.name);
        QString refusal = slotNameRefusal(*entry.name);
        if (!refusal.isEmpty()) {
            // A part of the line's reason, which the caller ends.
            if (refusal.endsWith(QLatin1Char('.')))
                refusal.chop(1);
            return refusal;
        }
    }
    if (columns.tag >= 0) {
        const QString tag = record.fields.at(columns.tag).trimmed();
        if (!tag.isEmpty()) {
            entry.tag = tag.toInt(&number);
            if (!number || *entry.tag < 0 || *entry.tag > 15)
                return QStringLiteral("tag \"%1\" is not 0 to 15").arg(tag);
        }
    }
    return std::nullopt;
}

// The text's lines, decoded one by one so that a fault names its line.
std::optional<QString> decodeLines(QByteArrayView csv, QStringList& lines)
{
    if (csv.startsWith("\xEF\xBB\xBF"))
        csv = csv.sliced(3);
    int number = 0;
    // An empty text still gives one empty line, while a line end at the very end of the text adds
    // none: "a", LF, "b", LF are two lines.
    for (QByteArrayView rest = csv; !rest.isEmpty() || number == 0;) {
        ++number;
        // A line ends at LF, CR (older spreadsheets) or CR LF alike.
        qsizetype end = 0;
        while (end < rest.size() && rest.at(end) != '\n' && rest.at(end) != '\r')
            ++end;
        const QByteArrayView line = rest.first(end);
        // Steps onto the LF of a CR LF pair so that both count as one line end; otherwise an empty
        // line would follow each line and the numbers in the messages would be wrong.
        if (end < rest.size() && rest.at(end) == '\r' && end + 1 < rest.size() && rest.at(end + 1) == '\n')
            ++end;
        rest = end < rest.size() ? rest.sliced(end + 1) : QByteArrayView();
        // A new stateless decoder for each line reports a sequence cut off at the line's end as an
        // error there. Decoding takes place when append needs the QString, so hasError() has to be
        // asked afterwards.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        lines.append(decoder.decode(line));
        if (decoder.hasError())
            return lineProblem(number, QStringLiteral("not UTF-8 text"));
    }
    return std::nullopt;
}

} // namespace

SlotImportList readSlotImport(QByteArrayView csv)
{
    SlotImportList list;
    QStringList lines;
    if (auto problem = decodeLines(csv, lines)) {
        list.problem = *problem;
        return list;
    }
    std::optional<Columns> columns;
    // Where each slot was first given. Lines count from 1, so the 0 that value() returns for an
    // unknown slot means not given yet.
    QHash<int, int> lineOfSlot;
    for (int next = 0; next < lines.size();) {
        const QString& line = lines.at(next);
        // Tested only where a record starts: inside an open quote, readRecord takes blank lines
        // and those with '#' as part of the field. The '#' must be the line's first character.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) {
            ++next;
            continue;
        }
        CsvRecord record;
        if (!readRecord(lines, next, record)) {
            list.problem = lineProblem(record.line, QStringLiteral("a quote is not closed"));
            break;
        }
        if (record.controlLine > 0) {
            list.problem = lineProblem(record.controlLine, QStringLiteral("a field holds %1").arg(controlName(record.control)));
            break;
        }
        // The first record that is not skipped is the header, whatever it holds.
        if (!columns) {
            columns.emplace();
            if (auto problem = readHeader(record, *columns)) {
                list.problem = *problem;
                break;
            }
            continue;
        }
        SlotImportEntry entry;
        if (auto problem = readEntry(record, *columns, entry)) {
            list.problem = lineProblem(record.line, *problem);
            break;
        }
        if (const int earlier = lineOfSlot.value(entry.slot)) {
            list.problem = lineProblem(record.line, QStringLiteral("slot %1 is already given in line %2")
                                                        .arg(entry.slot)
                                                        .arg(earlier));
            break;
        }
        lineOfSlot.insert(entry.slot, entry.line);
        list.entries.append(entry);
    }
    // Reached with an empty text or one of nothing but comments and blank lines.
    if (list.ok() && !columns)
        list.problem = QStringLiteral("no header line with the columns Slot, Name and Tag");
    // Entries read before the fault go as well, so that no caller can apply half a list.
    if (!list.ok())
        list.entries.clear();
    return list;
}

std::optional<QString> slotImportProblem(const QList<SlotImportEntry>& entries, const SlotImage& image)
{
    for (const SlotImportEntry& entry : entries) {
        if (!image.holdsSlot(entry.slot))
            return lineProblem(entry.line, QStringLiteral("slot %1 holds no record").arg(entry.slot));
    }
    return std::nullopt;
}

// Results of writeField are not looked at: the slots must have been checked with
// slotImportProblem, so each field lies inside the image. Fields an entry does not give keep their
// bytes.
void applySlotImport(SlotImage& image, const QList<SlotImportEntry>& entries)
{
    for (const SlotImportEntry& entry : entries) {
        const qsizetype record = SlotImage::recordOffset(entry.slot);
        if (entry.name)
            image.writeField(record + SlotRecord::SlotNameOffset, SlotRecord::storedName(toWindows1252(*entry.name)));
        // Tag 5 is stored as 5 OR 192 = 197.
        if (entry.tag) {
            const char tag = char(SlotRecord::tagByteFor(*entry.tag));
            image.writeField(record + SlotRecord::TagByteOffset, QByteArrayView(&tag, 1));
        }
    }
}
