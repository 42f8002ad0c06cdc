#pragma once

#include "cli/ConsolePrompts.h"
#include "link/ConnectionSettings.h"
#include "link/Timing.h"
#include "update/Synchronize.h"

#include <memory>

class DeviceLink;

// What every command gets from the common options: the connection settings, the timing, the
// prompts and the trace switch.
struct CliContext {
    ConnectionSettings settings;
    Timing timing;
    ConsolePrompts prompts;
    bool verbose = false;
    // --json: stdout carries the command's JSON document only; every message goes to stderr.
    bool json = false;

    // Connects to the device as the window does at start-up, without the automatic Synchronize.
    // Prints "Access Point QVN3x not found!" (on stderr with --json) and returns null when the device cannot be reached.
    std::unique_ptr<DeviceLink> connect();
};

// Runs Synchronize and waits for the identity reply that follows it, as the window does after a
// connect. Without an answer prints why and returns Running::None.
Synchronize::Running synchronizeDevice(CliContext& context, DeviceLink& link);

// Exit codes of every subcommand.
enum CliExit : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };
