// What the commands that write files do before they write: an existing file is replaced only
// when the user agrees, the question names it and comes before anything goes to the device, and
// the picture a scan writes is the rectangle asked for.

#include "display/ScanProtocol.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "sim/SimRecorder.h"
#include "slots/DemoSlots.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// The wording common to all questions. Counting it gives the number of questions asked, whatever
// file they name; questionFor narrows the search to one file.
const QString Question = QStringLiteral("Datei schon vorhanden, überschreiben?");

// Both values go in with one call of arg, which replaces the markers in a single pass, so a
// percent sign in the path is not taken for another marker.
QString questionFor(const QString& path)
{
    return QStringLiteral("%1 \"%2\"").arg(Question, path);
}

// Wrapped around answered(), this gives --port 5000 --yes scan --out file: options for the program
// as a whole stand before the command name.
QStringList on(quint16 port, const QStringList& args)
{
    return QStringList{QStringLiteral("--port"), QString::number(port)} + args;
}

enum class Answer { None, No, Yes };

// Turns an answer into the option placed before the command; None leaves the arguments as they
// are, so the command has to settle the question itself.
QStringList answered(Answer answer, const QStringList& args)
{
    switch (answer) {
    case Answer::None: return args;
    case Answer::No: return QStringList{QStringLiteral("--no")} + args;
    case Answer::Yes: return QStringList{QStringLiteral("--yes")} + args;
    }
    // Reached only by a value outside the enumeration; it gives the function a result on that path
    // too.
    return args;
}

// One row for each command under test. args builds the command line around the target, and
// replaced judges from the content alone whether the new file arrived. Both are plain function
// pointers, so the lambdas in the table must not capture anything.
struct WritingCommand {
    const char* name;
    // A bare file name: the test puts it into a temporary folder and later expects it to be the
    // sole entry there.
    const char* target;
    QStringList (*args)(const QString& target);
    // What the file holds once the command replaced it.
    bool (*replaced)(const QByteArray& content);
    const char* timingScale;
};

// Neither check can succeed on "the old file": as a BMP it decodes to an empty image, not 800 by
// 480, and it differs from the demo slot bytes.
const WritingCommand Commands[] = {
    {"scan --out", "screen.bmp",
     [](const QString& target) { return QStringList{QStringLiteral("scan"), QStringLiteral("--out"), target}; },
     [](const QByteArray& content) { return QImage::fromData(content, "BMP").size() == QSize(800, 480); }, "0.5"},
    {"slots read --out", "slots.Mem",
     [](const QString& target) {
         return QStringList{QStringLiteral("slots"), QStringLiteral("read"), QStringLiteral("--out"), target};
     },
     [](const QByteArray& content) { return content == demoSlotBytes(); }, "0.5"},
};

TEST(OutputQuestions, AnExistingFileIsReplacedOnlyWhenAgreedAndAskedBeforeTheDevice)
{
    const struct {
        Answer answer;
        int exitCode;
        bool replaced;
    } answers[] = {
        {Answer::None, 1, false},   // not a terminal and no answer given: No
        {Answer::No, 1, false},
        {Answer::Yes, 0, true},
    };
    for (const WritingCommand& command : Commands) {
        for (const auto& a : answers) {
            SCOPED_TRACE(testing::Message() << command.name << ", answer " << int(a.answer));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString target = writeFile(dir.filePath(QString::fromLatin1(command.target)), "the old file");
            // A new simulator for each combination, so that its connection count starts from zero
            // and a refusal can be checked against 0.
            DeviceSimulator sim;
            ASSERT_TRUE(sim.start());

            const CliRun run = runCli(on(sim.port(), answered(a.answer, command.args(target))), command.timingScale);
            EXPECT_EQ(run.exitCode, a.exitCode) << run.err.toStdString();
            // The question is expected for all three answers: --yes and --no answer it but do not
            // silence it.
            EXPECT_TRUE(run.err.contains(questionFor(target))) << run.err.toStdString();
            if (a.replaced) {
                EXPECT_TRUE(command.replaced(contentOf(target)));
            } else {
                EXPECT_EQ(contentOf(target), QByteArray("the old file"));
                // Stricter than an unchanged file: a refused command must not even have opened a
                // connection.
                EXPECT_EQ(sim.connectionCount(), 0);
            }
            // Nothing may be left beside the target, such as a partly written file, whether it was
            // replaced or not.
            EXPECT_EQ(folderEntries(dir.path()), QStringList{QString::fromLatin1(command.target)});
        }
    }
}

// Drops the alpha byte, so an opaque pixel 0xFF00FF80 compares equal to the plain colour 0x00FF80.
QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(ScanPictureFile, TheRectangleAloneOrFramedInTheWindowsPicture)
{
    const struct {
        const char* name;
        QStringList more;
        QSize size;
        int offset;        // where screen pixel (x, y) of the rectangle lands
        QRgb frame;        // the picture's corner
    } cases[] = {
        {"Rectangle", {}, QSize(200, 100), 0, 0},
        {"Framed", {"--frame"}, QSize(810, 490), 5, 0x000000},
        {"FramedInColour", {"--frame", "00ff80"}, QSize(810, 490), 5, 0x00FF80},
    };
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    // Taken once before the scans; the comparison relies on the simulated screen staying the same
    // through all cases.
    const QByteArray screen = sim.feature<SimDisplay>().screen();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(c.name)));
        const CliRun run = runCli(on(sim.port(), QStringList{"scan", "--out", out, "--x", "100", "--y", "50", "--w",
                                                             "200", "--h", "100"} + c.more),
                                  "0.5");
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The same command is expected in all three cases: the frame is no part of what the device
        // is asked for, which remains the 200 by 100 rectangle.
        EXPECT_EQ(sim.feature<SimDisplay>().snapshot().lastScanCommand, scanCommand(100, 50, 200, 100));
        QImage image;
        ASSERT_TRUE(image.load(out, "PNG"));
        ASSERT_EQ(image.size(), c.size);
        // Three corners and an inner point: a picture that is flipped, shifted or cut by one pixel
        // puts other screen pixels at these places.
        for (const QPoint p : {QPoint(0, 0), QPoint(199, 99), QPoint(57, 33), QPoint(199, 0)}) {
            // The screen holds one byte per pixel in rows of 800. For the point (57, 33) the index
            // is (50 + 33) * 800 + 100 + 57 = 66557, and with an offset of 5 that pixel lies at
            // (62, 38) of the picture.
            const auto pixel = quint8(screen.at((50 + p.y()) * 800 + 100 + p.x()));
            EXPECT_EQ(at(image, p.x() + c.offset, p.y() + c.offset), pixelColor(pixel) & 0xFFFFFF)
                << p.x() << "," << p.y();
        }
        // Without a frame the corner is a screen pixel, already compared above.
        if (c.offset > 0) {
            EXPECT_EQ(at(image, 0, 0), c.frame);
        }
    }
}

// Runs the command line with its stderr on a pseudo-terminal, as a user at a terminal sees it:
// progress lines are drawn there. Returns what the terminal showed.
QString stderrOnTerminal(const QStringList& args, int* exitCode)
{
    // If no pseudo-terminal can be opened, the function returns an empty text and leaves *exitCode
    // as the caller set it, which is why the caller starts from -1.
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This run does not go through runCli, so the timing scale is set in the child's environment
    // here.
    env.insert(QStringLiteral("QVN_TIMING_SCALE"), QStringLiteral("0.5"));
    process.setProcessEnvironment(env);
    // Runs in the child between fork and exec, where only async-signal-safe calls such as dup2 are
    // allowed. It replaces stderr alone; stdout remains a pipe of QProcess.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(QVN_CLI_PATH), QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1")} + args);
    // The child sees the end of its input at once and cannot wait for a typed answer.
    process.closeWriteChannel();
    ::close(slave);
    // The parent's copy of the slave end is closed by now, after start has passed it to the child.
    // Left open, it would keep the terminal alive and the loop below would block after the child's
    // exit.
    QByteArray shown;
    char buffer[4096];
    // The read fails (EIO) once the last holder of the terminal's other end is gone.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    ::close(master);
    // Waiting comes after reading: a child with much to show would otherwise block on a full
    // terminal buffer. The exit code is valid only once the process has ended.
    process.waitForFinished(120000);
    *exitCode = process.exitCode();
    return QString::fromLocal8Bit(shown);
}

// A file of a row whose kind code names no kind may become a ".WAV" or a ".HEX": the question
// about the one there comes before the download command and starts on a line of its own.
TEST(DownloadQuestions, OnATerminalTheQuestionStartsItsOwnLineBeforeTheTransfer)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Of the names this row may take, the .HEX one is occupied, so the question must name this
    // file.
    const QString raw = writeFile(dir.filePath(QStringLiteral("File7_0Hz.HEX")), "an earlier download");

    int exitCode = -1;
    const QString no = stderrOnTerminal(on(sim.port(), {"--no", "download", "7", "--dir", dir.path()}), &exitCode);
    EXPECT_EQ(exitCode, 1) << no.toStdString();
    EXPECT_TRUE(no.contains(questionFor(raw))) << no.toStdString();
    EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands, 0);
    EXPECT_EQ(contentOf(raw), QByteArray("an earlier download"));

    // The refused run left the old file in place, so the same question comes up again, this time
    // answered with yes.
    const QString yes = stderrOnTerminal(on(sim.port(), {"--yes", "download", "7", "--dir", dir.path()}), &exitCode);
    EXPECT_EQ(exitCode, 0) << yes.toStdString();
    // Index 6 is row 7: the simulator counts from 0, the command line from 1.
    EXPECT_EQ(contentOf(raw), sim.feature<SimRecorder>().fileData(6));
    const qsizetype question = yes.indexOf(questionFor(raw));
    ASSERT_GE(question, 0) << yes.toStdString();
    // Whatever was shown before must have ended its line. A terminal sends a line end as "\r\n" by
    // default, so the character before the question is still '\n'.
    EXPECT_TRUE(question == 0 || yes.at(question - 1) == QLatin1Char('\n')) << yes.toStdString();
    // The transfer's progress comes after the answer, never before it.
    EXPECT_FALSE(yes.left(question).contains(QStringLiteral("receiving"))) << yes.toStdString();
    EXPECT_TRUE(yes.mid(question).contains(QStringLiteral("receiving"))) << yes.toStdString();
}

// The first run fills an empty folder and supplies the paths; both later runs meet exactly those
// files again, once with each answer.
TEST(DownloadQuestions, AllAsksOncePerExistingFileNamingItAndTheOptionAnswersEveryOne)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CliRun first = runCli(on(sim.port(), {"download", "--all", "--dir", dir.path()}), "0.5");
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_FALSE(first.err.contains(Question)) << first.err.toStdString();
    // Skipping empty parts drops the piece behind the last line end, so the count equals the
    // number of paths.
    const QStringList written = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int files = sim.feature<SimRecorder>().snapshot().fileCount;
    ASSERT_EQ(written.size(), files);

    const struct {
        Answer answer;
        int exitCode;
        int downloads;
    } cases[] = {
        {Answer::No, 1, 0},
        {Answer::Yes, 0, files},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        for (const QString& path : written)
            writeFile(path, "kept");
        // The simulator's counter runs on from the first download and from the previous case, so
        // the difference is what counts.
        const int before = sim.feature<SimRecorder>().snapshot().downloadCommands;
        const CliRun run = runCli(on(sim.port(), answered(c.answer, {"download", "--all", "--dir", dir.path()})), "0.5");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // The total equals the number of files, and below each path is asked about once: together
        // that excludes a second question as well as one about some other file.
        EXPECT_EQ(run.err.count(Question), files) << run.err.toStdString();
        for (const QString& path : written) {
            EXPECT_EQ(run.err.count(questionFor(path)), 1) << path.toStdString();
            // Checks both directions at once: the old content must remain after No and must be
            // gone after Yes.
            EXPECT_EQ(contentOf(path) == QByteArray("kept"), c.answer == Answer::No) << path.toStdString();
        }
        EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands - before, c.downloads);
    }
}

TEST(DownloadRefusals, FoundBeforeAnythingIsSent)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder bearing the very name that a raw download of row 7 would give its file, so the
    // target can be neither created nor replaced, even with --yes.
    const QString folder = dir.filePath(QStringLiteral("File7_0Hz.HEX"));
    ASSERT_TRUE(QDir().mkdir(folder));

    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        const char* said;
        bool connects;   // the list is loaded first; the refused download sends nothing
    } cases[] = {
        {"TargetIsAFolder", {"--yes", "download", "7", "--raw", "--dir", dir.path()}, 1, "Is a directory", true},
        {"ConvertedTargetMayBeAFolder", {"--yes", "download", "7", "--dir", dir.path()}, 1, "Is a directory", true},
        {"SwapWithoutConversion", {"download", "1", "--raw", "--swap", "--dir", dir.path()}, 2, "--swap", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Connections add up over the cases, so each case is measured against the count at its
        // start.
        const int connections = sim.connectionCount();
        const CliRun run = runCli(on(sim.port(), c.args), "0.5");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << run.err.toStdString();
        // Exit code 1 stands for the occupied target, whose path the message must give. The usage
        // error with code 2 concerns an option and has no path to name.
        if (c.exitCode == 1) {
            EXPECT_TRUE(run.err.contains(folder)) << run.err.toStdString();
        }
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(sim.connectionCount() > connections, c.connects);
        EXPECT_EQ(sim.feature<SimRecorder>().snapshot().downloadCommands, 0);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("File7_0Hz.HEX")});
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

}  // namespace
