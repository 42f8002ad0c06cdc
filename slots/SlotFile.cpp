/*
 * Moves raw bytes between a file and a SlotImage, with an empty string as the sign of success.
 * Both loaders work on local data first and touch the caller's image only when nothing can fail
 * any more.
 */
#include "slots/SlotFile.h"

#include "files/PlacedFile.h"

#include <QFile>

QString loadSlotFile(const QString& fileName, SlotImage& image, SlotFileExtent* extent)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString());
    // One byte more than is kept tells a file that goes on from one that ends there, also where
    // the file has no size to ask for.
    QByteArray content = file.read(SlotImage::FullSize + SlotFileKeptTail + 1);
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString());
    SlotFileExtent found;
    found.whole = content.size() <= SlotImage::FullSize + SlotFileKeptTail;
    // A file may grow while it is read, so the larger of size and bytes read counts. A sequential
    // one has no size; what was read stands for it only if the end was reached.
    if (!file.isSequential())
        found.fileSize = qMax<qint64>(file.size(), content.size());
    else
        found.fileSize = found.whole ? content.size() : -1;
    // 81664 bytes (16128 + 65536) are kept whole; with one byte more the tail goes too and 16128
    // remain.
    if (!found.whole)
        content.truncate(SlotImage::FullSize);
    image.replaceContent(content);
    if (extent)
        *extent = found;
    return QString();
}

QString slotFileTooLongText(const QString& fileName, const SlotFileExtent& extent)
{
    const QString size = extent.fileSize < 0 ? QString() : QStringLiteral(" (%1 bytes)").arg(extent.fileSize);
    return QStringLiteral("\"%1\" is longer than 63 slots%2: only the first %3 bytes %4.")
        .arg(fileName, size)
        .arg(SlotImage::FullSize)
        .arg(extent.whole ? QStringLiteral("are slots") : QStringLiteral("are read"));
}

QString loadSlotFileToRewrite(const QString& fileName, SlotImage& image)
{
    SlotImage loaded;
    SlotFileExtent extent;
    const QString error = loadSlotFile(fileName, loaded, &extent);
    if (!error.isEmpty())
        return error;
    // Only bytes that were left out refuse the file; a kept tail is written back by the save.
    if (!extent.whole)
        return slotFileTooLongText(fileName, extent) + QStringLiteral("\n\"%1\" not changed.").arg(fileName);
    image = std::move(loaded);
    return QString();
}

QString saveSlotFile(const QString& fileName, const SlotImage& image)
{
    PlacedFile file(fileName);
    // The chain stops at the first failure, so commit() runs only after every byte was written.
    if (!file.open() || file.write(image.bytes()) != image.size() || !file.commit())
        return file.errorText();
    return QString();
}
