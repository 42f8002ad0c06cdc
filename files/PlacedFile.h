#pragma once

#include <QIODevice>
#include <QString>

#include <cerrno>
#include <memory>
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
// Writes gather in a buffer of BufferSize bytes and go to the system in few large calls; the
// buffer is emptied before a seek, a read and the final flush, so a failure of the system's write
// shows at the latest at commit(), with the same text.
// Every WritebackStep bytes the system is asked to start putting them on the disk, so that the
// disk works while the writer goes on and commit() waits only for the last few MiB.
//
// Only a regular file or a missing name is ever renamed over. A FIFO, a character device (a
// terminal, /dev/null) or standard output ("-", /dev/stdout, /dev/fd/N) is written directly and
// stays what it is: the file is then a stream (isSequential()), which cannot seek or read back, and
// commit() only closes it. A folder, a block device, a socket, and a file the user may not write
// are refused at open() (see refusalFor()).
//
// After the first failure every further write fails at once, commit() returns false, and
// errorText() names the file and the system's reason, e.g.
//     Cannot write "/data/File3.WAV": No space left on device
class PlacedFile : public QIODevice {
public:
    static constexpr qint64 BufferSize = 256 * 1024;
    static constexpr qint64 WritebackStep = 8 * 1024 * 1024;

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
    // Flushes and puts the data on the disk without placing the file yet, so that several files
    // can all be known complete before the first of them is renamed. commit() still follows.
    bool sync();
    // Removes the temporary file; the final file stays as it was.
    void cancel();
    // Closing without commit is a cancel.
    void close() override;

    // Whether the data goes straight into a FIFO, a device or standard output (known after open()).
    bool isStream() const { return stream_; }

    // Empty until something failed; then the text of the first failure.
    const QString& errorText() const { return error_; }

    static QString cannotCreateText(const QString& fileName, const QString& reason);
    static QString cannotWriteText(const QString& fileName, const QString& reason);

    // Why nothing may be written under this name, or nothing when it may: a folder, a block device
    // or a socket (usage set), a file the user may not write, named with the system's reason. A
    // file without any write permission counts as one the user may not write also for root, who
    // the system lets write anything: such a file is protected on purpose, as rm also asks
    // before it removes one.
    struct Refusal {
        QString text;
        bool usage = false;   // the name cannot be an output at all, rather than this user's lack
    };
    static std::optional<Refusal> refusalFor(const QString& finalName);
    // Whether the name is standard output: "-", or a name that leads to this process's descriptor 1.
    static bool isStandardOutput(const QString& finalName);
    // From now on, what the program prints on standard output goes to standard error, and only a
    // file named as standard output writes where standard output went: for a command whose data
    // goes there, so that its messages do not mix into the data.
    static void divertStandardOutput();

    bool isSequential() const override { return stream_; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

    // A failure for tests to inject into every file placed while it is set, in place of a real
    // full disk: the write that would take a file past afterBytes writes what still fits and then
    // fails with `error` (as the system does when the disk fills up); at Flush, the final flush
    // fails; at Sync, the system's call that puts the data on the disk fails; at Rename, the rename
    // over the final name fails. With nameEnding set, only files whose final name ends so fail.
    // Set and reset from the thread that writes the files.
    struct Fault {
        enum class At { Write, Flush, Sync, Rename };
        Fault(At at = At::Write, qint64 afterBytes = 0, int error = ENOSPC, const QString& nameEnding = QString())
            : at(at), afterBytes(afterBytes), error(error), nameEnding(nameEnding)
        {
        }
        At at;
        qint64 afterBytes;
        int error;
        QString nameEnding;
    };
    static void injectFault(const std::optional<Fault>& fault);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool open(OpenMode mode) override;
    // Opens the node or descriptor itself for a stream; false with the failure recorded.
    bool openStream(int descriptor, const QString& node);
    bool syncAs(const QString& finalName);
    // Hands the buffer to the system; false with the failure recorded.
    bool flushBuffer();
    bool writeOut(const char* data, qint64 size);
    // Asks the system to start putting what was written on the disk, every WritebackStep bytes.
    void startWriteback(qint64 written);
    // The injected fault, when it applies to this file at that point.
    const Fault* faultAt(Fault::At at) const;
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
    bool stream_ = false;
    std::unique_ptr<char[]> buffer_;   // made at the first write
    qint64 buffered_ = 0;              // bytes in it, for the file just before pos()
    qint64 streamed_ = 0;              // bytes written; a stream's position
    qint64 notStarted_ = 0;            // bytes handed to the system since the disk was last asked to start
    QString error_;
};
