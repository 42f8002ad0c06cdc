/*
 * Works out which kind of file a chosen name stands for by matching it against the dialog filter's
 * patterns.
 */
#include "link/Prompts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

std::optional<Prompts::ChosenFile> Prompts::saveFileOfKind(const FileDialog& dialog)
{
    const std::optional<QString> name = saveFile(dialog);
    if (!name)
        return std::nullopt;
    // A name that fits no pattern gives -1, which becomes the first kind.
    return ChosenFile{*name, std::max(0, kindOfName(dialog.filter, *name))};
}

int Prompts::kindOfName(const QString& filter, const QString& fileName)
{
    const QString fileOnly = QFileInfo(fileName).fileName();
    const QStringList parts = filter.split(QLatin1Char('|'));
    // For "A|*.a|B|*.b;*.c" the name "x.C" matches at i = 2, so the result is 1. A last
    // description without a pattern is passed over.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()),
                                          QRegularExpression::CaseInsensitiveOption);
            if (glob.match(fileOnly).hasMatch())
                return i / 2;
        }
    }
    return -1;
}
