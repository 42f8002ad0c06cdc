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
