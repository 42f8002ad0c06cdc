#include "sim/DeviceSimulator.h"

#include <QGuiApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested.store(true); }

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: qvnsim [--port N] [--factory]\n"
                 "A simulated QVN 31/32 device. It listens on 127.0.0.1 only (default port 55555)\n"
                 "and answers one client at a time the way the device does.\n"
                 "  --port N     TCP port to listen on (1..65535, default 55555)\n"
                 "  --factory    the factory image runs instead of the device software\n"
                 "  --help       this text\n");
}
}  // namespace

int main(int argc, char** argv)
{
    // The device's screen is drawn with fonts, which need a GUI application; it never shows a
    // window, so it needs no display either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint16 port = 55555;
    bool factory = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        }
        if (a == QLatin1String("--factory")) {
            factory = true;
        } else if (a == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            const int value = args.at(++i).toInt(&ok);
            if (!ok || value < 1 || value > 65535) {
                std::fprintf(stderr, "qvnsim: invalid port \"%s\": expected 1..65535\n", qPrintable(args.at(i)));
                return 2;
            }
            port = quint16(value);
        } else {
            std::fprintf(stderr, "qvnsim: unknown argument \"%s\"\n", qPrintable(a));
            usage(stderr);
            return 2;
        }
    }

    DeviceSimulator sim(port);
    if (factory)
        sim.setProgram(DeviceSimulator::Program::FactoryImage);
    if (!sim.start()) {
        std::fprintf(stderr, "qvnsim: cannot listen on 127.0.0.1:%u: %s\n", unsigned(port),
                     qPrintable(sim.startError()));
        return 1;
    }
    std::printf("qvnsim listening on 127.0.0.1:%u\n", unsigned(sim.port()));
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.stop();
    return 0;
}
