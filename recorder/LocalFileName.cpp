/*
 * Joins a list row's number, rate and filtered frequency text into a file name and lets QDir put
 * it under the folder. The extension is settled first, from the row's kind and the convert choice.
 * Only strings are built; the disk is not consulted.
 */
#include "recorder/LocalFileName.h"

#include <QDir>

namespace {

bool keptInName(QChar c)
{
    switch (c.unicode()) {
    case ',':
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return false;
    default:
        // The C0 and C1 control characters and DEL.
        return c.category() != QChar::Other_Control;
    }
}

QString ratePart(const FileListRow& row)
{
    // Code "B1" gives 40960 x 2, so "81920Spls_". sampleRateFromFileName() searches for this form,
    // underscores included.
    const int rate = row.sampleRate();
    return rate == 0 ? QString() : QString::number(rate) + QLatin1String("Spls_");
}

} // namespace

QString fileNameFrequency(const FileListRow& row)
{
    const QString text = row.frequencyText();
    QString kept;
    kept.reserve(text.size());
    // "7,040.5" becomes "7040.5": points and inner blanks stay.
    for (const QChar c : text) {
        if (keptInName(c))
            kept.append(c);
    }
    return kept;
}

QString localFileExtension(const FileListRow& row, bool convert)
{
    if (!convert)
        return QStringLiteral(".HEX");
    return row.isText() ? QStringLiteral(".TXT") : QStringLiteral(".WAV");
}

QString localFileBaseName(int rowIndex, const FileListRow& row, const QString& extension)
{
    return QLatin1String("File") + QString::number(rowIndex + 1) + QLatin1Char('_') + ratePart(row)
        + fileNameFrequency(row) + QLatin1String("Hz") + extension;
}

QString buildLocalFileName(const QString& folder, int rowIndex, const FileListRow& row,
                           bool convert)
{
    return QDir(folder).filePath(localFileBaseName(rowIndex, row, localFileExtension(row, convert)));
}
