/*
 * Turns results into JSON and writes them to stdout, with null for a number that is not known.
 */
#include "cli/JsonOutput.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

void printJson(const QJsonObject& document)
{
    // toJson() returns UTF-8, written byte for byte, so the locale does not alter the document.
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

QJsonValue jsonNumber(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The same eight keys appear whatever was written, so a reader tests for null and not for a
// missing key.
QJsonObject WrittenFile::toJson() const
{
    QJsonArray written;
    for (const QString& file : files)
        written.append(QDir::toNativeSeparators(file));
    return QJsonObject{
        {QStringLiteral("path"), QDir::toNativeSeparators(path)},
        {QStringLiteral("files"), written},
        {QStringLiteral("format"), format},
        {QStringLiteral("frames"), jsonNumber(frames)},
        {QStringLiteral("rate"), jsonNumber(rate)},
        {QStringLiteral("centre"), jsonNumber(centre)},
        {QStringLiteral("bits"), jsonNumber(bits)},
        {QStringLiteral("wav16Shift"), jsonNumber(wav16Shift)},
    };
}
