#include "cli/Commands.h"

#include "link/DeviceLink.h"

#include <cstdio>

int runInfo(CliContext& context)
{
    if (!context.args.isEmpty()) {
        std::fprintf(stderr, "info takes no arguments\n");
        return ExitUsage;
    }
    auto link = context.connect();
    if (!link)
        return ExitFailed;

    const Synchronize::Running running = synchronizeDevice(*link);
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
