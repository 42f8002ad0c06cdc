/*
 * Reads the fixed columns of one file list row. Each column position is counted from n(), which is
 * 5 or 6, so the kind code, size and frequency shift together. Rows too short for a column give an
 * empty or absent value instead of an error.
 */
#include "recorder/FileListRow.h"

#include <QStringDecoder>

const QString FileListRow::WavCaption = QStringLiteral("Decompress to WAV");
const QString FileListRow::BmpCaption = QStringLiteral("Decompress to BMP");
const QString FileListRow::TxtCaption = QStringLiteral("Save to TXT");
const QString FileListRow::TooShortText =
    QStringLiteral("Row too short: no kind code or frequency to read!");

namespace {

constexpr QChar Blank = QLatin1Char(' ');

} // namespace

FileListRow::FileListRow(const QString& text)
    : text_(text)
{
}

FileListRow FileListRow::fromField(QByteArrayView field)
{
    const qsizetype end = field.indexOf('\0');
    const QByteArrayView text = end < 0 ? field : field.first(end);
    QStringDecoder windows1252("windows-1252");
    // Without this codec Latin-1 is used, which differs only for bytes 0x80 to 0x9F.
    if (windows1252.isValid())
        return FileListRow(windows1252.decode(text));
    return FileListRow(QString::fromLatin1(text));
}

int FileListRow::n() const
{
    // A blank at index 5 pushes the columns right by one: "12345 B1" gives 6 and "12345B1" gives
    // 5, both with kind code "B1".
    return text_.size() >= 6 && text_.at(5) == Blank ? 6 : 5;
}

QString FileListRow::kindCode() const
{
    return text_.mid(n(), 2);
}

QString FileListRow::frequencyText() const
{
    // Two characters of kind code and eight of size come first, so with n() at 5 the frequency
    // starts at index 15.
    const qsizetype start = n() + 10;
    if (start >= text_.size())
        return {};
    qsizetype first = start;
    while (first < text_.size() && text_.at(first) == Blank)
        ++first;
    return text_.mid(first);
}

std::optional<qint64> FileListRow::frequencyHz() const
{
    // Separators are dropped, not read as a decimal point: "7.100,000" becomes 7100000. Text
    // without digits fails in toLongLong and gives no value.
    QString digits;
    for (const QChar c : frequencyText()) {
        if (c.isDigit())
            digits.append(c);
        else if (c != QLatin1Char(',') && c != QLatin1Char('.') && c != Blank)
            return std::nullopt;
    }
    bool ok = false;
    const qint64 hz = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(hz) : std::nullopt;
}

std::optional<qint64> FileListRow::sizeField() const
{
    bool ok = false;
    const qint64 size = text_.mid(n() + 2, 8).trimmed().toLongLong(&ok);
    return ok && size >= 0 ? std::optional<qint64>(size) : std::nullopt;
}

bool FileListRow::readable() const
{
    // A frequency text implies character 6 and the kind code.
    return !frequencyText().isEmpty();
}

int FileListRow::rateCode() const
{
    // The blank in "A " is part of the code, so it must not be trimmed before comparing.
    const QString code = kindCode();
    if (code == QLatin1String("A "))
        return 0;
    if (code == QLatin1String("B1"))
        return 1;
    if (code == QLatin1String("B2"))
        return 2;
    if (code == QLatin1String("B3"))
        return 3;
    return -1;
}

int FileListRow::sampleRate() const
{
    const int rate = rateCode();
    // Each code doubles the rate: 0 to 3 give 40960, 81920, 163840 and 327680.
    return rate < 0 ? 0 : 40960 << rate;
}

QString FileListRow::conversionCaption() const
{
    if (!readable())
        return WavCaption;
    // The readable() check above guarantees that this index exists.
    const QChar kind = text_.at(n());
    if (kind == QLatin1Char('S'))
        return BmpCaption;
    if (kind == QLatin1Char('T'))
        return TxtCaption;
    return WavCaption;
}

std::optional<QString> captionForCell(const QString& cellText)
{
    if (cellText.isEmpty())
        return std::nullopt;
    return FileListRow(cellText).conversionCaption();
}
