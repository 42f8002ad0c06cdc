#include "slots/SlotFile.h"

#include "files/PlacedFile.h"

#include <QFile>

QString loadSlotFile(const QString& fileName, SlotImage& image)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString());
    image.replaceContent(content);
    return QString();
}

QString saveSlotFile(const QString& fileName, const SlotImage& image)
{
    PlacedFile file(fileName);
    if (!file.open() || file.write(image.bytes()) != image.size() || !file.commit())
        return file.errorText();
    return QString();
}
