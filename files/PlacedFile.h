#pragma once

#include <QIODevice>
#include <QString>

#include <cerrno>
#include <optional>

// Every file the program produces is written through one of these: a temporary file beside the
// final name (the same folder, so the rename never crosses file systems), with a name of its own
// that never takes over a file already there. Every write is checked. commit() flushes the data
// to the disk and only then renames the temporary file over the final name, in one step: a reader
// sees the old file or the complete new one, never a part. A failed write, flush or rename, a
// cancel, an interrupt (see TemporaryFileRegistry) or destruction without commit removes the
// temporary file and leaves an old file of the final name byte for byte as it was.
//
// It is a random-access QIODevice open for reading and writing, so a writer may go back and
// rewrite (a WAV's sizes) or read back what it wrote, and Qt's image writers can write into it.
// Writes go straight to the system, unbuffered, so each one reports its own failure.
//
// After the first failure every further write fails at once, commit() returns false, and
// errorText() names the file and the system's reason, e.g.
//     Cannot write "/data/File3.WAV": No space left on device
class PlacedFile : public QIODevice {
public:
    explicit PlacedFile(const QString& finalName = QString());
    ~PlacedFile() override;

    // Sets the name the file gets on commit; only while no temporary file is open.
    void setFinalName(const QString& finalName);
    const QString& finalName() const { return finalName_; }
    // The temporary file's path while one is open; empty otherwise.
    const QString& temporaryName() const { return temporaryName_; }

    // Creates the temporary file, empty, open for reading and writing. A symbolic link as the
    // final name stays a link: the file it points to is the one replaced, and the permissions of
    // a file being replaced carry over.
    bool open();
    // Flushes, fsyncs and renames over the final name. False, with the temporary file removed
    // and the old file untouched, unless every write and the flush succeeded.
    bool commit();
    // The same under another name in the same folder (decided only once the data is known).
    bool commitAs(const QString& finalName);
    // Removes the temporary file; the final file stays as it was.
    void cancel();
    // Closing without commit is a cancel.
    void close() override;

    // Empty until something failed; then the text of the first failure.
    const QString& errorText() const { return error_; }

    static QString cannotCreateText(const QString& fileName, const QString& reason);
    static QString cannotWriteText(const QString& fileName, const QString& reason);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

    // A failure for tests to inject into every file placed while it is set, in place of a real
    // full disk: the write that would take a file past afterBytes writes what still fits and then
    // fails with `error` (as the system does when the disk fills up), or, at Flush, the final
    // flush fails. Set and reset from the thread that writes the files.
    struct Fault {
        enum class At { Write, Flush };
        At at = At::Write;
        qint64 afterBytes = 0;
        int error = ENOSPC;
    };
    static void injectFault(const std::optional<Fault>& fault);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool open(OpenMode mode) override;
    // Records the first failure, removes the temporary file; false.
    bool fail(const QString& text);
    // Closes and removes the temporary file, if there is one.
    void removeTemporary();
    void stopRegistering();

    QString finalName_;
    QString temporaryName_;
    QByteArray encodedTemporary_;
    int fd_ = -1;
    int registrySlot_ = -1;
    QString error_;
};
