/*
 * Makes sure XDG_RUNTIME_DIR names a folder, and returns it. A value already set is used as it is;
 * otherwise a per-user folder under the temporary path is tried, then a uniquely named one.
 */
#include "files/RuntimeFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only this user can enter: what Qt requires of a runtime folder.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name is rejected even if it leads
    // to a suitable folder.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 0777) == 0700;
}

QByteArray userName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QByteArray(entry->pw_name);
    return QByteArray::number(::geteuid());
}

}  // namespace

QString RuntimeFolder::ensure()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    QByteArray folder = temp + "/runtime-" + userName();
    // A folder left by an earlier run is reused, provided it passes the check below.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        folder.clear();
    if (folder.isEmpty() || !isPrivateFolder(folder)) {
        QByteArray pattern = temp + "/qvnlink-runtime-XXXXXX";
        // mkdtemp fills in the X's in place and creates the folder with mode 0700.
        folder = ::mkdtemp(pattern.data()) ? pattern : QByteArray();
    }
    if (folder.isEmpty())
        return {};
    qputenv("XDG_RUNTIME_DIR", folder);
    return QFile::decodeName(folder);
}
