#include "files/PlacedFile.h"

#include "files/TemporaryFileRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<PlacedFile::Fault> injectedFault;

// Where the data really goes: through a symbolic link to the file it names, so that replacing
// the file keeps the link.
QString placedPath(const QString& name)
{
    const QFileInfo info(name);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}

QString systemReason(int error)
{
    return qt_error_string(error);
}

}  // namespace

PlacedFile::PlacedFile(const QString& finalName) : finalName_(finalName) {}

PlacedFile::~PlacedFile()
{
    cancel();
}

void PlacedFile::setFinalName(const QString& finalName)
{
    if (temporaryName_.isEmpty())
        finalName_ = finalName;
}

QString PlacedFile::cannotCreateText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot create \"%1\": %2").arg(fileName, reason);
}

QString PlacedFile::cannotWriteText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(fileName, reason);
}

void PlacedFile::injectFault(const std::optional<Fault>& fault)
{
    injectedFault = fault;
}

bool PlacedFile::open()
{
    return open(ReadWrite);
}

bool PlacedFile::open(OpenMode)
{
    cancel();
    error_.clear();
    setErrorString(QString());
    if (finalName_.isEmpty()) {
        error_ = cannotCreateText(finalName_, systemReason(ENOENT));
        setErrorString(error_);
        return false;
    }
    const QFileInfo target(placedPath(finalName_));
    const auto refuse = [this](int error) {
        error_ = cannotCreateText(finalName_, systemReason(error));
        setErrorString(error_);
        return false;
    };
    if (target.isDir())
        return refuse(EISDIR);
    struct stat replaced {};
    const bool replacing = ::stat(QFile::encodeName(target.filePath()).constData(), &replaced) == 0
                           && S_ISREG(replaced.st_mode);

    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        const QString name = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QByteArray encoded = QFile::encodeName(name);
        int error = 0;
        {
            const TemporaryFileRegistry::Guard guard;
            registrySlot_ = TemporaryFileRegistry::add(encoded);
            fd_ = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                error = errno;
                stopRegistering();
            }
        }
        if (fd_ >= 0) {
            temporaryName_ = name;
            encodedTemporary_ = encoded;
        } else if (error != EEXIST) {
            return refuse(error);
        }
    }
    if (fd_ < 0)
        return refuse(EEXIST);
    if (replacing)
        ::fchmod(fd_, replaced.st_mode & 07777);
    return QIODevice::open(ReadWrite | Unbuffered);
}

bool PlacedFile::commit()
{
    return commitAs(finalName_);
}

bool PlacedFile::commitAs(const QString& finalName)
{
    const auto failAndClose = [this, &finalName](int error) {
        fail(cannotWriteText(finalName, systemReason(error)));
        QIODevice::close();
        return false;
    };
    if (fd_ < 0) {
        if (error_.isEmpty())
            return failAndClose(EBADF);
        removeTemporary();
        QIODevice::close();
        return false;
    }
    if (injectedFault && injectedFault->at == Fault::At::Flush)
        return failAndClose(injectedFault->error);
    if (::fsync(fd_) != 0)
        return failAndClose(errno);
    const int fd = fd_;
    fd_ = -1;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR)
        return failAndClose(errno);

    const QByteArray target = QFile::encodeName(placedPath(finalName));
    int error = 0;
    {
        const TemporaryFileRegistry::Guard guard;
        if (::rename(encodedTemporary_.constData(), target.constData()) == 0)
            stopRegistering();
        else
            error = errno;
    }
    if (error != 0)
        return failAndClose(error);
    temporaryName_.clear();
    encodedTemporary_.clear();
    QIODevice::close();
    return true;
}

void PlacedFile::cancel()
{
    removeTemporary();
    if (isOpen())
        QIODevice::close();
}

void PlacedFile::close()
{
    cancel();
}

qint64 PlacedFile::size() const
{
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return 0;
    return qint64(status.st_size);
}

bool PlacedFile::seek(qint64 pos)
{
    if (fd_ < 0)
        return false;
    if (::lseek(fd_, off_t(pos), SEEK_SET) < 0)
        return fail(cannotWriteText(finalName_, systemReason(errno)));
    return QIODevice::seek(pos);
}

qint64 PlacedFile::readData(char* data, qint64 maxSize)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(maxSize));
        if (n >= 0)
            return qint64(n);
        if (errno != EINTR) {
            fail(cannotWriteText(finalName_, systemReason(errno)));
            return -1;
        }
    }
}

qint64 PlacedFile::writeData(const char* data, qint64 size)
{
    if (fd_ < 0)
        return -1;
    qint64 allowed = size;
    int injected = 0;
    if (injectedFault && injectedFault->at == Fault::At::Write && pos() + size > injectedFault->afterBytes) {
        allowed = qMax<qint64>(0, injectedFault->afterBytes - pos());
        injected = injectedFault->error;
    }
    qint64 written = 0;
    while (written < allowed) {
        const ssize_t n = ::write(fd_, data + written, size_t(allowed - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            fail(cannotWriteText(finalName_, systemReason(n < 0 ? errno : EIO)));
            return -1;
        }
    }
    if (injected != 0) {
        fail(cannotWriteText(finalName_, systemReason(injected)));
        return -1;
    }
    return size;
}

bool PlacedFile::fail(const QString& text)
{
    if (error_.isEmpty())
        error_ = text;
    setErrorString(error_);
    removeTemporary();
    return false;
}

void PlacedFile::removeTemporary()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (encodedTemporary_.isEmpty())
        return;
    {
        const TemporaryFileRegistry::Guard guard;
        ::unlink(encodedTemporary_.constData());
        stopRegistering();
    }
    temporaryName_.clear();
    encodedTemporary_.clear();
}

void PlacedFile::stopRegistering()
{
    TemporaryFileRegistry::remove(registrySlot_);
    registrySlot_ = -1;
}
