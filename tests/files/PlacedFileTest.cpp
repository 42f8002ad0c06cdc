#include "files/PlacedFile.h"
#include "files/TemporaryFileRegistry.h"
#include "support/FileFault.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace {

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
    std::optional<PlacedFile::Fault> fault;
    std::function<void(PlacedFile&)> end;   // what happens instead of a successful commit
    bool reportsFullDisk;
};

TEST(PlacedFile, AnythingButACompleteCommitLeavesTheOldFileAndNoTemporary)
{
    using At = PlacedFile::Fault::At;
    const auto commitFails = [](PlacedFile& file) { EXPECT_FALSE(file.commit()); };
    const FailureCase cases[] = {
        {"the first write finds the disk full", PlacedFile::Fault{At::Write, 0, ENOSPC}, commitFails, true},
        {"the disk fills up in the second block", PlacedFile::Fault{At::Write, 6000, ENOSPC}, commitFails, true},
        {"the final flush fails", PlacedFile::Fault{At::Flush, 0, ENOSPC}, commitFails, true},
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
        std::optional<FileFault> fault;
        if (c.fault)
            fault.emplace(*c.fault);
        QString error;
        {
            PlacedFile file(path);
            ASSERT_TRUE(file.open());
            bool allWritten = true;
            for (int block = 0; block < 3; ++block)
                allWritten = file.write(pattern(4096, block)) == 4096 && allWritten;
            EXPECT_EQ(allWritten, !c.fault || c.fault->at == At::Flush);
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
    const FileFault fault(PlacedFile::Fault{PlacedFile::Fault::At::Write, 100, ENOSPC});
    PlacedFile file(path);
    ASSERT_TRUE(file.open());
    EXPECT_EQ(file.write(pattern(50, 0)), 50);
    EXPECT_EQ(file.write(pattern(100, 0)), -1);
    // A full disk gets its space back before anyone asks for the file.
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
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

    PlacedFile file(link);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("new"), 3);
    ASSERT_TRUE(file.commit()) << file.errorText().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(real), QByteArray("new"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &status), 0);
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
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("File3.HEX")});
}

}  // namespace
