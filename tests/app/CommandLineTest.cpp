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
AppRun runApp(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QVN_APP_PATH), args);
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
