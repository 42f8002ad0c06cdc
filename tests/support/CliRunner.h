#pragma once

#include <QString>
#include <QStringList>

struct CliRun {
    int exitCode;
    QString out;
    QString err;
    bool crashed = false;   // ended by a signal, not by exit
};

// Runs qvnlink-cli with the given arguments and its intervals scaled by timingScale. The device
// address is 127.0.0.1 unless the arguments name another host: no test reaches further.
CliRun runCli(const QStringList& args, const char* timingScale = "0.05");

// The same with the files it writes limited to fileSizeLimit bytes, as `ulimit -f` limits them:
// a write past the limit fails as one on a full disk does, on any machine and without root.
CliRun runCliWithFileSizeLimit(const QStringList& args, qint64 fileSizeLimit, const char* timingScale = "0.05");

// The same without the given environment variables, as a plain shell, a container or a cron job
// starts it.
CliRun runCliWithout(const QStringList& variables, const QStringList& args, const char* timingScale = "0.05");
