// Outputs that are not plain files: a FIFO or a character device is written into and stays what it
// is, "-" is standard output, and a file the user may not write is refused with the system's
// reason, by every command that writes.

#include "recording/RecordFlags.h"
#include "recording/RecordingEncoder.h"
#include "sim/DeviceSimulator.h"
#include "slots/DemoSlots.h"
#include "support/CliRunner.h"
#include "support/FifoReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The inputs every command below may need, in one folder.
struct Inputs {
    // Writes the input files at once, so the folder must exist before. The inputs go beside the
    // output folder, not into it, which lets the tests list that folder without seeing them.
    explicit Inputs(const QString& folder)
    {
        std::vector<SamplePair> pairs;
        // A steady tone: one turn takes 2 * pi / 0.05, about 126 samples, with sine and cosine as
        // the two halves of a pair. The peak of 2e8 stays well inside qint32, whose limit is about
        // 2.1e9.
        for (int n = 0; n < 20000; ++n)
            pairs.push_back({qint32(std::lround(2e8 * std::sin(0.05 * n))), qint32(std::lround(2e8 * std::cos(0.05 * n)))});
        recording = writeFile(QDir(folder).filePath(QStringLiteral("File2_81920Spls_14074000Hz.HEX")),
                              RecordingEncoder(RecordFlags::recording(1, 256)).encode(pairs));
        slotFile = writeFile(QDir(folder).filePath(QStringLiteral("in.Mem")), demoSlotBytes());
        csv = writeFile(QDir(folder).filePath(QStringLiteral("names.csv")), "Slot,Name,Tag\n1,X,1\n");
    }
    // Full paths, filled in by the constructor, ready to be used as arguments.
    QString recording;
    QString slotFile;
    QString csv;
};

// The arguments come from a function because the folder and the simulator's port are not known
// until the loop runs.
struct OutputCommand {
    const char* name;
    const char* ending;   // the output's name ends so (the picture commands choose the type by it)
    std::function<QStringList(const Inputs&, const QString& out, quint16 port)> args;
    const char* starts;   // what the written bytes start with
};

QStringList device(quint16 port, const QStringList& more)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + more;
}

// The first three commands convert a file and ignore the port; the last two read from the device
// and ignore the inputs. RIFF, \x89PNG and BM are the opening bytes of their formats, so they also
// show that the ending chose the right type. A command added here is run by both the FIFO and the
// character device test.
const OutputCommand OutCommands[] = {
    {"convert --out", ".wav",
     [](const Inputs& in, const QString& out, quint16) {
         return QStringList{QStringLiteral("convert"), in.recording, QStringLiteral("--out"), out};
     },
     "RIFF"},
    {"slots export --out", ".csv",
     [](const Inputs& in, const QString& out, quint16) {
         return QStringList{QStringLiteral("slots"), QStringLiteral("export"), in.slotFile, QStringLiteral("--format"),
                            QStringLiteral("csv"), QStringLiteral("--out"), out};
     },
     "Slot"},
    {"spectrogram --out", ".png",
     [](const Inputs& in, const QString& out, quint16) {
         return QStringList{QStringLiteral("spectrogram"), in.recording, QStringLiteral("--out"), out};
     },
     "\x89PNG"},
    {"scan --out", ".bmp",
     [](const Inputs&, const QString& out, quint16 port) {
         return device(port, {QStringLiteral("scan"), QStringLiteral("--out"), out});
     },
     "BM"},
    {"slots read --out", ".Mem",
     [](const Inputs&, const QString& out, quint16 port) {
         return device(port, {QStringLiteral("slots"), QStringLiteral("read"), QStringLiteral("--out"), out});
     },
     ""},
};

// Type and inode together tell whether a path still names the same thing. A file renamed over it
// would have another inode, even if the name and the content looked right.
struct Node {
    mode_t type = 0;
    ino_t inode = 0;
};

// Returns zeros when the path cannot be examined, which matches none of the types the tests
// expect.
Node nodeOf(const QString& path)
{
    struct stat status {};
    // lstat does not follow a link, so a link is reported as itself. With stat, a link replaced by
    // something else that leads to the same device would go unnoticed.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // S_IFMT keeps the file type and drops the permission bits, so the value can be compared with
    // S_IFIFO or S_IFCHR directly.
    return {status.st_mode & S_IFMT, status.st_ino};
}

TEST(SpecialOutputs, AFifoGetsTheDataWithoutAQuestionAndStaysAFifo)
{
    for (const OutputCommand& command : OutCommands) {
        SCOPED_TRACE(command.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Inputs in(dir.path());
        // The output gets a folder of its own, so its listing shows anything the command leaves
        // beside the FIFO.
        const QString folder = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString fifo = QDir(folder).filePath(QStringLiteral("fifo") + QLatin1String(command.ending));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const Node before = nodeOf(fifo);
        DeviceSimulator sim;
        ASSERT_TRUE(sim.start());

        // The reader has to exist before the command starts: opening a FIFO for writing blocks
        // until someone opens it for reading, and a pipe holds only a limited amount before the
        // writer has to wait.
        FifoReader reader(fifo);
        // No --yes: nothing is replaced, so nothing is asked.
        const CliRun run = runCli(command.args(in, fifo, sim.port()), "0.5");
        const QByteArray got = reader.wait();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The end is seen when the last writer has closed the FIFO, so this shows that the command
        // finished its output properly.
        EXPECT_TRUE(reader.sawEnd());
        EXPECT_GT(got.size(), 100);
        EXPECT_TRUE(got.startsWith(command.starts)) << got.left(16).toHex().toStdString();
        EXPECT_EQ(nodeOf(fifo).type, mode_t(S_IFIFO));
        // Writing a temporary file and renaming it over the name would pass the data checks' exit
        // code but change the inode here.
        EXPECT_EQ(nodeOf(fifo).inode, before.inode);
        // The FIFO is the only entry: no temporary file and no incomplete copy.
        EXPECT_EQ(folderEntries(folder), QStringList{QFileInfo(fifo).fileName()});
    }
}

TEST(SpecialOutputs, ACharacterDeviceIsWrittenIntoAndSurvives)
{
    // Remembered before the first command, because the loop compares the system's device with it
    // after every run.
    const Node systemNull = nodeOf(QStringLiteral("/dev/null"));
    ASSERT_EQ(systemNull.type, mode_t(S_IFCHR));
    for (const OutputCommand& command : OutCommands) {
        SCOPED_TRACE(command.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Inputs in(dir.path());
        const QString folder = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkdir(folder));
        // As root a node of the folder's own, as `mknod null c 1 3` makes it (a fault must not
        // replace the system's /dev/null); otherwise a link to /dev/null.
        const QString output = QDir(folder).filePath(QStringLiteral("null") + QLatin1String(command.ending));
        if (::geteuid() == 0) {
            // Even root may be denied mknod, for example in a container. GTEST_SKIP leaves the
            // whole test, so the commands after this one are not run either.
            if (::mknod(QFile::encodeName(output).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                GTEST_SKIP() << "no character device to write into";
        } else {
            // The link carries the ending the picture commands need, which /dev/null itself does
            // not have.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), output));
        }
        const QStringList entries = folderEntries(folder);
        DeviceSimulator sim;
        ASSERT_TRUE(sim.start());
        // In the link case this is the link's own type and inode. The test thus requires the link
        // to stay, and the checks on /dev/null further down cover the device behind it.
        const Node before = nodeOf(output);
        const CliRun run = runCli(command.args(in, output, sim.port()), "0.5");
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(nodeOf(output).type, before.type);
        EXPECT_EQ(nodeOf(output).inode, before.inode);
        EXPECT_EQ(folderEntries(folder), entries);
        EXPECT_EQ(nodeOf(QStringLiteral("/dev/null")).inode, systemNull.inode);
        EXPECT_EQ(nodeOf(QStringLiteral("/dev/null")).type, mode_t(S_IFCHR));
    }
}

// Runs the command line with its standard output kept apart, as bytes.
struct BinaryRun {
    // The output is kept as bytes because decoding it as text would damage a WAV. The exit code
    // stays -1 unless the process ended normally, so a crash cannot be taken for one of the
    // program's own codes.
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// QProcess keeps standard output and standard error apart unless told to merge them, which is what
// the checks on "-" depend on.
BinaryRun runForOutput(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVN_TIMING_SCALE"), QStringLiteral("0.05"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QVN_CLI_PATH), args);
    // Closes the program's standard input, so a question would meet the end of input instead of
    // waiting for an answer.
    process.closeWriteChannel();
    // Allows two minutes. Output arriving meanwhile is buffered by QProcess, so the reads below
    // get all of it after the end.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(SpecialOutputs, DashIsStandardOutputAndTheMessagesGoToStandardError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Inputs in(dir.path());
    const QStringList entries = folderEntries(dir.path());
    // The plain WAV is the one case streamed before its length is known. The other two must match
    // the file byte for byte.
    const struct {
        const char* name;
        QStringList args;   // without --out
        int streamedHeader; // a WAV streamed with its sizes unknown: the header's size; 0 otherwise
    } cases[] = {
        {"convert, wav", {QStringLiteral("convert"), in.recording}, 44},
        {"convert, wav16", {QStringLiteral("convert"), in.recording, QStringLiteral("--format"), QStringLiteral("wav16")}, 0},
        {"slots export", {QStringLiteral("slots"), QStringLiteral("export"), in.slotFile, QStringLiteral("--format"),
                          QStringLiteral("gqrx")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("as-file"));
        // The same command writes to a file first, and that file is the reference for what must
        // appear on standard output.
        const BinaryRun toFile = runForOutput(c.args + QStringList{QStringLiteral("--out"), file});
        ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
        const QByteArray expected = contentOf(file);
        // Removed so that the folder is back to its first listing, which the last check of the
        // loop compares, and so that the next case finds the name free.
        QFile::remove(file);

        const BinaryRun toStdout = runForOutput(c.args + QStringList{QStringLiteral("--out"), QStringLiteral("-")});
        EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
        if (c.streamedHeader > 0) {
            // Both outputs have the same length; only the size fields differ. ASSERT is used
            // because the lines below read at fixed offsets.
            ASSERT_EQ(toStdout.out.size(), expected.size());
            // A pipe cannot be rewound to fill in the sizes afterwards. In the 44 byte header the
            // RIFF size is at byte 4 and the data size at 44 - 4 = 40; both hold the largest value
            // as a mark for unknown, and everything from byte 44 on equals the file.
            EXPECT_EQ(qFromLittleEndian<quint32>(toStdout.out.constData() + 4), 0xFFFFFFFFu);
            EXPECT_EQ(qFromLittleEndian<quint32>(toStdout.out.constData() + c.streamedHeader - 4), 0xFFFFFFFFu);
            EXPECT_EQ(toStdout.out.mid(c.streamedHeader), expected.mid(c.streamedHeader));
            EXPECT_TRUE(toStdout.err.contains(QStringLiteral("0xFFFFFFFF"))) << toStdout.err.toStdString();
        } else {
            EXPECT_EQ(toStdout.out, expected);
        }
        // The line of facts went to standard error, not into the data.
        EXPECT_FALSE(toStdout.err.isEmpty());
        EXPECT_EQ(folderEntries(dir.path()), entries) << "no file named \"-\" or anything else";
    }
}

TEST(SpecialOutputs, AFileTheUserMayNotWriteIsRefusedWithTheSystemsReason)
{
    // Even root, whom the system lets write anything, is refused a file without any write
    // permission: that is what chmod 444 says.
    const struct {
        // Commands with inPlace set get the protected file as their input and output at once. The
        // others get it as --out, with --yes, so the question about replacing it is already
        // answered and only the permission can stop them.
        const char* name;
        bool inPlace;   // the command rewrites its input file
        std::function<QStringList(const Inputs&, const QString& target, quint16 port)> args;
    } commands[] = {
        {"slots copy", true, [](const Inputs&, const QString& t, quint16) {
             return QStringList{QStringLiteral("slots"), QStringLiteral("copy"), t, QStringLiteral("--from"),
                                QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("2")};
         }},
        {"slots swap", true, [](const Inputs&, const QString& t, quint16) {
             return QStringList{QStringLiteral("slots"), QStringLiteral("swap"), t, QStringLiteral("1"), QStringLiteral("2")};
         }},
        {"slots edit", true, [](const Inputs&, const QString& t, quint16) {
             return QStringList{QStringLiteral("slots"), QStringLiteral("edit"), t, QStringLiteral("--slot"),
                                QStringLiteral("1"), QStringLiteral("--name"), QStringLiteral("X")};
         }},
        {"slots import", true, [](const Inputs& in, const QString& t, quint16) {
             return QStringList{QStringLiteral("slots"), QStringLiteral("import"), t, QStringLiteral("--csv"), in.csv};
         }},
        {"convert --out", false, [](const Inputs& in, const QString& t, quint16) {
             return QStringList{QStringLiteral("--yes"), QStringLiteral("convert"), in.recording, QStringLiteral("--out"), t};
         }},
        {"slots export --out", false, [](const Inputs& in, const QString& t, quint16) {
             return QStringList{QStringLiteral("--yes"), QStringLiteral("slots"), QStringLiteral("export"), in.slotFile,
                                QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--out"), t};
         }},
        {"spectrogram --out", false, [](const Inputs& in, const QString& t, quint16) {
             return QStringList{QStringLiteral("--yes"), QStringLiteral("spectrogram"), in.recording, QStringLiteral("--out"),
                                t + QStringLiteral(".png")};
         }},
        {"scan --out", false, [](const Inputs&, const QString& t, quint16 port) {
             return device(port, {QStringLiteral("--yes"), QStringLiteral("scan"), QStringLiteral("--out"),
                                  t + QStringLiteral(".bmp")});
         }},
        {"slots read --out", false, [](const Inputs&, const QString& t, quint16 port) {
             return device(port, {QStringLiteral("--yes"), QStringLiteral("slots"), QStringLiteral("read"),
                                  QStringLiteral("--out"), t});
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Inputs in(dir.path());
        const QString folder = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkdir(folder));
        QString target = QDir(folder).filePath(QStringLiteral("ro.Mem"));
        DeviceSimulator sim;
        ASSERT_TRUE(sim.start());
        // Built before the target is written, because the final file name is taken from these
        // arguments.
        const QStringList args = command.args(in, target, sim.port());
        // For scan the last argument is ro.Mem.bmp, which starts with the target and becomes the
        // new one. For slots copy it is "2", and for import the CSV path outside this folder, so
        // the target stays ro.Mem.
        target = args.last().startsWith(target) ? args.last() : target;   // the picture commands add an ending
        // A command that works in place needs valid slots, or it could fail over the content
        // before it reaches the permission.
        const QByteArray old = command.inPlace ? demoSlotBytes() : QByteArray("an earlier output");
        writeFile(target, old);
        // The mode is set after the content is written, since the test itself has to write it. The
        // folder stays writable, so a rename over the file would succeed; the refusal must
        // therefore come from looking at the file's own mode.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        const QStringList entries = folderEntries(folder);

        const CliRun run = runCli(args, "0.5");
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // The message must name the full path, including the ending added for the picture
        // commands.
        const QString said = QStringLiteral("Cannot write \"%1\": Permission denied").arg(target);
        EXPECT_TRUE(run.err.contains(said)) << "expected " << said.toStdString() << "\nin " << run.err.toStdString();
        EXPECT_EQ(contentOf(target), old);
        // The listing was taken with the protected file in place, so a temporary file or an
        // incomplete picture left beside it shows up here.
        EXPECT_EQ(folderEntries(folder), entries);
    }
}

}  // namespace
