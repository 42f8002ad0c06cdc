/*
 * Answers help and version requests before any application object exists, then creates the
 * application, applies the look, parses the options, starts a simulated device if asked and runs
 * the main window's event loop. Exceptions from event handlers end in a message box and the loop
 * goes on; those thrown during setup unwind to main. The exit code is 2 for a bad option, 1 for a
 * demo device that cannot start or an exception that reaches main, and otherwise what the event
 * loop returns.
 */
#include "app/InfoDialog.h"
#include "app/MainWindow.h"
#include "app/QtPrompts.h"
#include "link/ConnectionSettings.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const char* const Usage =
    "Usage: qvnlink [options]\n"
    "  --host H     device address (default 192.168.4.1)\n"
    "  --port P     device port (default 55555)\n"
    "  --demo       connect to a built-in simulated device on 127.0.0.1\n"
    "  --service-pages  also show the tabs of the live page and the memory-slot page\n"
    "  --verbose    trace the traffic with the device on stderr\n"
    "  --help       show this text\n"
    "  --version    show the program's version\n";

// Help and version need no window, so they are answered before the application (and with it
// the display) is set up; they work on a machine without one. Returns -1 when neither is asked.
int answerWithoutDisplay(int argc, char** argv)
{
    // The scan doesn't tell options from their values, and the first match wins: "--host --help"
    // prints the usage, and so does "--help --version".
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("qvnlink %s\n", InfoDialog::Version);
            return 0;
        }
    }
    return -1;
}

void showError(const QString& text)
{
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
}

// Exceptions thrown by a handler are shown and the program goes on; the event loop itself
// must never see one.
class ShellApplication : public QApplication {
public:
    using QApplication::QApplication;

    // Qt delivers events through here, so one try block covers the handlers of all widgets. After
    // an exception the event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            showError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            showError(QString());
        }
        return false;
    }
};

// The look "Sky" travels inside the program; without it the plain look will do.
void applySkyStyle(QApplication& app)
{
    QFile sheet(QStringLiteral(":/Sky.qss"));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "qvnlink: style \"Sky\" not available (%s); using the plain look.\n",
                     qPrintable(sheet.errorString()));
        return;
    }
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

int run(QApplication& app)
{
    applySkyStyle(app);
    app.setApplicationName(QStringLiteral("QVN31"));
    app.setApplicationDisplayName(QStringLiteral("QVN31"));
    app.setApplicationVersion(QLatin1String(InfoDialog::Version));
    app.setWindowIcon(QIcon(QStringLiteral(":/qvnlink.png")));

    // Read from Qt rather than argv, because QApplication takes out the options it handles itself,
    // such as -platform, which the loop below would reject.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    ConnectionSettings settings;
    // This has to take --host and --port with their values out of args, since the loop below
    // refuses whatever it doesn't know.
    const QString optionError = takeConnectionOptions(args, settings);
    if (!optionError.isEmpty()) {
        std::fprintf(stderr, "qvnlink: %s\n", qPrintable(optionError));
        return 2;
    }
    bool demo = false;
    bool verbose = false;
    bool servicePages = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--demo")) {
            demo = true;
        } else if (arg == QLatin1String("--verbose")) {
            verbose = true;
        } else if (arg == QLatin1String("--service-pages")) {
            servicePages = true;
        } else {
            std::fprintf(stderr, "qvnlink: unknown option \"%s\"\n%s", qPrintable(arg), Usage);
            return 2;
        }
    }
    // The demo device lives in this process, on loopback only.
    std::unique_ptr<DeviceSimulator> simulator;
    if (demo) {
        simulator = std::make_unique<DeviceSimulator>();
        if (!simulator->start()) {
            std::fprintf(stderr, "qvnlink: cannot start the demo device on 127.0.0.1: %s\n",
                         qPrintable(simulator->startError()));
            return 1;
        }
        // Replaces what --host and --port gave, so "--demo --port 6000" still connects to the
        // simulator. The port is read only after start() has succeeded.
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = simulator->port();
        std::fprintf(stderr, "qvnlink: demo device on 127.0.0.1:%u\n", unsigned(settings.port));
    }

    // Locals are destroyed in reverse order: the window goes first, while the prompts and the
    // simulator it uses still exist. The prompts get their parent afterwards, as the window needs
    // them for its own construction.
    QtPrompts prompts;
    MainWindow window(prompts, settings, Timing::fromEnvironment(), nullptr, servicePages);
    window.link().replies().setTrace(verbose);
    prompts.setParentWidget(&window);
    window.show();
    return app.exec();
}

}

int main(int argc, char** argv)
{
    const int answered = answerWithoutDisplay(argc, argv);
    if (answered >= 0)
        return answered;
    // Must stand outside any namespace, hence here and not in run(), and before the style sheet
    // and icon are loaded from ":/".
    Q_INIT_RESOURCE(resources);

    // Declared outside the try block so that it survives into the handlers: a message box needs a
    // living application. If its constructor threw, app is still null and the text goes to stderr.
    std::unique_ptr<QApplication> app;
    try {
        app = std::make_unique<ShellApplication>(argc, argv);
        return run(*app);
    } catch (const std::exception& e) {
        if (app)
            showError(QString::fromLocal8Bit(e.what()));
        else
            std::fprintf(stderr, "qvnlink: %s\n", e.what());
    } catch (...) {
        if (app)
            showError(QString());
        else
            std::fputs("qvnlink: unexpected error\n", stderr);
    }
    return 1;
}
