/*
 * Compares what stat finds behind two names, not their spelling.
 */
#include "files/SameFile.h"

#include <QFile>

#include <sys/stat.h>

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    // An inode number is unique only within its device.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
