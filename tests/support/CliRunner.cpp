/*
 * Starts the command line program as a child process, waits for it and returns its exit code,
 * output and crash state. The three public functions differ only in what they pass to run: a
 * timing scale, a setup step for the child, or variables to remove.
 */
#include "support/CliRunner.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

#include <sys/resource.h>

namespace {

CliRun run(const QStringList& args, const char* timingScale, const std::function<void()>& childSetup,
           const QStringList& unset = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVN_TIMING_SCALE"), QLatin1String(timingScale));
    // Removed after the insert above, so a caller can take away the timing variable as well.
    for (const QString& variable : unset)
        env.remove(variable);
    process.setProcessEnvironment(env);
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    // A later --host in args takes the place of this one.
    process.start(QStringLiteral(QVN_CLI_PATH), QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1")} + args);
    // The child sees end of input at once instead of waiting for a terminal.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return CliRun{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                  QString::fromLocal8Bit(process.readAllStandardError()),
                  process.exitStatus() == QProcess::CrashExit};
}

}  // namespace

CliRun runCli(const QStringList& args, const char* timingScale)
{
    return run(args, timingScale, {});
}

CliRun runCliWithFileSizeLimit(const QStringList& args, qint64 fileSizeLimit, const char* timingScale)
{
    return run(args, timingScale, [fileSizeLimit] {
        // Only async-signal-safe calls between fork and exec.
        const struct rlimit limit {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        // Set in the child, so the test process keeps its own limit; the limit survives exec.
        setrlimit(RLIMIT_FSIZE, &limit);
    });
}

CliRun runCliWithout(const QStringList& variables, const QStringList& args, const char* timingScale)
{
    return run(args, timingScale, {}, variables);
}
