#pragma once

#include <QString>

// Whether two names lead to the same file on disk (also through another path, a symbolic or a
// hard link). False when either does not exist.
bool isSameFile(const QString& a, const QString& b);
