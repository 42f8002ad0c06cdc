#pragma once

#include "cli/ConsolePrompts.h"
#include "link/ConnectionSettings.h"
#include "link/Timing.h"
#include "update/Synchronize.h"

#include <QStringList>

#include <memory>

class DeviceLink;

// What every subcommand gets: the connection settings, the timing, the prompts and the
// arguments left after the common options.
struct CliContext {
    ConnectionSettings settings;
    Timing timing;
    ConsolePrompts prompts;
    bool verbose = false;
    QStringList args;

    // Connects to the device as the window does at start-up, without the automatic Synchronize.
    // Prints "Access Point QVN3x not found!" and returns null when the device cannot be reached.
    std::unique_ptr<DeviceLink> connect();
};

// Runs Synchronize and waits for the identity reply that follows it, as the window does after a
// connect. Without an answer prints why and returns Running::None.
Synchronize::Running synchronizeDevice(DeviceLink& link);

// Exit codes of every subcommand.
enum CliExit : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// Prints a progress line to stderr when stderr is a terminal.
void printProgress(const QString& line);
void endProgress();
