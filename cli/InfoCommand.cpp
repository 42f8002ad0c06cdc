#include "cli/Commands.h"

#include "link/DeviceLink.h"
#include "update/Synchronize.h"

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

    Synchronize sync(*link);
    const Synchronize::Running running = sync.run();
    if (running == Synchronize::Running::None) {
        if (link->TransferState == 5 || link->TransferState == -1)
            std::printf("Timeout: Device doesn't respond!\n");
        else
            std::printf("The device answered the status request with code %d.\n", int(link->TransferState));
        return ExitFailed;
    }
    std::printf("%s\n", running == Synchronize::Running::FactoryImage ? "Factory Image active"
                                                                       : "QVN Software active");
    // The identity reply follows on its own; the reply timer started by its request bounds the wait.
    link->waitUntil([&] { return !link->identityText().isEmpty() || !link->AwaitingReply; });
    if (link->identityText().isEmpty()) {
        std::printf("Timeout: Device doesn't respond!\n");
        return ExitFailed;
    }
    std::printf("%s\n", qPrintable(link->identityText()));
    return ExitOk;
}
