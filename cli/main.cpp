#include "cli/CliCommand.h"
#include "files/TemporaryFileRegistry.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Before anything is written: an interrupted run leaves no temporary file behind.
    TemporaryFileRegistry::removeOnInterrupt();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvnlink-cli"));
    return runCli(argc, argv);
}
