#pragma once

#include <QString>

// Qt's GUI start looks into the session's runtime folder (XDG_RUNTIME_DIR, for a Wayland socket)
// even on the offscreen platform, and warns on stderr where the variable is not set: under root
// in a plain shell, in a container, in a cron job. The programs that letter pictures without a
// window need no session, so before their GUI application starts they get the folder Qt falls
// back to (<temp>/runtime-<user>, private to the user), made quietly, or a private one of their
// own when that one belongs to someone else. A folder already set is left as it is.
class RuntimeFolder {
public:
    // Sets XDG_RUNTIME_DIR when it is not set; returns the folder in use (empty when none could
    // be made; Qt then says so itself).
    static QString ensure();
};
