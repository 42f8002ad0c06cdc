#include "slots/SlotFile.h"

#include <QFile>
#include <QSaveFile>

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(image.bytes()) != image.size()
        || !file.commit())
        return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString());
    return QString();
}
