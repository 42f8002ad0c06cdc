/*
 * Runs the built application as a child process and checks what a terminal user gets: exit code,
 * standard output and standard error. Each run goes through one helper that prepares the
 * environment, waits for the end and collects both streams. Help and version must also work with
 * no display configured, and bad arguments must end with code 2 and a message.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct AppRun {
    int exitCode;
    QString out;
    QString err;
};

// Only runs that end before the window opens: they never reach for a device.
AppRun runApp(const QStringList& args, bool withDisplay = true)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (withDisplay) {
        // The offscreen platform lets the application start on a machine without a screen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        // All three must go: the tests may themselves run with a platform or display set, and the
        // child would inherit it.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QVN_APP_PATH), args);
    // The child sees end of input at once, so it cannot sit waiting on standard input.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return AppRun{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                  QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLine, HelpListsTheOptions)
{
    const AppRun run = runApp({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--host", "--port", "--demo", "--service-pages", "--verbose"})
        EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
}

// What a terminal without any display still answers.
struct NoDisplay {
    const char* name;
    QStringList args;
    const char* shows;
};

class CommandLineWithoutDisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(CommandLineWithoutDisplay, AnswersWithoutOpeningTheWindow)
{
    const AppRun run = runApp(GetParam().args, false);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String(GetParam().shows))) << run.out.toStdString();
    // Standard error must stay empty, so a platform plugin's complaint about the lacking display
    // fails the test as well.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// The names become part of the test names, so they must be unique and free of blanks or dashes.
// The newline in the version text ensures that nothing follows the number on its line.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineWithoutDisplay,
    ::testing::Values(NoDisplay{"Help", {QStringLiteral("--help")}, "--demo"},
                      NoDisplay{"ShortHelp", {QStringLiteral("-h")}, "--version"},
                      NoDisplay{"HelpAfterOthers", {QStringLiteral("--demo"), QStringLiteral("--help")}, "--host"},
                      NoDisplay{"Version", {QStringLiteral("--version")}, "qvnlink " QVN_VERSION "\n"}),
    [](const ::testing::TestParamInfo<NoDisplay>& info) { return std::string(info.param.name); });

// Ports outside 1 to 65535, an option without its value, a host name with a blank and an unknown
// option all share the same exit code.
TEST(CommandLine, BadValuesAreRefusedWithTwo)
{
    const QStringList cases[] = {
        {QStringLiteral("--port"), QStringLiteral("0")},
        {QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("--port")},
        {QStringLiteral("--host"), QStringLiteral("no host!")},
        {QStringLiteral("--frobnicate")},
    };
    for (const QStringList& args : cases) {
        const AppRun run = runApp(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty()) << args.join(' ').toStdString();
    }
}

}  // namespace
