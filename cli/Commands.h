#pragma once

#include "cli/CliContext.h"

// One function per subcommand; each returns the process exit code.
int runInfo(CliContext& context);
int runScan(CliContext& context);
int runUpdate(CliContext& context);
int runConvert(CliContext& context);
