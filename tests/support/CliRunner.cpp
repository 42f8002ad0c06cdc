#include "support/CliRunner.h"

#include <QProcess>
#include <QProcessEnvironment>

CliRun runCli(const QStringList& args, const char* timingScale)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVN_TIMING_SCALE"), QLatin1String(timingScale));
    process.setProcessEnvironment(env);
    // A later --host in args takes the place of this one.
    process.start(QStringLiteral(QVN_CLI_PATH), QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1")} + args);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return CliRun{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                  QString::fromLocal8Bit(process.readAllStandardError())};
}
