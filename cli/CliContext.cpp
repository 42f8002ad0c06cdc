/*
 * Opens the device link from the common options and runs Synchronize over it; a failure is printed
 * along the way and reaches the caller as null or Running::None.
 */
#include "cli/CliContext.h"

#include "cli/OperationRunner.h"
#include "link/DeviceLink.h"

#include <cstdio>

std::unique_ptr<DeviceLink> CliContext::connect()
{
    auto link = std::make_unique<DeviceLink>(settings, timing, prompts);
    link->replies().setTrace(verbose);
    // Each command runs Synchronize itself when it needs it.
    link->connectAtStart();
    if (!link->linkIndicator()) {
        std::fprintf(json ? stderr : stdout, "Access Point QVN3x not found!\n");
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
    sync.setAwaitIdentity(true);
    // Here Synchronize is a step before the command's own work, so with --json its closing text
    // must stay off stdout.
    const auto finalText = context.json ? OperationRunner::FinalText::Stderr : OperationRunner::FinalText::Stdout;
    if (OperationRunner::run(context, sync, finalText) != ExitOk)
        return Synchronize::Running::None;
    return sync.running();
}
