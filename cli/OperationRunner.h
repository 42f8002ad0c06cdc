#pragma once

#include "link/DeviceOperation.h"

struct CliContext;

// The one way the CLI runs a device operation: progress on stderr (when it is a terminal), the
// result's text once, and the exit code from the outcome.
class OperationRunner {
public:
    // Where the result's text goes: on stdout where it is the command's answer; on stderr for
    // the commands whose stdout carries only what they produce (the recorder's list, the paths
    // written), so that a script reads nothing else there.
    enum class FinalText { Stdout, Stderr };

    // 0 done, 1 failed or refused. Usage errors (2) never reach an operation.
    static int exitCodeFor(DeviceOperation::Outcome outcome);
    // Runs the operation and prints its final text (the last box, else the failure's text).
    // Returns the exit code; the whole result stays in operation.result().
    static int run(CliContext& context, DeviceOperation& operation, FinalText finalText = FinalText::Stdout);
    // The cause line after a failure when the connection stood but the device never sent a frame.
    static QString silentDeviceText(const QString& address);
};
