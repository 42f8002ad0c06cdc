#pragma once

#include "update/UpdateTarget.h"

#include <QString>

#include <optional>

class FileOpenDialog;
class Prompts;

// What the "Update Software" page has chosen for "Start": the target (a radio button) and the
// image file (`FirmwarePath`, whose name the list box shows). Both last until replaced.
class ImageChoice {
public:
    explicit ImageChoice(FileOpenDialog& dialog) : dialog_(dialog) {}

    // A click on the target's radio button. It also gives the open dialog the target's default
    // extension and filter, which the dialog keeps until someone sets others.
    void selectTarget(UpdateTarget target);
    std::optional<UpdateTarget> target() const { return target_; }

    // File > Open on the page. A cancelled dialog keeps the earlier choice (false).
    bool chooseFile(Prompts& prompts);
    // The file given directly (the command line names it).
    void setFile(const QString& path);

    // `FirmwarePath`: the full path, empty until a file was chosen.
    QString firmwarePath() const { return firmwarePath_; }
    // The list box's one line: the file's name without folder; empty until a file was chosen.
    QString listedName() const { return listedName_; }

private:
    FileOpenDialog& dialog_;
    std::optional<UpdateTarget> target_;
    QString firmwarePath_;
    QString listedName_;
};
