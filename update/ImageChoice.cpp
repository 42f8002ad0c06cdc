/*
 * Keeps target and file independent of each other: selecting another target leaves an earlier file
 * in place.
 */
#include "update/ImageChoice.h"

#include "update/FileOpenDialog.h"

#include <QFileInfo>

void ImageChoice::selectTarget(UpdateTarget target)
{
    target_ = target;
    const Prompts::FileDialog settings = imageDialogFor(target);
    dialog_.setDefaultExt(settings.defaultExt);
    dialog_.setFilter(settings.filter);
}

bool ImageChoice::chooseFile(Prompts& prompts)
{
    const std::optional<QString> chosen = dialog_.execute(prompts);
    if (!chosen || chosen->isEmpty())
        return false;
    setFile(*chosen);
    return true;
}

void ImageChoice::setFile(const QString& path)
{
    // Path and listed name are replaced together, so the name always belongs to the stored path.
    firmwarePath_ = path;
    listedName_ = QFileInfo(path).fileName();
}
