#pragma once

#include "cli/CliContext.h"
#include "files/SameFile.h"

#include <QString>
#include <QStringList>

#include <optional>

// What every command that writes a file checks before it does any work: the output is not one of
// its inputs (the same file, also through another path, a symbolic or a hard link), not a folder,
// a block device or a socket (exit 2), not a file the user may not write (exit 1, the system's
// reason), and an existing file is replaced only when the user agrees (--yes, --no, or the
// terminal; No when nobody can be asked). A FIFO or a character device is written into without
// a question. Standard output ("-", /dev/stdout) is taken as it is, and the command's own
// messages go to standard error from then on. Returns the exit code to end with, or nothing when
// the command may go on.
std::optional<int> checkOutputFile(CliContext& context, const QString& output, const QStringList& inputs = {});

// The question asked before an existing file is replaced: the device's own words, then the name.
QString replaceQuestion(const QString& fileName);
