/*
 * Writes output either into a temporary file that a rename puts in place, or straight into a
 * stream. open() sorts the name: a descriptor, FIFO or character device goes to openStream(), a
 * refused target ends there, and the rest get a temporary file beside the target. writeData()
 * gathers bytes that flushBuffer() and writeOut() hand to the system, and commitAs() then syncs,
 * closes and renames, in that order. A failed write or sync goes through fail(), which closes the
 * descriptor, so fd_ < 0 stops whatever is called afterwards. The injected fault and the diverted
 * standard output are shared by the whole process.
 */
#include "files/PlacedFile.h"

#include "files/TemporaryFileRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<PlacedFile::Fault> injectedFault;

// Where a file named as standard output goes: descriptor 1, or the copy of it kept when the
// program's own messages were diverted to standard error.
int standardOutput = STDOUT_FILENO;

// The descriptor of this process a name leads to ("-" is 1; /dev/stdout, /dev/fd/N,
// /proc/self/fd/N, also through symbolic links), or -1 when it names no descriptor. Such a
// name is written through the open descriptor itself: opening the name again would start a
// redirected file at its beginning again, or fail for a socket.
int descriptorNumber(const QString& name)
{
    if (name == QLatin1String("-"))
        return STDOUT_FILENO;
    static const QRegularExpression fdPath(QStringLiteral("^/(?:dev|proc/self|proc/(\\d+))/fd/(\\d+)$"));
    static const QRegularExpression stdPath(QStringLiteral("^/dev/std(in|out|err)$"));
    // Made absolute without resolving links: a canonical path would already lead past /dev/stdout
    // to the file or pipe behind it, and the descriptor would go unnoticed.
    QString path = QFileInfo(name).absoluteFilePath();
    // The bound ends a loop of links, which then counts as no descriptor.
    for (int depth = 0; depth < 40 && !path.isEmpty(); ++depth) {
        const QRegularExpressionMatch std = stdPath.match(path);
        if (std.hasMatch())
            return std.captured(1) == QLatin1String("in") ? 0 : std.captured(1) == QLatin1String("out") ? 1 : 2;
        const QRegularExpressionMatch fd = fdPath.match(path);
        // A path with a process number counts only if the number is our own; descriptor N of
        // another process is not our N.
        if (fd.hasMatch() && (fd.captured(1).isEmpty() || fd.captured(1).toLongLong() == qint64(::getpid())))
            return fd.captured(2).toInt();
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        // One link per round, so that each name on the way is matched. A link "out" to /dev/stdout
        // fails both patterns in the first round and gives 1 in the second.
        path = info.symLinkTarget();
    }
    return -1;
}

const PlacedFile::Fault* injected(PlacedFile::Fault::At at, const QString& name)
{
    if (!injectedFault || injectedFault->at != at)
        return nullptr;
    if (!injectedFault->nameEnding.isEmpty() && !name.endsWith(injectedFault->nameEnding))
        return nullptr;
    // Points into the shared fault, so it holds only until the next injectFault().
    return &*injectedFault;
}

// The one call that puts a file's data on the disk; a test's injected fault stands in for it.
int syncToDisk(int fd, const QString& name)
{
    if (const PlacedFile::Fault* fault = injected(PlacedFile::Fault::At::Sync, name)) {
        // Callers read the reason from errno, just as after a real failed call.
        errno = fault->error;
        return -1;
    }
    return ::fsync(fd);
}

int renameOver(const QByteArray& from, const QByteArray& to, const QString& name)
{
    if (const PlacedFile::Fault* fault = injected(PlacedFile::Fault::At::Rename, name)) {
        errno = fault->error;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// Where the data really goes: through a symbolic link to the file it names, so that replacing
// the file keeps the link.
QString placedPath(const QString& name)
{
    const QFileInfo info(name);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString resolved = info.canonicalFilePath();
    // The canonical path is empty when the link's target does not exist yet; the file is then
    // created where the link points.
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
    // After a successful commit there is no descriptor or temporary name left, so this leaves the
    // placed file alone.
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

const PlacedFile::Fault* PlacedFile::faultAt(Fault::At at) const
{
    return injected(at, finalName_);
}

bool PlacedFile::isStandardOutput(const QString& finalName)
{
    return descriptorNumber(finalName) == STDOUT_FILENO;
}

void PlacedFile::divertStandardOutput()
{
    // A second call would otherwise keep a copy of descriptor 1 that already leads to standard
    // error.
    if (standardOutput != STDOUT_FILENO)
        return;
    // Text printed so far still belongs to the old standard output and must leave stdio's buffer
    // before descriptor 1 changes.
    std::fflush(stdout);
    // Numbers from 3 up keep the copy clear of the three standard descriptors, and close-on-exec
    // keeps it out of programs started later.
    const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        standardOutput = kept;
    else if (kept >= 0)
        ::close(kept);
}

std::optional<PlacedFile::Refusal> PlacedFile::refusalFor(const QString& finalName)
{
    // Must come before the stat: a standard output connected to a socket is written through its
    // descriptor and would be refused below.
    if (descriptorNumber(finalName) >= 0)
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(finalName);
    struct stat status {};
    // A missing name is fine here; a missing folder shows when open() creates the temporary file.
    if (::stat(encoded.constData(), &status) != 0)
        return std::nullopt;
    const auto usage = [&finalName](const char* what) {
        return Refusal{cannotWriteText(finalName, QStringLiteral("it is %1; give a regular file, a FIFO, a character "
                                                                 "device or - for standard output")
                                                      .arg(QLatin1String(what))),
                       true};
    };
    if (S_ISDIR(status.st_mode))
        return Refusal{cannotCreateText(finalName, systemReason(EISDIR)), true};
    if (S_ISBLK(status.st_mode))
        return usage("a block device");
    if (S_ISSOCK(status.st_mode))
        return usage("a socket");
    // FIFOs and character devices pass without a permission check, as opening them reports a lack
    // of permission itself.
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    int error = 0;
    // A rename needs write permission on the folder only, so without this check a write-protected
    // file would be replaced. AT_EACCESS asks for the effective user, the one the writes run as.
    if (::faccessat(AT_FDCWD, encoded.constData(), W_OK, AT_EACCESS) != 0)
        error = errno;
    else if (::geteuid() == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        error = EACCES;
    if (error == 0)
        return std::nullopt;
    return Refusal{cannotWriteText(finalName, systemReason(error)), false};
}

bool PlacedFile::open()
{
    return open(ReadWrite);
}

// The requested mode is ignored: a placed file opens for reading and writing, a stream for writing
// only.
bool PlacedFile::open(OpenMode)
{
    // Opening again drops an uncommitted file first, and then the state of the last run, its error
    // text included, is reset.
    cancel();
    error_.clear();
    stream_ = false;
    setErrorString(QString());
    const auto refuse = [this](int error) {
        error_ = cannotCreateText(finalName_, systemReason(error));
        setErrorString(error_);
        return false;
    };
    if (finalName_.isEmpty())
        return refuse(ENOENT);
    // Descriptor 1 is exchanged for the kept copy, or a diverted program would write its data to
    // standard error.
    if (const int descriptor = descriptorNumber(finalName_); descriptor >= 0)
        return openStream(descriptor == STDOUT_FILENO ? standardOutput : descriptor, QString());
    if (const std::optional<Refusal> refusal = refusalFor(finalName_)) {
        error_ = refusal->text;
        setErrorString(error_);
        return false;
    }
    // With the link resolved, the temporary file lies beside the real target, so the rename stays
    // in one folder.
    const QFileInfo target(placedPath(finalName_));
    struct stat replaced {};
    const bool exists = ::stat(QFile::encodeName(target.filePath()).constData(), &replaced) == 0;
    if (exists && (S_ISFIFO(replaced.st_mode) || S_ISCHR(replaced.st_mode)))
        return openStream(-1, target.filePath());
    const bool replacing = exists && S_ISREG(replaced.st_mode);

    // Only a name already taken leads to another try; a different error ends the loop at once, and
    // 16 taken names are reported as EEXIST.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        const QString name = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QByteArray encoded = QFile::encodeName(name);
        int error = 0;
        {
            const TemporaryFileRegistry::Guard guard;
            // The name is registered before the file exists, so that there is no moment with a
            // file on the disk that the registry does not know.
            registrySlot_ = TemporaryFileRegistry::add(encoded);
            fd_ = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                // Saved at once, since the calls that follow may change errno.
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
    // The umask narrowed the mode at creation but does not apply to fchmod, so the old file's
    // exact bits carry over, e.g. 0664 under a umask of 022.
    if (replacing)
        ::fchmod(fd_, replaced.st_mode & 07777);
    // Qt's own buffer stays off; this class does the buffering, and the two must not stack.
    return QIODevice::open(ReadWrite | Unbuffered);
}

bool PlacedFile::openStream(int descriptor, const QString& node)
{
    int fd = -1;
    if (descriptor >= 0) {
        // A duplicate, so that closing fd_ leaves the process's own descriptor open.
        fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    } else {
        // A FIFO waits here for its reader, as any program writing into one does.
        const QByteArray encoded = QFile::encodeName(node);
        do {
            // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal. A
            // signal during the wait only restarts the call.
            fd = ::open(encoded.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        error_ = cannotCreateText(finalName_, systemReason(errno));
        setErrorString(error_);
        return false;
    }
    fd_ = fd;
    stream_ = true;
    streamed_ = 0;
    return QIODevice::open(WriteOnly | Unbuffered);
}

bool PlacedFile::commit()
{
    return commitAs(finalName_);
}

bool PlacedFile::sync()
{
    return syncAs(finalName_);
}

bool PlacedFile::syncAs(const QString& finalName)
{
    if (fd_ < 0) {
        // After an earlier failure its text stays; only a file that was never opened, or is
        // already closed, gets the EBADF text.
        if (error_.isEmpty())
            fail(cannotWriteText(finalName, systemReason(EBADF)));
        return false;
    }
    if (!flushBuffer())
        return false;
    if (const Fault* fault = faultAt(Fault::At::Flush))
        return fail(cannotWriteText(finalName, systemReason(fault->error)));
    // A pipe or a terminal cannot be fsynced, so for a stream the emptied buffer is all there is
    // to do.
    if (!stream_ && syncToDisk(fd_, finalName) != 0)
        return fail(cannotWriteText(finalName, systemReason(errno)));
    return true;
}

bool PlacedFile::commitAs(const QString& finalName)
{
    // From here on every failure, a late one of a buffered write included, names the file it was to be.
    if (fd_ >= 0)
        finalName_ = finalName;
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
    if (!syncAs(finalName)) {
        QIODevice::close();
        return false;
    }
    const int fd = fd_;
    // Cleared before the close: otherwise removeTemporary() would close the same number again
    // after a failure, and it might belong to another file by then.
    fd_ = -1;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR)
        return failAndClose(errno);
    if (stream_) {
        QIODevice::close();
        return true;
    }

    const QByteArray target = QFile::encodeName(placedPath(finalName));
    int error = 0;
    {
        // Rename and deregistration share one guard, because after the rename the temporary name
        // no longer exists. If the rename fails, the entry stays until fail() has removed the
        // file.
        const TemporaryFileRegistry::Guard guard;
        if (renameOver(encodedTemporary_, target, finalName) == 0)
            stopRegistering();
        else
            error = errno;
    }
    if (error != 0)
        return failAndClose(error);
    // With the names empty, a later cancel() or the destructor finds nothing to remove.
    temporaryName_.clear();
    encodedTemporary_.clear();
    QIODevice::close();
    return true;
}

void PlacedFile::cancel()
{
    removeTemporary();
    // The base class's close() is named explicitly, since this class's close() calls cancel() and
    // would recurse.
    if (isOpen())
        QIODevice::close();
}

void PlacedFile::close()
{
    cancel();
}

qint64 PlacedFile::size() const
{
    if (stream_)
        return streamed_;
    // Example: 1000 bytes are in the file and 200 wait in the buffer. Written from 900 on, they
    // put pos() at 1100, so the size is 1100; written from 100 on, pos() is 300 and the size stays
    // 1000.
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return 0;
    // What still waits in the buffer lies just before the position.
    return buffered_ > 0 ? qMax(qint64(status.st_size), pos()) : qint64(status.st_size);
}

bool PlacedFile::seek(qint64 pos)
{
    if (fd_ < 0)
        return false;
    if (stream_) {
        // Seeking to where the stream already stands is harmless and succeeds; any other target is
        // a failure that ends the file.
        if (pos == streamed_)
            return true;
        return fail(cannotWriteText(finalName_, systemReason(ESPIPE)));
    }
    // The buffered bytes belong before the old position, so they must go out before the descriptor
    // moves.
    if (!flushBuffer())
        return false;
    if (::lseek(fd_, off_t(pos), SEEK_SET) < 0)
        return fail(cannotWriteText(finalName_, systemReason(errno)));
    return QIODevice::seek(pos);
}

qint64 PlacedFile::readData(char* data, qint64 maxSize)
{
    // The flush also brings the descriptor's offset up to pos(), where the read has to start.
    if (fd_ < 0 || stream_ || !flushBuffer())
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
    int injectedError = 0;
    // A stream is sequential: QIODevice keeps no position for it.
    const qint64 at = stream_ ? streamed_ : pos();
    // With afterBytes 1000, a write of 300 bytes at 900 would end at 1200: 100 bytes are still
    // taken, then the write fails.
    if (const Fault* fault = faultAt(Fault::At::Write); fault && at + size > fault->afterBytes) {
        allowed = qMax<qint64>(0, fault->afterBytes - at);
        injectedError = fault->error;
    }
    // With 200 KiB waiting, a piece of 100 KiB would pass 256 KiB, so the buffer goes out first
    // and the new piece starts an empty one.
    if (buffered_ + allowed > BufferSize && !flushBuffer())
        return -1;
    // A piece this large skips the buffer. Order is kept, because anything waiting was flushed
    // just above.
    if (allowed >= BufferSize) {
        if (!writeOut(data, allowed))
            return -1;
    } else if (allowed > 0) {
        if (!buffer_)
            buffer_ = std::make_unique<char[]>(size_t(BufferSize));
        std::memcpy(buffer_.get() + buffered_, data, size_t(allowed));
        buffered_ += allowed;
    }
    if (injectedError != 0) {
        fail(cannotWriteText(finalName_, systemReason(injectedError)));
        return -1;
    }
    streamed_ += size;
    // Success means accepted, not written: an error of the system for buffered bytes shows at a
    // later flush.
    return size;
}

bool PlacedFile::flushBuffer()
{
    // An empty buffer is a success only while the file is open; callers use this as their check
    // after a failure.
    if (buffered_ == 0)
        return fd_ >= 0;
    const qint64 count = buffered_;
    // Reset before the write, so that a block that failed is not offered a second time.
    buffered_ = 0;
    return writeOut(buffer_.get(), count);
}

bool PlacedFile::writeOut(const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd_, data + written, size_t(size - written));
        // The system may take only part of the data; the loop goes on with the rest. A result of 0
        // counts as EIO, or the loop might never end.
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return fail(cannotWriteText(finalName_, systemReason(n < 0 ? errno : EIO)));
        }
    }
    startWriteback(size);
    return true;
}

void PlacedFile::startWriteback(qint64 written)
{
    // The disk starts on what is written while the writer goes on, so that commit()'s flush to
    // the disk waits for the last few MiB rather than for the whole file. Only a request: whether
    // the disk took the data shows at commit(), as always.
    if (stream_)
        return;
    notStarted_ += written;
    // Full 256 KiB blocks reach the 8 MiB step at every 32nd call.
    if (notStarted_ < WritebackStep)
        return;
    notStarted_ = 0;
#ifdef __linux__
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool PlacedFile::fail(const QString& text)
{
    // The first text is kept, since what fails later is usually a consequence of it.
    if (error_.isEmpty())
        error_ = text;
    setErrorString(error_);
    removeTemporary();
    return false;
}

void PlacedFile::removeTemporary()
{
    // Bytes still waiting are discarded, not written: the file they belong to is going away.
    buffered_ = 0;
    notStarted_ = 0;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // A stream ends here: it has no temporary file to unlink and no registry entry.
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
