#include "display/DisplayCopy.h"

#include "display/BitmapWriter.h"

#include <QDir>
#include <QFileInfo>

const QString DisplayCopy::SaveDefaultExt = QStringLiteral("*.BMP");
const QString DisplayCopy::SaveFilter = QStringLiteral("Bilddatei *.BMP|*.BMP|PNG *.png|*.png");

DisplayCopy::DisplayCopy(QObject* parent) : QObject(parent) {}

void DisplayCopy::fillFrame()
{
    const QSize box = area_.boxSize();
    picture_.fillFrame(box.width(), box.height());
    emit pictureChanged();
}

void DisplayCopy::setFrameColor(QRgb color)
{
    const QSize box = area_.boxSize();
    picture_.fillFrame(color, box.width(), box.height());
    emit frameColorChanged(picture_.frameColor());
    emit pictureChanged();
}

bool DisplayCopy::chooseFrameColor(Prompts& prompts)
{
    const std::optional<quint32> chosen = prompts.chooseColor(picture_.frameColor());
    if (!chosen)
        return false;
    setFrameColor(*chosen);
    return true;
}

QString DisplayCopy::freshNameAfter(const QString& lastName)
{
    if (lastName.isEmpty())
        return QString();
    const QFileInfo last(lastName);
    QString stem = last.completeBaseName();
    const QString suffix = last.suffix();
    qsizetype digits = stem.size();
    while (digits > 0 && stem.at(digits - 1).isDigit())
        --digits;
    qint64 number = digits < stem.size() ? stem.mid(digits).toLongLong() : 1;
    stem.truncate(digits);
    QString candidate;
    do {
        ++number;
        candidate = last.dir().filePath(QStringLiteral("%1%2%3").arg(stem).arg(number)
                                            .arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    } while (QFileInfo::exists(candidate));
    return candidate;
}

bool DisplayCopy::save(Prompts& prompts, Prompts::FileDialog& dialog)
{
    // The dialog is shared with the slot-file save, which sets its own extension, filter and name.
    dialog.defaultExt = SaveDefaultExt;
    dialog.filter = SaveFilter;
    // The folder and kind of the picture saved last, under a name not yet taken: typing goes into
    // a fresh name, never onto the end of the old one.
    dialog.fileName = freshNameAfter(savedName_);
    const std::optional<QString> fileName = prompts.saveFile(dialog);
    if (!fileName)
        return false;
    savedName_ = *fileName;
    dialog.fileName = *fileName;
    const QString failure = writePictureFile(picture_.image(), *fileName);
    if (!failure.isEmpty()) {
        prompts.error(failure);
        return false;
    }
    return true;
}
