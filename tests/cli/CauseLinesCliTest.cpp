// What the command line says when something goes wrong: the real cause, beside the device's own
// text, and on a usage error one line of usage rather than the whole help.

#include "recorder/DeviceRecords.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

// The port option goes ahead of the command, and the command's own arguments follow it.
QStringList device(quint16 port, const QStringList& more)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + more;
}

// Only the kind code differs between callers; the test of escapes uses it to put control bytes
// into a row.
SimRecorder::File oneFile(const QByteArray& kindCode = "A ")
{
    SimRecorder::File file;
    file.kindCode = kindCode;
    file.frequencyHz = 7074000;
    file.record.flags = 0x00;
    file.record.announcedLength = 16;
    file.record.data = DeviceRecords::demoBytes(4096, 1);
    return file;
}

// One failure and what must be seen of it. The arguments are a function because the port and the
// folder exist only once the simulator and the temporary folder have been made.
struct CauseCase {
    const char* name;
    // May be left empty for a device as built; it is tested before the call, since calling an
    // empty std::function throws.
    std::function<void(DeviceSimulator&)> prepareDevice;
    // Given the port and a folder of the test's own.
    std::function<QStringList(quint16, const QString&)> args;
    int exitCode;
    QStringList said;   // every one of these on stderr or stdout
    bool connects;      // whether the device is reached at all
};

TEST(CauseLines, EachFailureNamesItsCause)
{
    // Exit code 2 goes with arguments that are wrong in themselves, such as row 0 or "infoo", and
    // these must be caught without connecting. Code 1 goes with work that fails: a file that can't
    // be used, still without connecting, or a silent device or a row past the end of the list,
    // which only a connection can show.
    const CauseCase cases[] = {
        {"UploadOfAMissingFile", {},
         [](quint16 port, const QString& dir) {
             return device(port, {QStringLiteral("upload"), QDir(dir).filePath(QStringLiteral("missing.HEX"))});
         },
         1, {QStringLiteral("missing.HEX\" does not exist."), QStringLiteral("No connection or file available!")}, false},
        {"UploadOfAFileNotHex", {},
         [](quint16 port, const QString& dir) {
             // The file is written while the arguments are being built; its name ends in .hex, so
             // it is the content that must be refused.
             return device(port, {QStringLiteral("upload"), writeFile(QDir(dir).filePath(QStringLiteral("rec.hex")), "data")});
         },
         1, {QStringLiteral("rec.hex\" is not a .HEX file"), QStringLiteral("No connection or file available!")}, false},
        {"SilentDeviceAfterConnect", [](DeviceSimulator& sim) { sim.setSilent(true); },
         [](quint16 port, const QString&) { return device(port, {QStringLiteral("list")}); },
         1, {QStringLiteral("Error on reading list!"), QStringLiteral("never answered: it may be busy with another program.")},
         true},
        {"RowZero", {},
         [](quint16 port, const QString& dir) {
             return device(port, {QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"), dir});
         },
         2, {QStringLiteral("N must be a row number from 1, not \"0\"")}, false},
        {"RowNotANumber", {},
         [](quint16 port, const QString& dir) {
             return device(port, {QStringLiteral("download"), QStringLiteral("abc"), QStringLiteral("--dir"), dir});
         },
         2, {QStringLiteral("N must be a row number from 1, not \"abc\"")}, false},
        {"RowPastASevenRowList", {},
         [](quint16 port, const QString& dir) {
             // The simulator keeps its own list here, which has seven rows; the next case replaces
             // it with a single one to get the singular wording.
             return device(port, {QStringLiteral("download"), QStringLiteral("99"), QStringLiteral("--dir"), dir});
         },
         1, {QStringLiteral("No row 99: the list has 7 rows.")}, true},
        {"RowPastAOneRowList", [](DeviceSimulator& sim) { sim.feature<SimRecorder>().setFiles({oneFile()}); },
         [](quint16 port, const QString& dir) {
             return device(port, {QStringLiteral("download"), QStringLiteral("5"), QStringLiteral("--dir"), dir});
         },
         1, {QStringLiteral("No row 5: the list has one row.")}, true},
        {"UnknownCommand", {},
         [](quint16 port, const QString&) { return device(port, {QStringLiteral("infoo")}); },
         2, {QStringLiteral("unknown command \"infoo\"; the nearest is \"info\"")}, false},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, so that its connection count starts at zero and no
        // earlier setup carries over.
        DeviceSimulator sim;
        if (c.prepareDevice)
            c.prepareDevice(sim);
        ASSERT_TRUE(sim.start());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The arguments must be built before the folder is listed, because building them can write
        // rec.hex, which would otherwise count as a file left by the command.
        const QStringList args = c.args(sim.port(), dir.path());
        const QStringList before = folderEntries(dir.path());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        for (const QString& text : c.said)
            EXPECT_TRUE(run.err.contains(text) || run.out.contains(text))
                << "expected " << text.toStdString() << "\nin " << run.err.toStdString() << run.out.toStdString();
        // Two line ends in all: one for the line with the cause and one for the line of usage.
        if (c.exitCode == 2) {
            // One line of usage, not the whole help.
            EXPECT_EQ(run.err.count(QStringLiteral("Usage: qvnlink-cli")), 1) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains(QStringLiteral("Options:"))) << run.err.toStdString();
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 2) << run.err.toStdString();
        }
        // Only whether the device was reached matters, not how many connections were made.
        EXPECT_EQ(sim.connectionCount() > 0, c.connects);
        EXPECT_EQ(folderEntries(dir.path()), before) << "no file written";
    }
}

// A device that answers says nothing of another program.
TEST(CauseLines, AFailureAfterAnAnswerBlamesNoOtherProgram)
{
    DeviceSimulator sim;
    // The device falls silent only after a first block, so it has answered by then. The hint about
    // another program belongs to a device that gave no answer at all, as in the
    // SilentDeviceAfterConnect case.
    sim.feature<SimRecorder>().setSilentAfterBlocks(1);
    ASSERT_TRUE(sim.start());
    SimRecorder::prepareDemoRecordings();
    QTemporaryDir dir;
    const CliRun run = runCli(device(sim.port(), {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--raw"),
                                                  QStringLiteral("--dir"), dir.path()}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Error: QVN doesn't respond!"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("another program"))) << run.err.toStdString();
}

TEST(CauseLines, AMissingDownloadFolderIsMade)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    // Two levels are missing, "rec" and "today" inside it, so making just the last one would not
    // be enough.
    const QString folder = dir.filePath(QStringLiteral("rec/today"));
    const CliRun run = runCli(device(sim.port(), {QStringLiteral("download"), QStringLiteral("7"), QStringLiteral("--raw"),
                                                  QStringLiteral("--dir"), folder}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The listing must hold this one file and nothing else; the 7 in its name is the row asked
    // for.
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("File7_0Hz.HEX")});

    // A file where the folder should be is refused before the device is asked.
    const QString file = writeFile(dir.filePath(QStringLiteral("plain")), "x");
    // A second simulator, because the first has already been connected to and could not show a
    // count of zero.
    DeviceSimulator untouched;
    ASSERT_TRUE(untouched.start());
    const CliRun refused = runCli(device(untouched.port(), {QStringLiteral("download"), QStringLiteral("7"),
                                                            QStringLiteral("--dir"), file}));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("is a file, not a folder"))) << refused.err.toStdString();
    EXPECT_EQ(untouched.connectionCount(), 0);
}

// Whatever the device puts into a row reaches the terminal as visible escapes, one line per row.
TEST(ListEscapes, ControlBytesInARowCannotLookLikeAnotherRow)
{
    DeviceSimulator sim;
    // The first kind code is a line feed and an escape byte, the second a backslash and a tab.
    sim.feature<SimRecorder>().setFiles({oneFile("\n\x1b"), oneFile("\\\t")});
    ASSERT_TRUE(sim.start());
    const CliRun run = runCli(device(sim.port(), {QStringLiteral("list")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // Two rows, each closed by a line feed, split into three parts with the last one empty. A line
    // feed let through from the first row would make it four.
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("1\t   1 \\n\\x1b"))) << lines.at(0).toStdString();
    // The backslash itself is doubled, so a backslash sent by the device can't be mistaken for the
    // start of an escape.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("2\t   2 \\\\\\t"))) << lines.at(1).toStdString();
    // The tab that remains is the separator after the row number.
    EXPECT_EQ(lines.at(0).count(QLatin1Char('\t')), 1);
    // A raw escape byte could start a control sequence in the terminal.
    EXPECT_FALSE(run.out.contains(QChar(0x1b)));
}

TEST(SlotsHelp, EachSlotsCommandShowsItsOwnExample)
{
    const char* const commands[] = {"read", "write", "clear", "show", "edit", "copy", "swap", "import", "export"};
    for (const char* command : commands) {
        const CliRun help = runCli({QStringLiteral("slots"), QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command;
        // The search starts at the example because a usage line further up may name the command as
        // well. The assertion has to stop a result of -1, since mid(-1) would give the whole text
        // and let such a line pass.
        const qsizetype example = help.out.indexOf(QStringLiteral("Example:"));
        ASSERT_GE(example, 0) << command << ": " << help.out.toStdString();
        // The space after the command makes sure that the whole word is matched and that something
        // follows it.
        EXPECT_TRUE(help.out.mid(example).contains(QStringLiteral("slots %1 ").arg(QLatin1String(command))))
            << command << ": " << help.out.toStdString();
    }
}

}  // namespace
