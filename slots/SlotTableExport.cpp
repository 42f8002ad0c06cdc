/*
 * Turns the slot table into tab-separated lines, CSV and JSON. Tab lines carry the table's texts
 * alone; CSV and JSON also look up each row's record in the image and take numbers from it. An
 * edit not yet committed therefore appears in the text fields but not in the numbers read from the
 * record.
 */
#include "slots/SlotTableExport.h"

#include "link/DeviceText.h"

#include <QJsonObject>
#include <QStringList>

namespace {

// Indexed like the table's columns, with "Slot" standing in for the empty column 0; the order must
// match rowFields().
const char* const ColumnNames[SlotTextColumns] = {
    "Slot", "SlotName", "Frequency", "Mode", "UnsignedWord", "SignedWord", "KilohertzFlag",
    "OhmFlag", "DecibelFlag", "LowerEdgeChoice", "UpperEdgeChoice", "Tag",
};

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    // Inner quotes are doubled before the outer pair goes on, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList rowFields(const SlotTable& table, int row)
{
    // The slot number takes the place of column 0, so a field's index equals its table column.
    QStringList fields{QString::number(row)};
    for (int column = 1; column < SlotTextColumns; ++column)
        fields.append(table.text(column, row));
    return fields;
}

} // namespace

QString slotTableTabLine(const SlotTable& table, int row)
{
    QStringList fields = rowFields(table, row);
    // Escaping comes before joining, so that it cannot touch the separating TABs.
    for (QString& field : fields)
        field = escapedDeviceText(field);
    return fields.join(QLatin1Char('\t'));
}

QString slotTableTabText(const SlotTable& table)
{
    QString text;
    for (int row = 1; row <= SlotImage::SlotCount; ++row)
        text += slotTableTabLine(table, row) + QLatin1Char('\n');
    return text;
}

QString slotTableCsv(const SlotTable& table)
{
    QList<int> rows;
    for (int row = 1; row <= SlotImage::SlotCount; ++row)
        rows.append(row);
    return slotTableCsv(table, rows);
}

QString slotTableCsv(const SlotTable& table, const QList<int>& rows)
{
    QStringList header;
    for (const char* name : ColumnNames)
        header.append(QString::fromLatin1(name));
    QString text = header.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const int row : rows) {
        QStringList fields = rowFields(table, row);
        // Numbers for machines: no padding, no group separators, "." before the decimal.
        if (const std::optional<SlotRecord> record = table.image().record(row)) {
            // Indexes 2, 4 and 5 are table columns; a row without a record keeps its table texts
            // here.
            fields[2] = slotFrequencyNumber(record->frequency());
            fields[4] = QString::number(record->unsignedWord());
            fields[5] = QString::number(record->signedWord());
        }
        for (QString& field : fields)
            field = csvField(field);
        text += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return text;
}

QJsonArray slotTableJson(const SlotTable& table)
{
    QJsonArray records;
    for (int row = 1; row <= SlotImage::SlotCount; ++row) {
        QJsonObject slot{{QStringLiteral("slot"), row}};
        const std::optional<SlotRecord> record = table.image().record(row);
        slot.insert(QStringLiteral("held"), bool(record));
        if (record) {
            const auto word = [&](int column) {
                // A code outside its text table can leave the cell empty, which becomes null here
                // while the stored code still goes out, as with "modeCode".
                const QString text = table.text(column, row);
                return text.isEmpty() ? QJsonValue() : QJsonValue(text);
            };
            slot.insert(QStringLiteral("name"), table.text(SlotNameColumn, row));
            // The record counts tenths: 71000000 becomes 7100000.
            slot.insert(QStringLiteral("frequency"), double(record->frequency()) / 10.0);
            slot.insert(QStringLiteral("mode"), word(3));
            slot.insert(QStringLiteral("modeCode"), record->mode());
            slot.insert(QStringLiteral("unsignedWord"), record->unsignedWord());
            slot.insert(QStringLiteral("signedWord"), record->signedWord());
            slot.insert(QStringLiteral("kilohertzFlag"), record->kilohertzFlag());
            slot.insert(QStringLiteral("ohmFlag"), record->ohmFlag());
            slot.insert(QStringLiteral("decibelFlag"), record->decibelFlag());
            slot.insert(QStringLiteral("lowerEdge"), word(9));
            slot.insert(QStringLiteral("lowerEdgeChoice"), record->lowerEdgeChoice());
            slot.insert(QStringLiteral("upperEdge"), word(10));
            slot.insert(QStringLiteral("upperEdgeChoice"), record->upperEdgeChoice());
            // Only the low four bits go out: a tag byte of 197 gives 5.
            slot.insert(QStringLiteral("tag"), record->tagNumber());
        }
        records.append(slot);
    }
    return records;
}
