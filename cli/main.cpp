#include "cli/CliCommand.h"
#include "files/RuntimeFolder.h"
#include "files/TemporaryFileRegistry.h"

#include <QGuiApplication>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Before anything is written: an interrupted run leaves no temporary file behind.
    TemporaryFileRegistry::removeOnInterrupt();
    // Pictures are lettered with fonts, which only a GUI application has; the CLI shows no window,
    // so its platform is the offscreen one wherever it runs. The commands that draw nothing keep
    // the plain application, which starts faster and says nothing about the desktop session.
    bool draws = false;
    for (const CliCommand* command : CliCommand::table()) {
        for (int i = 1; i < argc; ++i)
            draws = draws || (command->drawsText() && std::strcmp(argv[i], command->name()) == 0);
    }
    std::unique_ptr<QCoreApplication> app;
    if (draws) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        RuntimeFolder::ensure();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("qvnlink-cli"));
    return runCli(argc, argv);
}
