/*
 * Runs the program's update command against a simulated device on the local host and compares what
 * the program says with what the device received. The fixture starts a DeviceSimulator, update()
 * passes its port to the program, and the tests then read the SimFirmware snapshot for target,
 * image and number of started transfers. Device behaviour has to be set before the run it is meant
 * for. The last test does without a simulator and tries a port where nobody listens.
 */
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace {


// The pattern repeats every 251 bytes, a prime, so blocks whose size is no multiple of it differ
// from each other. A lost, doubled or swapped block therefore shows when images are compared.
QByteArray imageOf(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    return image;
}

// Compared as the whole of stdout with a line feed added, so any extra output there fails a test.
const QString Success = QStringLiteral("File transfer finished successfully!");
const QString Older = QStringLiteral("File contains older firmware than installed, do you really want to "
                                     "install the old version (could drive the Kelto unaccessible)?");

// GoogleTest builds a new fixture for each test, so counters and settings of the simulator start
// afresh. Within one test they carry over from run to run.
class UpdateCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The version is written in hex digits: 0x109 is V109. The 0x03 is the LAN driver version
        // V03. The tests choose file names older or newer than these.
        sim.setIdentity(0x03, 0x000B, 0x109);
        // The device erases for a while before it asks for the first block: the go-ahead and that
        // request must not reach the program as one.
        sim.feature<SimFirmware>().setErase(std::chrono::milliseconds(600));
        // Started last, so that the first connection already meets the identity and the erase time
        // set above.
        ASSERT_TRUE(sim.start());
    }

    QString write(const QString& name, const QByteArray& content) { return writeFile(dir.filePath(name), content); }

    // Host and port are options of the whole program and go before the command; args follow it.
    CliRun update(const QStringList& args)
    {
        return runCli(QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                  QString::number(sim.port()), QStringLiteral("update")}
                      + args);
    }

    QTemporaryDir dir;
    DeviceSimulator sim;
};

TEST_F(UpdateCli, LanDriverArrivesWhole)
{
    const QByteArray image = imageOf(5000);
    const CliRun run = update({QStringLiteral("--target"), QStringLiteral("lan"),
                               write(QStringLiteral("LanDrv_V103.BIN"), image)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, Success + QLatin1Char('\n'));
    // The program's output is captured here, not shown on a terminal, so a line rewritten with
    // carriage returns would only clutter it.
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r'))) << "no progress line without a terminal";
    const SimFirmware::Snapshot device = sim.feature<SimFirmware>().snapshot();
    EXPECT_EQ(device.target, UpdateTarget::LanDriver);
    // Compares every byte as the device put it together, so an error in cutting the image into
    // blocks shows even if the program reports success.
    EXPECT_EQ(device.image, image);
    EXPECT_TRUE(device.faults.isEmpty());
}

TEST_F(UpdateCli, KcuFirmwareArrivesWhole)
{
    const QByteArray image = imageOf(4000);
    // Covers the joined form --target=kcu and a lower-case ending. The mixed-case .Bin is refused
    // in RefusalsAndFailuresExitWithOne.
    const CliRun run = update({QStringLiteral("--target=kcu"), write(QStringLiteral("kcu_v103.bin"), image)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, Success + QLatin1Char('\n'));
    const SimFirmware::Snapshot device = sim.feature<SimFirmware>().snapshot();
    EXPECT_EQ(device.target, UpdateTarget::KcuFirmware);
    EXPECT_EQ(device.image, image);
}

TEST_F(UpdateCli, QuestionsAnsweredByOptionOrNoWithoutTerminal)
{
    // File version 05 against the installed 09 on LAN driver V03: two questions.
    const QString path = write(QStringLiteral("Kelto_V105.VXB"), imageOf(1000));
    const QStringList args{QStringLiteral("--target"), QStringLiteral("qvn"), path};

    // With neither option nor terminal the question is still printed on stderr and counts as
    // answered No, so a script can neither hang nor install an old version by accident.
    const CliRun asked = update(args);
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_TRUE(asked.out.isEmpty()) << asked.out.toStdString();
    EXPECT_TRUE(asked.err.contains(Older + QStringLiteral(" [y/N] no"))) << asked.err.toStdString();
    const CliRun declined = update(args + QStringList{QStringLiteral("--no")});
    EXPECT_EQ(declined.exitCode, 1);
    // Covers both runs above: a declined question must end the update before the device is told to
    // start.
    EXPECT_EQ(sim.feature<SimFirmware>().snapshot().beginCommands, 0);

    const CliRun agreed = update(args + QStringList{QStringLiteral("--yes")});
    EXPECT_EQ(agreed.exitCode, 0) << agreed.err.toStdString();
    EXPECT_EQ(agreed.out, Success + QLatin1Char('\n'));
    // The mark (--yes) shows that the option gave the answer, not a person.
    EXPECT_TRUE(agreed.err.contains(Older + QStringLiteral(" [y/N] yes (--yes)")));
    const SimFirmware::Snapshot device = sim.feature<SimFirmware>().snapshot();
    EXPECT_EQ(device.image, imageOf(1000));
    // Two zero bytes, then the file name without its ending: 2 + 10 = 12. The length is given
    // because a plain C string would end at the first zero.
    EXPECT_EQ(device.nameField, QByteArray("\0\0Kelto_V105", 12));
}

TEST_F(UpdateCli, RefusalsAndFailuresExitWithOne)
{
    // Refusals that concern the file itself. Their messages go to stdout, and the loop adds the
    // line feed.
    const struct {
        QStringList args;
        QString out;
    } cases[] = {
        {{QStringLiteral("--target"), QStringLiteral("kcu"), write(QStringLiteral("kcu_v103.Bin"), imageOf(10))},
         QStringLiteral("No  *.BIN File!")},
        {{QStringLiteral("--target"), QStringLiteral("qvn"), write(QStringLiteral("Kelto_V105.BIN"), imageOf(10))},
         QStringLiteral("No  *.VXB File!")},
        {{QStringLiteral("--target"), QStringLiteral("lan"), dir.filePath(QStringLiteral("missing.BIN"))},
         QStringLiteral("No connection or file available!")},
    };
    for (const auto& c : cases) {
        const CliRun run = update(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.out, c.out + QLatin1Char('\n'));
    }
    // No transfer was started in any of these cases, so the count of 1 below belongs to the next
    // run alone.
    EXPECT_EQ(sim.feature<SimFirmware>().snapshot().beginCommands, 0);

    sim.feature<SimFirmware>().setBeginAnswer(0);
    const CliRun refused = update({QStringLiteral("--target"), QStringLiteral("lan"),
                                   write(QStringLiteral("LanDrv_V103.BIN"), imageOf(600))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, QStringLiteral("NACK_RX_Queue: Configuration can not be saved!\n"));
    // Here the start did reach the device, once, and was not repeated after the refusal.
    EXPECT_EQ(sim.feature<SimFirmware>().snapshot().beginCommands, 1);

    // Lets the start through again; otherwise this run would end with the refusal above and never
    // get to the answer set in the next line.
    sim.feature<SimFirmware>().setBeginAnswer(90);
    sim.feature<SimFirmware>().setAnswerAt(2, 6u);
    const CliRun nack = update({QStringLiteral("--target"), QStringLiteral("lan"),
                                write(QStringLiteral("LanDrv_V103.BIN"), imageOf(600))});
    EXPECT_EQ(nack.exitCode, 1);
    EXPECT_EQ(nack.out, QStringLiteral("File cannot be loaded into QVN!\n"));
}

TEST_F(UpdateCli, BadUsageExitsWithTwo)
{
    const QString file = write(QStringLiteral("LanDrv_V103.BIN"), imageOf(10));
    // In order: no target, an unknown target, no file, two files, and an option without its value.
    const QStringList cases[] = {
        {file},
        {QStringLiteral("--target"), QStringLiteral("wlan"), file},
        {QStringLiteral("--target"), QStringLiteral("lan")},
        {QStringLiteral("--target"), QStringLiteral("lan"), file, file},
        {QStringLiteral("--target")},
    };
    for (const QStringList& args : cases) {
        const CliRun run = update(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: qvnlink-cli update"))) << run.err.toStdString();
    }
    // The simulator is listening all the while, so zero connections show that the arguments are
    // checked first.
    EXPECT_EQ(sim.connectionCount(), 0) << "bad usage never connects";
}

TEST_F(UpdateCli, VerifyReportsWhatRunsAfterTheUpdate)
{
    struct Case {
        const char* name;
        const char* target;
        const char* file;
        std::optional<int> restartMs;   // the device restarts after the image, refusing connections meanwhile
        // If false, the device takes the image but goes on reporting its old version.
        bool installs;
        DeviceSimulator::Program program;
        // Seconds, as text for --wait. Cases that should fail use 1 to keep the test short.
        const char* wait;
        int exitCode;
        QString report;
    };
    const auto Software = DeviceSimulator::Program::DeviceSoftware;
    // The transfer itself succeeds in every row, so the success line is expected even where the
    // exit code is 1; that code then tells of the check afterwards. The last row stays away for
    // 600000 ms, ten minutes, and would spoil any case placed after it.
    const Case cases[] = {
        {"no restart", "qvn", "Kelto_V109.VXB", std::nullopt, true, Software, "30", 0, QStringLiteral("QVN software V108 → V109\n")},
        {"restart", "qvn", "Kelto_V109.VXB", 300, true, Software, "30", 0, QStringLiteral("QVN software V108 → V109\n")},
        {"lan driver", "lan", "LanDrv_V103.BIN", 300, true, Software, "30", 0, QStringLiteral("LAN driver V03 → V03\n")},
        {"old version still runs", "qvn", "Kelto_V109.VXB", std::nullopt, false, Software, "1", 1,
         QStringLiteral("QVN software V108 → V108: the device does not run the image's version V109.\n")},
        {"factory image runs", "qvn", "Kelto_V109.VXB", std::nullopt, true, DeviceSimulator::Program::FactoryImage, "1", 1,
         QStringLiteral("QVN software V108 → V109: the device runs its factory image, not the device software.\n")},
        // Last: the device stays away.
        {"never comes back", "qvn", "Kelto_V109.VXB", 600000, true, Software, "1", 1,
         QStringLiteral("The device did not answer within 1 s after the update (QVN software V108 before it).\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, because an earlier one may have installed V109 and the reports
        // expect V108 before the update.
        sim.setIdentity(0x03, 0x000B, 0x108);
        sim.setProgram(c.program);
        SimFirmware& firmware = sim.feature<SimFirmware>();
        firmware.setRestartAfterUpdate(c.restartMs ? std::optional<std::chrono::milliseconds>(*c.restartMs) : std::nullopt);
        firmware.setInstallsImages(c.installs);
        // The simulator counts over all cases, so only the difference belongs to this run.
        const int connectionsBefore = sim.connectionCount();
        // --yes keeps a question from ending the run before the check is reached.
        const CliRun run = update({QStringLiteral("--yes"), QStringLiteral("--verify"), QStringLiteral("--wait"),
                                   QLatin1String(c.wait), QStringLiteral("--target"), QLatin1String(c.target),
                                   write(QLatin1String(c.file), imageOf(700))});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), (Success + QLatin1Char('\n') + c.report).toStdString()) << run.err.toStdString();
        // One connection for the update and at least one more after the restart. Cases without a
        // restart are left out, since nothing there forces a new connection.
        if (c.restartMs && c.exitCode == 0) {
            EXPECT_GE(sim.connectionCount(), connectionsBefore + 2) << "the program came back after the restart";
        }
        firmware.setRestartAfterUpdate(std::nullopt);
    }
}

TEST(UpdateCliWithoutDevice, ReportsTheMissingAccessPoint)
{
    quint16 freePort;
    {
        // The probe takes a port and gives it back at the end of the block, which leaves a number
        // where nobody should be listening.
        RawPeer probe;
        freePort = probe.port();
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("LanDrv_V103.BIN")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imageOf(10));
    // Closed so that the content is on disk before the program opens the file.
    file.close();
    const CliRun run = runCli({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                               QString::number(freePort), QStringLiteral("update"), QStringLiteral("--target"),
                               QStringLiteral("lan"), file.fileName()});
    EXPECT_EQ(run.exitCode, 1);
    // The file is valid and the usage correct, so the message can only come from the failed
    // connection.
    EXPECT_EQ(run.out, QStringLiteral("Access Point QVN3x not found!\n"));
}

}   // namespace
