#include "cli/CliCommand.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Pictures are lettered with fonts, which only a GUI application has; the CLI shows no window,
    // so its platform is the offscreen one wherever it runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvnlink-cli"));
    return runCli(argc, argv);
}
