#include "cli/CliCommand.h"

#include "link/DeviceLink.h"

#include <cstdio>

namespace {

class InfoCommand : public CliCommand {
public:
    const char* name() const override { return "info"; }
    const char* summary() const override
    {
        return "connect, synchronize, print which program runs and the device identity";
    }
    const char* example() const override { return "qvnlink-cli --host 127.0.0.1 info"; }
    void addOptions(CLI::App&) override {}

    int run(CliContext& context) override
    {
        auto link = context.connect();
        if (!link)
            return ExitFailed;

        const Synchronize::Running running = synchronizeDevice(context, *link);
        if (running == Synchronize::Running::None)
            return ExitFailed;
        std::printf("%s\n", running == Synchronize::Running::FactoryImage ? "Factory Image active"
                                                                           : "QVN Software active");
        if (link->identityText().isEmpty()) {
            std::printf("Timeout: Device doesn't respond!\n");
            return ExitFailed;
        }
        std::printf("%s\n", qPrintable(link->identityText()));
        return ExitOk;
    }
};

}  // namespace

QVN_CLI_COMMAND(InfoCommand)
