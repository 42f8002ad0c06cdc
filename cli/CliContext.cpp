#include "cli/CliContext.h"

#include "cli/OperationRunner.h"
#include "link/DeviceLink.h"

#include <cstdio>

std::unique_ptr<DeviceLink> CliContext::connect()
{
    auto link = std::make_unique<DeviceLink>(settings, timing, prompts);
    link->setTrace(verbose);
    link->StartupConnect();
    link->Timer3.stop();   // each subcommand runs Synchronize itself when it needs it
    if (!link->linkIndicator()) {
        std::printf("Access Point QVN3x not found!\n");
        std::fflush(stdout);
        const QString cause = link->connectFailure();
        if (!cause.isEmpty())
            std::fprintf(stderr, "Tried %s\n", qPrintable(cause));
        return nullptr;
    }
    return link;
}

Synchronize::Running synchronizeDevice(CliContext& context, DeviceLink& link)
{
    Synchronize sync(link);
    if (OperationRunner::run(context, sync) != ExitOk)
        return Synchronize::Running::None;
    // The identity reply follows on its own; the reply timer started by its request bounds the wait.
    link.waitUntil([&] { return !link.identityText().isEmpty() || !link.AwaitingReply; });
    return sync.running();
}
