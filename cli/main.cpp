#include "cli/CliCommand.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvnlink-cli"));
    return runCli(argc, argv);
}
