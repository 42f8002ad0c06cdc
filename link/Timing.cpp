/*
 * Shortens the program's wait times by a common factor, read from the environment and ignored
 * unless it is above 0 and at most 1.
 */
#include "link/Timing.h"

#include <QString>

#include <algorithm>
#include <cmath>

Timing Timing::scaled(double factor) const
{
    Timing t = *this;
    // Only intervals listed here are scaled, each rounded to whole milliseconds: a factor of 0.1
    // turns 123 into 12.
    for (int* ms : {&t.replyDesignMs, &t.replyMs, &t.scanStatusMs, &t.scanColumnMs, &t.scanStartMs,
                    &t.eraseKeepAliveMs, &t.uploadFinalMs, &t.listStartMs, &t.downloadStartMs,
                    &t.findConnectionMs, &t.restartWaitMs, &t.silenceProbeMs, &t.oneShotMs, &t.eraseTickMs, &t.dataWaitMs,
                    &t.idleSleepMs, &t.reconnectMaxMs, &t.connectTimeoutMs, &t.readTimeoutMs})
        *ms = std::max(1, int(std::lround(*ms * factor)));
    return t;
}

Timing Timing::fromEnvironment()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QVN_TIMING_SCALE").toDouble(&ok);
    if (ok && factor > 0 && factor <= 1)
        return Timing().scaled(factor);
    return Timing();
}
