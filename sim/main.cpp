/*
 * Runs the simulated device as a console program until it is told to stop. Help and version are
 * dealt with first, then the arguments are checked, and a simulator is set up and started if they
 * are all valid. From then on the main thread polls a flag that the signal handler sets, and stops
 * the simulator when it sees it. The exit code is 0 after help, version or a normal stop, 1 when
 * listening fails and 2 for a bad argument.
 */
#include "files/RuntimeFolder.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"

#include <QGuiApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace {
// Links the signal handler to the loop in main. The handler does nothing but store it, because
// printing or locking is not allowed in a signal handler.
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested.store(true); }

// Goes to stdout when asked for and to stderr after an unknown argument, so error output does not
// mix with regular output.
void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: qvnsim [--port N] [--factory] [--restart-after-update MS]\n"
                 "A simulated QVN 31/32 device. It listens on 127.0.0.1 only (default port 55555)\n"
                 "and answers one client at a time the way the device does.\n"
                 "  --port N     TCP port to listen on (1..65535, default 55555; 0: any free port, the\n"
                 "               one printed)\n"
                 "  --factory    the factory image runs instead of the device software\n"
                 "  --restart-after-update MS\n"
                 "               after a complete image, drop the client and refuse connections\n"
                 "               for MS milliseconds, as the device restarts\n"
                 "  --help       this text\n"
                 "  --version    the program's version\n");
}

// Help and version are answered before Qt starts: they need no display, no fonts and no runtime
// folder, and say nothing else. Returns -1 when neither is asked.
int answerBeforeStart(int argc, char** argv)
{
    // Looks at every position before any argument is checked, so "--bogus --help" prints the help
    // and returns 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qvnsim %s\n", QVN_VERSION);
            return 0;
        }
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv)
{
    // 0 is a real exit code here, which is why -1 stands for "carry on".
    const int answered = answerBeforeStart(argc, argv);
    if (answered >= 0)
        return answered;
    // The device's screen is drawn with fonts, which need a GUI application; it never shows a
    // window, so it needs no display either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RuntimeFolder::ensure();
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint16 port = 55555;
    bool factory = false;
    std::optional<std::chrono::milliseconds> restart;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // An option that needs a value matches its branch only if another argument follows; as the
        // last argument it ends in the final else with exit code 2.
        if (a == QLatin1String("--factory")) {
            factory = true;
        } else if (a == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            // ++i steps onto the value, so the loop does not read it as an option and the message
            // below quotes the value rather than "--port".
            const int value = args.at(++i).toInt(&ok);
            if (!ok || value < 0 || value > 65535) {
                std::fprintf(stderr, "qvnsim: invalid port \"%s\": expected 1..65535, or 0 for any free port\n",
                             qPrintable(args.at(i)));
                return 2;
            }
            port = quint16(value);
        } else if (a == QLatin1String("--restart-after-update") && i + 1 < args.size()) {
            bool ok = false;
            const int value = args.at(++i).toInt(&ok);
            // 0 is accepted and differs from leaving the option out: restart then holds 0 ms
            // instead of nothing.
            if (!ok || value < 0 || value > 600000) {
                std::fprintf(stderr, "qvnsim: invalid restart time \"%s\": expected 0..600000 ms\n",
                             qPrintable(args.at(i)));
                return 2;
            }
            restart = std::chrono::milliseconds(value);
        } else {
            std::fprintf(stderr, "qvnsim: unknown argument \"%s\"\n", qPrintable(a));
            usage(stderr);
            return 2;
        }
    }

    // The program and the restart time are set before start(), so they are in place when the first
    // client connects.
    DeviceSimulator sim(port);
    if (factory)
        sim.setProgram(DeviceSimulator::Program::FactoryImage);
    sim.feature<SimFirmware>().setRestartAfterUpdate(restart);
    if (!sim.start()) {
        std::fprintf(stderr, "qvnsim: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
                     qPrintable(sim.startError()));
        return 1;
    }
    // Prints the port asked of the simulator, not the local variable, which is still 0 when any
    // free port was requested.
    std::printf("qvnsim listening on 127.0.0.1:%u\n", unsigned(sim.port()));
    // Output to a pipe is buffered in blocks; without the flush, a process waiting for this line
    // would not see it while the loop runs.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // No Qt event loop runs in this thread. A stop request is noticed after at most about 100 ms.
    while (!stopRequested.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.stop();
    return 0;
}
