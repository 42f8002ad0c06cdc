/*
 * Passes one kept settings object to the prompts; a cancelled or empty answer leaves its folder as
 * it was.
 */
#include "update/FileOpenDialog.h"

#include "update/UpdateTarget.h"

#include <QFileInfo>

FileOpenDialog::FileOpenDialog() : settings_(initialImageDialog()) {}

std::optional<QString> FileOpenDialog::execute(Prompts& prompts)
{
    std::optional<QString> chosen = prompts.openFile(settings_);
    if (chosen && !chosen->isEmpty())
        settings_.directory = QFileInfo(*chosen).absolutePath();
    return chosen;
}
