#pragma once

#include "link/Prompts.h"

#include <QString>

#include <optional>

// The window's one file-open dialog. Every user sets the default extension and filter
// it needs before showing it and leaves them so: the next user, on whichever page, finds them as
// they were left. One object is shared by all pages for that reason.
class FileOpenDialog {
public:
    // The settings at start: "*.VXB", "Kelto Software *.VXB|*.VXB|LAN Driver *.BIN|*.BIN".
    FileOpenDialog();

    QString defaultExt() const { return settings_.defaultExt; }
    QString filter() const { return settings_.filter; }
    void setDefaultExt(const QString& defaultExt) { settings_.defaultExt = defaultExt; }
    void setFilter(const QString& filter) { settings_.filter = filter; }

    // Shows the dialog; the chosen full path, or nothing when cancelled. The next showing opens
    // in the folder of the last chosen file.
    std::optional<QString> execute(Prompts& prompts);

private:
    Prompts::FileDialog settings_;
};
