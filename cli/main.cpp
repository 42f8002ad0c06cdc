#include "cli/CliCommand.h"
#include "files/TemporaryFileRegistry.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Before anything is written: an interrupted run leaves no temporary file behind.
    TemporaryFileRegistry::removeOnInterrupt();
    // Pictures are lettered with fonts, which only a GUI application has; the CLI shows no window,
    // so its platform is the offscreen one wherever it runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvnlink-cli"));
    return runCli(argc, argv);
}
