/*
 * Runs the command line as a user would and checks its exit codes and text: help, usage errors and
 * the info command. Where a device matters, a DeviceSimulator is started first and its port is
 * passed with --port. Code 2 stands for arguments that are refused, code 1 for a device that is
 * missing or doesn't answer.
 */
#include "sim/DeviceSimulator.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>


namespace {


TEST(Cli, VersionAndHelp)
{
    const CliRun version = runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("qvnlink-cli 1.11"));

    const CliRun help = runCli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("info"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--host"))) << help.out.toStdString();
}

TEST(Cli, BadUsageExitsWithTwo)
{
    // The second entry is an empty command line. Ports 0 and 65536 lie just outside 1 to 65535,
    // "abc" is given in the joined form with an equals sign, and 300 is too large for a part of an
    // IPv4 address.
    const QStringList cases[] = {
        {QStringLiteral("frobnicate")},
        {},
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("info")},
        {QStringLiteral("--port"), QStringLiteral("65536"), QStringLiteral("info")},
        {QStringLiteral("--port=abc"), QStringLiteral("info")},
        {QStringLiteral("--host"), QStringLiteral("300.1.1.1"), QStringLiteral("info")},
        {QStringLiteral("--host"), QStringLiteral("bad host!"), QStringLiteral("info")},
        {QStringLiteral("info"), QStringLiteral("--bogus")},
    };
    for (const QStringList& args : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty()) << args.join(' ').toStdString();
    }
}

TEST(Cli, EveryCommandHasItsOwnHelpWithAnExample)
{
    // Each text may stand anywhere in the help of its command; the order isn't checked.
    const struct {
        const char* command;
        QStringList mentions;
    } cases[] = {
        {"info", {"Example:", "qvnlink-cli --host 127.0.0.1 info"}},
        {"scan", {"Example:", "--out", "--preset", "full-wvga", "--frame"}},
        {"update", {"Example:", "--target", "FILE", "Usage: qvnlink-cli update"}},
    };
    for (const auto& c : cases) {
        const CliRun help = runCli({QString::fromLatin1(c.command), QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << c.command;
        for (const QString& text : c.mentions)
            EXPECT_TRUE(help.out.contains(text)) << c.command << ": " << help.out.toStdString();
    }
}

TEST(Cli, YesAndNoTogetherAreRefusedBeforeConnecting)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    // The pair is tried before the command and after it, and in both orders, so neither place nor
    // order may let one option win.
    for (const QStringList& args :
         {QStringList{"--yes", "--no", "info"}, QStringList{"info", "--no", "--yes"}}) {
        const CliRun run = runCli(QStringList{"--host", "127.0.0.1", "--port", QString::number(sim.port())} + args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--no"))) << run.err.toStdString();
    }
    // The simulator is listening, so a count of zero means that the command stopped by itself and
    // not that the connection failed.
    EXPECT_EQ(sim.connectionCount(), 0);
}

TEST(Cli, InfoPrintsProgramAndIdentity)
{
    DeviceSimulator sim;
    sim.setProgram(DeviceSimulator::Program::FactoryImage);
    // The negative version shows the width of the field: -2 is printed as 32 bits in two's
    // complement, FFFFFFFE, after the V.
    sim.setIdentity(0x07, 0x1234, -2);
    ASSERT_TRUE(sim.start());
    const CliRun run = runCli({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QString::number(sim.port()), QStringLiteral("info")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Compared whole, so an extra line or a missing line end fails as well.
    EXPECT_EQ(run.out, QStringLiteral("Factory Image active\nLAN V07; QVN1234 VFFFFFFFE\n"));
}

TEST(Cli, InfoFailures)
{
    DeviceSimulator silent;
    // This device accepts the connection but doesn't answer, while the port used further down has
    // no listener. Both end with 1, and only the text on stdout tells them apart.
    silent.setSilent(true);
    ASSERT_TRUE(silent.start());
    const CliRun timeout = runCli({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                QString::number(silent.port()), QStringLiteral("info")});
    EXPECT_EQ(timeout.exitCode, 1);
    EXPECT_EQ(timeout.out.trimmed(), QStringLiteral("Timeout: Device doesn't respond!"));

    const quint16 freePort = closedLoopbackPort();
    const CliRun absent = runCli({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                               QString::number(freePort), QStringLiteral("info")});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.out.trimmed(), QStringLiteral("Access Point QVN3x not found!"));
}

}  // namespace
