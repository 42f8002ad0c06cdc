#pragma once

#include "link/DeviceOperation.h"

struct CliContext;

// The one way the CLI runs a device operation: progress on stderr (when it is a terminal), the
// result's text on stdout once, and the exit code from the outcome.
class OperationRunner {
public:
    // 0 done, 1 failed or refused. Usage errors (2) never reach an operation.
    static int exitCodeFor(DeviceOperation::Outcome outcome);
    // Runs the operation; prints its final text (the last box, else the failure's text) on
    // stdout. Returns the exit code.
    static int run(CliContext& context, DeviceOperation& operation);
};
