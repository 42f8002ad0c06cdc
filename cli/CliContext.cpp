#include "cli/CliContext.h"

#include "link/DeviceLink.h"

#include <cstdio>
#include <unistd.h>

std::unique_ptr<DeviceLink> CliContext::connect()
{
    auto link = std::make_unique<DeviceLink>(settings, timing, prompts);
    link->setTrace(verbose);
    link->StartupConnect();
    link->Timer3.stop();   // each subcommand runs Synchronize itself when it needs it
    if (!link->linkIndicator()) {
        std::printf("Access Point QVN3x not found!\n");
        return nullptr;
    }
    return link;
}

Synchronize::Running synchronizeDevice(DeviceLink& link)
{
    Synchronize sync(link);
    const Synchronize::Running running = sync.run();
    if (running == Synchronize::Running::None) {
        if (link.TransferState == 5 || link.TransferState == -1)
            std::printf("Timeout: Device doesn't respond!\n");
        else
            std::printf("The device answered the status request with code %d.\n", int(link.TransferState));
        return running;
    }
    // The identity reply follows on its own; the reply timer started by its request bounds the wait.
    link.waitUntil([&] { return !link.identityText().isEmpty() || !link.AwaitingReply; });
    return running;
}

namespace {
bool progressShown = false;
}

void printProgress(const QString& line)
{
    if (!isatty(STDERR_FILENO))
        return;
    std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
    std::fflush(stderr);
    progressShown = true;
}

void endProgress()
{
    if (progressShown) {
        std::fprintf(stderr, "\n");
        progressShown = false;
    }
}
