/*
 * Drives PlacedFile against real files in a fresh temporary folder and then looks at what the
 * folder holds. For an ordinary file the path is open, write into a hidden temporary in the same
 * folder, then commit, which puts the result under the final name; ending in some other way must
 * leave the old file and no temporary. FIFOs and devices take the bytes directly instead.
 * FileFault makes a chosen step fail with a chosen errno, and TemporaryFileRegistry's count shows
 * whether a temporary is still registered.
 */
#include "files/PlacedFile.h"
#include "files/TemporaryFileRegistry.h"
#include "support/FifoReader.h"
#include "support/FileFault.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The bytes repeat after 256 positions, because 31 is odd and i * 31 then runs through all byte
// values. Seeds that differ modulo 256 differ at every position, so old and new content or
// neighbouring blocks cannot be confused.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

QString fullDiskText(const QString& path)
{
    return QStringLiteral("Cannot write \"%1\": No space left on device").arg(path);
}

TEST(PlacedFile, AppearsOnlyOnCommitInPlaceOfTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir.filePath(QStringLiteral("out.bin")), "old");
    // The count is not tied to one PlacedFile, so the test compares with this starting value
    // instead of assuming zero.
    const int registered = TemporaryFileRegistry::count();

    PlacedFile file(path);
    ASSERT_TRUE(file.open()) << file.errorText().toStdString();
    const QFileInfo temporary(file.temporaryName());
    EXPECT_EQ(temporary.absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(temporary.fileName().startsWith(QLatin1Char('.'))) << "a hidden name, not one a user picks";
    EXPECT_TRUE(temporary.exists());
    EXPECT_EQ(TemporaryFileRegistry::count(), registered + 1);

    const QByteArray content = pattern(100000, 1);
    EXPECT_EQ(file.write(content), content.size());
    // All 100000 bytes have been accepted by now, yet a reader of the final name must still get
    // the old content.
    EXPECT_EQ(contentOf(path), QByteArray("old"));

    ASSERT_TRUE(file.commit()) << file.errorText().toStdString();
    EXPECT_TRUE(file.errorText().isEmpty());
    EXPECT_EQ(contentOf(path), content);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("out.bin")});
    EXPECT_EQ(TemporaryFileRegistry::count(), registered);
    EXPECT_FALSE(file.isOpen());
}

TEST(PlacedFile, SeeksRewritesAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("header.bin"));
    PlacedFile file(path);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("0123456789"), 10);
    // The two bytes replace positions 2 and 3, so the position ends at 4 while the size stays 10.
    ASSERT_TRUE(file.seek(2));
    ASSERT_EQ(file.write("ab"), 2);
    EXPECT_EQ(file.pos(), 4);
    EXPECT_EQ(file.size(), 10);
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.readAll(), QByteArray("01ab456789"));
    ASSERT_TRUE(file.seek(10));
    ASSERT_EQ(file.write("!"), 1);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contentOf(path), QByteArray("01ab456789!"));
}

struct FailureCase {
    const char* name;
    // Empty for the rows that end the file without trying to commit; those must leave the error
    // text empty as well.
    std::optional<PlacedFile::Fault> fault;
    std::function<void(PlacedFile&)> end;   // what happens instead of a successful commit
    bool reportsFullDisk;
};

TEST(PlacedFile, AnythingButACompleteCommitLeavesTheOldFileAndNoTemporary)
{
    using At = PlacedFile::Fault::At;
    const auto commitFails = [](PlacedFile& file) { EXPECT_FALSE(file.commit()); };
    // Each row sees three blocks of 4096 bytes. With a limit of 6000 the first block fits and the
    // second, which would reach 8192, does not.
    const FailureCase cases[] = {
        {"the first write finds the disk full", PlacedFile::Fault{At::Write, 0, ENOSPC}, commitFails, true},
        {"the disk fills up in the second block", PlacedFile::Fault{At::Write, 6000, ENOSPC}, commitFails, true},
        {"the final flush fails", PlacedFile::Fault{At::Flush, 0, ENOSPC}, commitFails, true},
        // Only a sync before the rename fails here and keeps the old file.
        {"the sync to the disk fails", PlacedFile::Fault{At::Sync, 0, ENOSPC}, commitFails, true},
        {"the rename fails", PlacedFile::Fault{At::Rename, 0, ENOSPC}, commitFails, true},
        {"cancelled", std::nullopt, [](PlacedFile& file) { file.cancel(); }, false},
        {"closed", std::nullopt, [](PlacedFile& file) { file.close(); }, false},
        {"dropped", std::nullopt, [](PlacedFile&) {}, false},
    };
    const QByteArray old = pattern(20000, 7);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("keep.bin")), old);
        const int registered = TemporaryFileRegistry::count();
        // Declared before the inner block so that the fault is still in force while the PlacedFile
        // is destroyed, and gone before the next row starts.
        std::optional<FileFault> fault;
        if (c.fault)
            fault.emplace(*c.fault);
        // Kept outside the inner block because the checks below must run after the destructor: the
        // "dropped" row has nothing else that cleans up.
        QString error;
        {
            PlacedFile file(path);
            ASSERT_TRUE(file.open());
            bool allWritten = true;
            // The call to write stands to the left of &&, so the later blocks are still attempted
            // after one has failed.
            for (int block = 0; block < 3; ++block)
                allWritten = file.write(pattern(4096, block)) == 4096 && allWritten;
            // Only a write fault shows while writing. Flush, sync and rename faults let all three
            // blocks through and come to light in commit().
            EXPECT_EQ(allWritten, !c.fault || c.fault->at != At::Write);
            c.end(file);
            error = file.errorText();
        }
        EXPECT_EQ(contentOf(path), old);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("keep.bin")});
        EXPECT_EQ(TemporaryFileRegistry::count(), registered);
        EXPECT_EQ(error, c.reportsFullDisk ? fullDiskText(path) : QString());
    }
}

TEST(PlacedFile, AFailedWriteRemovesTheTemporaryAtOnceAndRefusesTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.bin"));
    // The limit is 100 bytes: the first 50 fit, and the next 100 would make 150.
    const FileFault fault(PlacedFile::Fault{PlacedFile::Fault::At::Write, 100, ENOSPC});
    PlacedFile file(path);
    ASSERT_TRUE(file.open());
    EXPECT_EQ(file.write(pattern(50, 0)), 50);
    EXPECT_EQ(file.write(pattern(100, 0)), -1);
    // A full disk gets its space back before anyone asks for the file.
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
    // The failure sticks: even a single byte is refused, and commit() must not place the part that
    // was accepted earlier.
    EXPECT_EQ(file.write(pattern(1, 0)), -1);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorText(), fullDiskText(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PlacedFile, ANameThatCannotBeCreatedIsNamedWithTheReason)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.bin"));
    const QString folder = dir.filePath(QStringLiteral("folder.bin"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The first path lacks its parent folders and the second is taken by a folder, so the system
    // gives a different reason for each.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {folder, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        PlacedFile file(c.path);
        EXPECT_FALSE(file.open());
        EXPECT_EQ(file.errorText(), QStringLiteral("Cannot create \"%1\": %2").arg(c.path, QLatin1String(c.reason)));
        EXPECT_FALSE(file.isOpen());
    }
    // The folder must survive the failed open, and the listing shows that no temporary was left
    // beside it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("folder.bin")});
}

TEST(PlacedFile, ALinkStaysALinkAndTheReplacedFileKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString real = writeFile(dir.filePath(QStringLiteral("real.bin")), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(real, link));

    // The file is opened through the link. A rename onto the link's own name would turn it into a
    // plain file and leave real.bin old, so the new content has to land on the target.
    PlacedFile file(link);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("new"), 3);
    ASSERT_TRUE(file.commit()) << file.errorText().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(real), QByteArray("new"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &status), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits with setuid,
    // setgid and sticky, so 0640 is compared exactly.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("link.bin"), QStringLiteral("real.bin")}));
}

TEST(PlacedFile, CommitAsPlacesUnderAnotherNameOfTheFolder)
{
    QTemporaryDir dir;
    const QString planned = dir.filePath(QStringLiteral("File3.BIN"));
    const QString other = dir.filePath(QStringLiteral("File3.HEX"));
    PlacedFile file(planned);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("data"), 4);
    ASSERT_TRUE(file.commitAs(other));
    EXPECT_EQ(contentOf(other), QByteArray("data"));
    // The planned name must not turn up at all, neither as an empty file nor as a second copy.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("File3.HEX")});
}

TEST(PlacedFile, AFaultNamingAnEndingHitsOnlyThoseFiles)
{
    QTemporaryDir dir;
    // The last field limits the fault to final names with this ending. Both files are open under
    // the same fault, so the second shows that it does not spread.
    const FileFault fault(PlacedFile::Fault{PlacedFile::Fault::At::Sync, 0, EIO, QStringLiteral(".data")});
    PlacedFile hit(dir.filePath(QStringLiteral("x.data")));
    PlacedFile spared(dir.filePath(QStringLiteral("x.meta")));
    ASSERT_TRUE(hit.open() && spared.open());
    EXPECT_FALSE(hit.commit());
    EXPECT_EQ(hit.errorText(), QStringLiteral("Cannot write \"%1\": Input/output error").arg(hit.finalName()));
    EXPECT_TRUE(spared.commit());
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("x.meta")});
}

// What lies under the name after the file was written: its kind, the same node, and whatever else.
struct NodeState {
    mode_t type;
    ino_t inode;
    bool operator==(const NodeState& other) const { return type == other.type && inode == other.inode; }
};

// Uses lstat, so a symbolic link is described as itself and not by its target. If the name is gone
// the result is {0, 0}, which matches no real file type, and a comparison with an earlier state
// fails.
NodeState nodeState(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {status.st_mode & S_IFMT, status.st_ino};
}

// A character device in the folder, named "null": as root a node of its own, as `mknod null c 1 3`
// makes it (so that a fault never replaces the system's /dev/null), otherwise a link to /dev/null.
// Empty when neither can be made.
QString characterDevice(const QString& folder)
{
    const QString name = QDir(folder).filePath(QStringLiteral("null"));
    if (::geteuid() == 0)
        return ::mknod(QFile::encodeName(name).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? name : QString();
    return QFile::link(QStringLiteral("/dev/null"), name) ? name : QString();
}

TEST(PlacedFile, AFifoOrADeviceIsWrittenIntoAndNeverReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray content = pattern(300000, 3);   // more than a pipe holds at once
    {
        // The reader has to exist before open(): opening a FIFO for writing either waits for a
        // reader or fails without one. It also has to drain the pipe while write() runs, since the
        // content does not fit in at once.
        FifoReader reader(fifo);
        PlacedFile file(fifo);
        ASSERT_TRUE(file.open()) << file.errorText().toStdString();
        EXPECT_TRUE(file.isStream());
        EXPECT_TRUE(file.isSequential());
        // No temporary is made for a stream, so what was written cannot be taken back by a later
        // cancel.
        EXPECT_TRUE(file.temporaryName().isEmpty());
        EXPECT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.commit()) << file.errorText().toStdString();
        EXPECT_EQ(reader.wait(), content);
        EXPECT_TRUE(reader.sawEnd());
    }
    EXPECT_EQ(nodeState(fifo).type, mode_t(S_IFIFO));

    const QString device = characterDevice(dir.path());
    if (device.isEmpty())
        GTEST_SKIP() << "no character device to write into";
    // Where the device is a link, a replacement that followed it would hit the system's own node,
    // so that one is compared before and after too.
    const NodeState systemNull = nodeState(QStringLiteral("/dev/null"));
    const NodeState before = nodeState(device);
    PlacedFile file(device);
    ASSERT_TRUE(file.open()) << file.errorText().toStdString();
    EXPECT_TRUE(file.isStream());
    EXPECT_EQ(file.write(content), content.size());
    ASSERT_TRUE(file.commit()) << file.errorText().toStdString();
    // An equal type and inode show that the name still leads to the same node and that no new file
    // was renamed over it.
    EXPECT_EQ(nodeState(device), before);
    EXPECT_EQ(nodeState(QStringLiteral("/dev/null")), systemNull);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("fifo"), QStringLiteral("null")}));
}

TEST(PlacedFile, AStreamCannotGoBack)
{
    QTemporaryDir dir;
    const QString link = characterDevice(dir.path());
    if (link.isEmpty())
        GTEST_SKIP() << "no character device to write into";
    PlacedFile file(link);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("header"), 6);
    EXPECT_TRUE(file.seek(6)) << "where it is already";
    // The six header bytes have already gone out, so the position cannot return to 0. The refused
    // seek counts as a failure of the whole file: the next write and the commit fail too, and the
    // text keeps the seek's reason.
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.write("more"), -1);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorText(), QStringLiteral("Cannot write \"%1\": Illegal seek").arg(link));
}

TEST(PlacedFile, AFileTheUserMayNotWriteIsRefusedAndKept)
{
    // Root may write any file; one without any write permission is still refused, so this holds
    // for root as for everyone else.
    QTemporaryDir dir;
    const QString readOnly = writeFile(dir.filePath(QStringLiteral("ro.Mem")), "kept");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString link = dir.filePath(QStringLiteral("link.Mem"));
    ASSERT_TRUE(QFile::link(readOnly, link));
    for (const QString& name : {readOnly, link}) {
        SCOPED_TRACE(name.toStdString());
        PlacedFile file(name);
        EXPECT_FALSE(file.open());
        EXPECT_EQ(file.errorText(), QStringLiteral("Cannot write \"%1\": Permission denied").arg(name));
        // refusalFor() answers without a PlacedFile object and must agree word for word with what
        // open() reports for the same name.
        const std::optional<PlacedFile::Refusal> refusal = PlacedFile::refusalFor(name);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, file.errorText());
        // False here because the name is a possible output and only the permission is lacking; a
        // socket or a folder sets it to true.
        EXPECT_FALSE(refusal->usage);
    }
    EXPECT_EQ(contentOf(readOnly), QByteArray("kept"));
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("link.Mem"), QStringLiteral("ro.Mem")}));

    // A file the user may write is not refused, however little else it allows.
    const QString ownerOnly = writeFile(dir.filePath(QStringLiteral("w.Mem")), "old");
    // Mode 0200 gives the owner write permission but no read permission, so a check that also
    // asked for reading would wrongly refuse this file.
    ASSERT_EQ(::chmod(QFile::encodeName(ownerOnly).constData(), 0200), 0);
    EXPECT_FALSE(PlacedFile::refusalFor(ownerOnly).has_value());
}

TEST(PlacedFile, ASocketOrAFolderIsNoOutput)
{
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("sock"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // Strictly less, because the copy below takes one byte more than the name for its terminating
    // zero.
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    // Binding creates the socket's node in the folder. Closing the descriptor does not remove it,
    // so it can still be checked at the end.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& name : {socketPath, folder}) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<PlacedFile::Refusal> refusal = PlacedFile::refusalFor(name);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->usage);
        EXPECT_TRUE(refusal->text.contains(name)) << refusal->text.toStdString();
        PlacedFile file(name);
        EXPECT_FALSE(file.open());
    }
    ::close(fd);
    EXPECT_EQ(nodeState(socketPath).type, mode_t(S_IFSOCK));
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("folder"), QStringLiteral("sock")}));
}

TEST(PlacedFile, NamesOfStandardOutput)
{
    // Only names for descriptor 1 count, and "-" must match as a whole: "--" and /dev/fd/2 belong
    // to the second list.
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        EXPECT_TRUE(PlacedFile::isStandardOutput(QLatin1String(name))) << name;
    for (const char* name : {"/dev/stderr", "/dev/fd/2", "--", "out.wav", "/dev/null"})
        EXPECT_FALSE(PlacedFile::isStandardOutput(QLatin1String(name))) << name;
}

}  // namespace
