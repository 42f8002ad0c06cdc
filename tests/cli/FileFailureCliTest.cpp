// What every command that writes a file does when the disk is full or the run is interrupted:
// the old file stays byte for byte, no temporary file is left, and the command says which file
// failed and why (exit 1), or, interrupted, removes its temporary files and ends as the signal
// would have ended it.

#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "sim/SimRecorder.h"
#include "slots/DemoSlots.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The system's own text for an errno value, so the expected messages follow the C library instead
// of being spelled out here.
QString reasonFor(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder on a tmpfs of its own, small enough to fill up: a real full disk. Mounting needs root;
// without it the tests that use one are skipped.
class SmallFileSystem {
public:
    // The folder must exist already: a mount covers an existing folder and hides what it held.
    explicit SmallFileSystem(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        // 256 KiB is room for at most 64 of the 4096-byte blocks that fill() writes, so filling is
        // quick. On failure errno is read at once, before another call can change it.
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
        if (!mounted_)
            failure_ = reasonFor(errno);
    }
    ~SmallFileSystem()
    {
        // A detached mount leaves the folder tree at once, even if a file on it is still open, so
        // the temporary folder around it can then be removed.
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const QString& failure() const { return failure_; }

    // Takes all the space that is left, with a file named "filler".
    bool fill()
    {
        // Unbuffered, so each block goes straight to the file system and a full disk shows in the
        // result of write(), not later at a flush.
        QFile filler(QString::fromLocal8Bit(folder_) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The loop ends at the first short or failed write, and true means that an error stopped
        // it. Whatever else needs space on this disk must be written before the call.
        return filler.error() != QFileDevice::NoError;
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString failure_;
};

// FileSizeLimit caps how large a file the command may write and needs no mount; SmallTmpfs gives
// it a disk with no space left. The system reports them differently, as EFBIG and ENOSPC.
enum class FullDisk { FileSizeLimit, SmallTmpfs };

// One row of the table below: how to run a command that writes a file, and what that file held
// before. An empty prepareDevice leaves the simulator as it starts.
struct WritingCommand {
    const char* name;
    const char* target;   // the file it writes, in the output folder
    QByteArray old;       // what that file held before
    std::function<void(DeviceSimulator&)> prepareDevice;
    // The arguments, given the target's path, the output folder, the input folder and the port.
    std::function<QStringList(const QString&, const QString&, const QString&, quint16)> args;
    // Passed to the runner beside the arguments. The scan that completes and the download use 0.5,
    // the other rows 0.05.
    const char* timingScale;
};

QStringList device(quint16 port, const QStringList& more)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + more;
}

// The rows that edit, copy and import slots work on the target itself, so its old content has to
// be a real slot file; for the others, which replace the target, any text will do. Builders that
// need an input of their own write it to the inputs folder, because the output folder may already
// be full when they run.
const WritingCommand Commands[] = {
    {"slots edit", "slots.Mem", demoSlotBytes(), {},
     [](const QString& target, const QString&, const QString&, quint16) {
         return QStringList{QStringLiteral("slots"), QStringLiteral("edit"), target, QStringLiteral("--slot"),
                            QStringLiteral("1"), QStringLiteral("--name"), QStringLiteral("X")};
     },
     "0.05"},
    {"slots copy", "slots.Mem", demoSlotBytes(), {},
     [](const QString& target, const QString&, const QString&, quint16) {
         return QStringList{QStringLiteral("slots"), QStringLiteral("copy"), target, QStringLiteral("--from"),
                            QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2")};
     },
     "0.05"},
    {"slots import", "slots.Mem", demoSlotBytes(), {},
     [](const QString& target, const QString&, const QString& inputs, quint16) {
         const QString csv = writeFile(QDir(inputs).filePath(QStringLiteral("names.csv")), "Slot,Name,Tag\n1,X,1\n");
         return QStringList{QStringLiteral("slots"), QStringLiteral("import"), target, QStringLiteral("--csv"), csv};
     },
     "0.05"},
    {"slots export", "bookmarks.json", "an earlier export", {},
     [](const QString& target, const QString&, const QString& inputs, quint16) {
         const QString input = writeFile(QDir(inputs).filePath(QStringLiteral("in.Mem")), demoSlotBytes());
         return QStringList{QStringLiteral("--yes"), QStringLiteral("slots"), QStringLiteral("export"), input,
                            QStringLiteral("--format"), QStringLiteral("sdrpp"), QStringLiteral("--out"), target};
     },
     "0.05"},
    {"slots read --out", "read.Mem", "the slots as they were", {},
     [](const QString& target, const QString&, const QString&, quint16 port) {
         return device(port, {QStringLiteral("--yes"), QStringLiteral("slots"), QStringLiteral("read"), QStringLiteral("--out"), target});
     },
     "0.05"},
    {"convert", "rec.WAV", "an earlier conversion", {},
     [](const QString& target, const QString&, const QString& inputs, quint16) {
         // in.HEX is the patterned file that the test writes for each row. Its name carries no
         // rate, unlike a name such as File2_81920Spls_7000000Hz.HEX, and the rate and layout are
         // given as options.
         return QStringList{QStringLiteral("--yes"), QStringLiteral("convert"), QDir(inputs).filePath(QStringLiteral("in.HEX")),
                            QStringLiteral("--out"), target, QStringLiteral("--rate"), QStringLiteral("40960"),
                            QStringLiteral("--layout"), QStringLiteral("4096")};
     },
     "0.05"},
    {"scan --out", "screen.bmp", "an earlier copy", {},
     [](const QString& target, const QString&, const QString&, quint16 port) {
         return device(port, {QStringLiteral("--yes"), QStringLiteral("scan"), QStringLiteral("--out"), target});
     },
     "0.5"},
    {"scan --out, the incomplete copy", "screen.incomplete.bmp", "an earlier incomplete copy",
     [](DeviceSimulator& sim) { sim.feature<SimDisplay>().setStatus(7); },
     [](const QString&, const QString& folder, const QString&, quint16 port) {
         // --out names screen.bmp, but the file at stake is screen.incomplete.bmp beside it, so
         // this builder leaves the target's path unused and makes its own.
         return device(port, {QStringLiteral("scan"), QStringLiteral("--out"), QDir(folder).filePath(QStringLiteral("screen.bmp"))});
     },
     "0.05"},
    {"download", "File7_0Hz.HEX", "an earlier download", {},
     [](const QString&, const QString& folder, const QString&, quint16 port) {
         // The command gets only a folder and chooses the file name itself, so the row's target
         // has to match the name it makes for recording 7.
         return QStringList{QStringLiteral("--yes")}
                + device(port, {QStringLiteral("download"), QStringLiteral("7"), QStringLiteral("--raw"),
                                 QStringLiteral("--dir"), folder});
     },
     "0.5"},
};

class CommandsOnAFullDisk : public testing::TestWithParam<FullDisk> {};

// Each row gets a fresh folder and simulator. The order of the steps matters: mount, write the old
// file while there is room, fill the disk, then list the folder, so that the filler is in the
// listing before the run as well as in the one after it.
TEST_P(CommandsOnAFullDisk, KeepTheOldFileLeaveNoTemporaryAndSayWhichFileAndWhy)
{
    // Each command's output has to be larger than this, or the limit would not stop the write.
    constexpr qint64 FileSizeLimit = 4096;
    const int error = GetParam() == FullDisk::FileSizeLimit ? EFBIG : ENOSPC;
    for (const WritingCommand& command : Commands) {
        SCOPED_TRACE(command.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The output folder is made inside this one. A tmpfs mounted there leaves the inputs on
        // the ordinary disk, where there is still room for them.
        const QString inputs = dir.path();
        writeFile(QDir(inputs).filePath(QStringLiteral("in.HEX")), QByteArray(6 * 4096, '\x5a'));
        const QString folder = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkdir(folder));
        // Declared after dir and so destroyed before it: the mount is gone when the temporary
        // folder is removed.
        std::optional<SmallFileSystem> small;
        if (GetParam() == FullDisk::SmallTmpfs) {
            small.emplace(folder);
            // The skip returns from the test body, so the remaining rows are not tried.
            if (!small->mounted())
                GTEST_SKIP() << "no tmpfs to fill up (it needs root): " << small->failure().toStdString();
        }
        const QString target = QDir(folder).filePath(QString::fromLatin1(command.target));
        writeFile(target, command.old);
        if (small) {
            ASSERT_TRUE(small->fill());
        }
        const QStringList before = folderEntries(folder);

        DeviceSimulator sim;
        if (command.prepareDevice)
            command.prepareDevice(sim);
        ASSERT_TRUE(sim.start());
        const QStringList args = command.args(target, folder, inputs, sim.port());
        const CliRun run = small ? runCli(args, command.timingScale)
                                 : runCliWithFileSizeLimit(args, FileSizeLimit, command.timingScale);

        // A write past the limit raises SIGXFSZ, which by default ends the process. The command
        // has to outlive that signal to see EFBIG and report it.
        EXPECT_FALSE(run.crashed) << "a file-size limit must not kill the command";
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // The message has to give the full path of the target, the file the user asked for, and
        // not that of a temporary file.
        const QString said = QStringLiteral("Cannot write \"%1\": %2").arg(target, reasonFor(error));
        EXPECT_TRUE(run.err.contains(said)) << "expected " << said.toStdString() << "\nin " << run.err.toStdString();
        EXPECT_EQ(contentOf(target), command.old);
        // A temporary file left behind or an old file gone missing would change this list.
        EXPECT_EQ(folderEntries(folder), before);
    }
}

// The returned text becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Disk, CommandsOnAFullDisk, testing::Values(FullDisk::FileSizeLimit, FullDisk::SmallTmpfs),
                         [](const testing::TestParamInfo<FullDisk>& info) {
                             return info.param == FullDisk::FileSizeLimit ? "FileSizeLimit" : "SmallTmpfs";
                         });

// name becomes the test's name and so has to be unique: the second row for a signal differs by its
// _wav16 ending.
struct Interruption {
    int signal;
    const char* name;
    const char* format;   // nothing: --raw; wav16 has two temporary files at once
};

class InterruptedDownload : public testing::TestWithParam<Interruption> {};

// The signal goes out only when the expected number of temporary files is there. Sent earlier, it
// could end the run before there was anything to remove, and the empty folder at the end would
// prove nothing.
TEST_P(InterruptedDownload, LeavesNoTemporaryFileAndEndsAsTheSignalWould)
{
    const Interruption interruption = GetParam();
    DeviceSimulator sim;
    // One block, then silence: the download is under way when the signal comes.
    sim.feature<SimRecorder>().setSilentAfterBlocks(1);
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The device's own intervals: the silence outlasts the wait for the files to appear.
    env.insert(QStringLiteral("QVN_TIMING_SCALE"), QStringLiteral("1"));
    cli.setProcessEnvironment(env);
    // SIGQUIT dumps core by default: not into the test's folder.
    cli.setChildProcessModifier([] {
        // This runs in the child between fork and exec, where only async-signal-safe calls are
        // allowed. The limit stays in force in the command after the exec.
        const struct rlimit none {0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });
    QStringList args{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                     QString::number(sim.port()), QStringLiteral("download"), QStringLiteral("1"),
                     QStringLiteral("--dir"), dir.path()};
    const int temporaries = interruption.format ? 2 : 1;
    if (interruption.format)
        args << QStringLiteral("--format") << QLatin1String(interruption.format);
    else
        args << QStringLiteral("--raw");
    cli.start(QStringLiteral(QVN_CLI_PATH), args);
    ASSERT_TRUE(cli.waitForStarted());
    // The files exist before the first block is asked for; what arrived may still wait in a
    // buffer on its way to them.
    const auto temporariesThere = [&] { return folderEntries(dir.path()).size() == temporaries; };
    ASSERT_TRUE(waitFor(temporariesThere, 30000)) << folderEntries(dir.path()).join(QLatin1Char(' ')).toStdString();
    // A file already under its final name would fail here: while the download runs, the folder may
    // hold only hidden .part files.
    for (const QString& temporary : folderEntries(dir.path())) {
        EXPECT_TRUE(temporary.startsWith(QLatin1Char('.')) && temporary.endsWith(QStringLiteral(".part")))
            << temporary.toStdString();
    }

    ASSERT_EQ(::kill(pid_t(cli.processId()), interruption.signal), 0);
    ASSERT_TRUE(cli.waitForFinished(30000));
    // On Unix QProcess reports a process that a signal ended as CrashExit, with the signal's
    // number as the exit code. A command that cleaned up and then called exit() would show as
    // NormalExit, whatever code it chose.
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << "ended by the signal, not by exit " << cli.exitCode();
    EXPECT_EQ(cli.exitCode(), interruption.signal);
    // The folder must be empty: no temporary file, and no partial recording under a final name
    // either.
    EXPECT_EQ(folderEntries(dir.path()), QStringList());
}

// Each of these signals can be caught and by default ends the process, which is the ending the
// test asks for. SIGTERM and SIGPIPE come a second time with wav16, so that two temporary files
// have to be removed in one run.
INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedDownload,
    testing::Values(Interruption{SIGINT, "SIGINT", nullptr}, Interruption{SIGTERM, "SIGTERM", nullptr},
                    Interruption{SIGHUP, "SIGHUP", nullptr}, Interruption{SIGQUIT, "SIGQUIT", nullptr},
                    Interruption{SIGUSR1, "SIGUSR1", nullptr}, Interruption{SIGUSR2, "SIGUSR2", nullptr},
                    Interruption{SIGALRM, "SIGALRM", nullptr}, Interruption{SIGPIPE, "SIGPIPE", nullptr},
                    Interruption{SIGVTALRM, "SIGVTALRM", nullptr}, Interruption{SIGPROF, "SIGPROF", nullptr},
                    Interruption{SIGTERM, "SIGTERM_wav16", "wav16"}, Interruption{SIGPIPE, "SIGPIPE_wav16", "wav16"}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

// Standard output closed by its reader (`qvnlink-cli convert ... --out - | head -c 100`): the
// first write into it ends the run by SIGPIPE, and the 16-bit WAV's temporary file of all
// frames goes first.
TEST(ClosedStandardOutput, EndsTheRunBySigpipeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = writeFile(dir.filePath(QStringLiteral("in.HEX")), QByteArray(64 * 4096, '\x5a'));
    const QString temporaries = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkdir(temporaries));
    // The read end has to be closed before the command starts. Were it still open, the writes
    // would fill the pipe and then block, and no SIGPIPE would come.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);   // nobody will read
    // Kept open here for both rounds, as each child makes its own copy of it.
    const int writeEnd = ends[1];
    for (const char* format : {"wav", "wav16"}) {
        SCOPED_TRACE(format);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt's temporary folder follows TMPDIR on Unix, so such files land in a folder of the
        // test's own, where one left behind can be seen.
        env.insert(QStringLiteral("TMPDIR"), temporaries);
        cli.setProcessEnvironment(env);
        // Runs in the child after QProcess has set up its channels, so it replaces standard output
        // alone; standard error still reaches QProcess and can be shown when a check fails.
        cli.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        cli.start(QStringLiteral(QVN_CLI_PATH),
                  {QStringLiteral("convert"), input, QStringLiteral("--rate"), QStringLiteral("40960"), QStringLiteral("--layout"),
                   QStringLiteral("4096"), QStringLiteral("--format"), QLatin1String(format), QStringLiteral("--out"),
                   QStringLiteral("-")});
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit) << cli.readAllStandardError().toStdString();
        EXPECT_EQ(cli.exitCode(), SIGPIPE);
        EXPECT_EQ(folderEntries(temporaries), QStringList());
        // Both entries were made by the test itself. With --out - the command may add nothing
        // beside its input.
        EXPECT_EQ(folderEntries(dir.path()), (QStringList{QStringLiteral("in.HEX"), QStringLiteral("tmp")}));
    }
    ::close(writeEnd);
}

}  // namespace
