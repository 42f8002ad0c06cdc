#pragma once

#include <QString>
#include <QStringList>

struct CliRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs qvnlink-cli with the given arguments and its intervals scaled by timingScale. The device
// address is 127.0.0.1 unless the arguments name another host: no test reaches further.
CliRun runCli(const QStringList& args, const char* timingScale = "0.05");
