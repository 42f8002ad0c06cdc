#pragma once

#include "cli/CliContext.h"

#include <QString>
#include <QStringList>

#include <optional>

// What every command that writes a file checks before it does any work: the output is not one of
// its inputs (the same file, also through another path, a symbolic or a hard link), not a folder,
// and an existing file is replaced only when the user agrees (--yes, --no, or the terminal; No
// when nobody can be asked). Returns the exit code to end with, or nothing when the command may
// go on.
std::optional<int> checkOutputFile(CliContext& context, const QString& output, const QStringList& inputs = {});

// Whether two names lead to the same file on disk. False when either does not exist.
bool isSameFile(const QString& a, const QString& b);

// The question asked before an existing file is replaced: the device's own words, then the name.
QString replaceQuestion(const QString& fileName);
