#include "display/DisplayCopy.h"

#include "display/BitmapWriter.h"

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

bool DisplayCopy::save(Prompts& prompts, Prompts::FileDialog& dialog)
{
    // The dialog is shared with the slot-file save, which sets its own extension, filter and name.
    dialog.defaultExt = SaveDefaultExt;
    dialog.filter = SaveFilter;
    dialog.fileName = savedName_;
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
