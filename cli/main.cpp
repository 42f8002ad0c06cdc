#include "cli/Commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

struct Command {
    const char* name;
    const char* summary;
    std::function<int(CliContext&)> run;
};

const Command Commands[] = {
    {"info", "connect, synchronize, print which program runs and the device identity", runInfo},
    {"scan", "--out FILE [--preset P] [--x N] [--y N] [--w N] [--h N] [--frame RRGGBB]: copy the device's screen", runScan},
    {"update", "--target qvn|lan|kcu FILE: check and send a software or firmware image", runUpdate},
    {"convert", "IN --out OUT [--rate HZ] [--layout 4096|2048|256] [--swap]: raw recorder data to WAV, no device", runConvert},
};

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: qvnlink-cli [--host H] [--port P] [--verbose] [--yes|--no] COMMAND [ARGS]\n"
                 "       qvnlink-cli --help | --version\n\n"
                 "Commands:\n");
    for (const Command& c : Commands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\nOptions:\n"
                 "  --host H     device address (default %s)\n"
                 "  --port P     device port, 1..65535 (default %u)\n"
                 "  --verbose    protocol trace on stderr\n"
                 "  --yes, --no  answer every question Yes or No (without either, questions are\n"
                 "               asked on the terminal, and answered No when input is not a terminal)\n"
                 "  --help       this text\n"
                 "  --version    the program version\n"
                 "\nExit codes: 0 done, 1 the operation failed, 2 bad usage.\n",
                 ConnectionSettings::DefaultHost, unsigned(ConnectionSettings::DefaultPort));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvnlink-cli"));

    CliContext context;
    context.timing = Timing::fromEnvironment();
    QStringList args = app.arguments().mid(1);

    const QString error = takeConnectionOptions(args, context.settings);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return ExitUsage;
    }

    QString command;
    for (int i = 0; i < args.size();) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            return ExitOk;
        }
        if (a == QLatin1String("--version")) {
            std::printf("qvnlink-cli %s\n", QVN_VERSION);
            return ExitOk;
        }
        if (a == QLatin1String("--verbose")) {
            context.verbose = true;
        } else if (a == QLatin1String("--yes")) {
            context.prompts.setPolicy(ConsolePrompts::Policy::AlwaysYes);
        } else if (a == QLatin1String("--no")) {
            context.prompts.setPolicy(ConsolePrompts::Policy::AlwaysNo);
        } else if (command.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            command = a;
        } else {
            context.args.append(a);
        }
        ++i;
    }

    if (command.isEmpty()) {
        std::fprintf(stderr, "No command given.\n");
        usage(stderr);
        return ExitUsage;
    }
    for (const Command& c : Commands) {
        if (command == QLatin1String(c.name))
            return c.run(context);
    }
    std::fprintf(stderr, "Unknown command \"%s\".\n", qPrintable(command));
    usage(stderr);
    return ExitUsage;
}
