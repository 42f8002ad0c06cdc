#pragma once

// Every interval the program waits for, with the device's documented values. Tests shorten them;
// nothing else changes them.
struct Timing {
    // Each operation's reply timer
    int replyDesignMs = 9000;      // design value, never in effect
    int replyMs = 6000;            // restarted by every successful send
    int scanStatusMs = 9000;       // after the scan's accepting status frame
    int scanColumnMs = 5000;       // after each column but the last
    int scanStartMs = 5000;        // set before the scan command, replaced by the send
    int eraseKeepAliveMs = 5000;   // each erase tick keeps the reply timer alive
    int uploadFinalMs = 5000;      // upload's wait for the final report
    int listStartMs = 5000;        // set before the first list request, replaced by the send
    int downloadStartMs = 7000;    // set before the first download request, replaced by the send
    int findConnectionMs = 2000;   // "Find WLAN Connection" waits this long for the link
    int restartWaitMs = 60000;     // after an update, how long the device may take to answer again
    // After a request that went unanswered, the next one gets this long before the device counts
    // as silent and is asked no more (a slot read)
    int silenceProbeMs = 3000;

    // Other timers: the window's one-shot and the firmware transfer's erase ticker
    int oneShotMs = 100;           // the window's one-shot after a connect
    int eraseTickMs = 500;         // the erase ticker while the device erases
    int eraseMaxTicks = 120;       // ticks before the erase counts as failed

    // Receiver thread and client
    int dataWaitMs = 123;          // wait for data per pass
    int idleSleepMs = 111;         // sleep while idle and after a failed connect
    int reconnectMaxMs = 2000;     // longest pause before reconnecting to a device that keeps closing at once
    int connectTimeoutMs = 1500;
    int readTimeoutMs = 1500;

    // Every interval multiplied by factor (at least 1 ms each); the erase tick count stays.
    Timing scaled(double factor) const;
    // The device's values, scaled by QVN_TIMING_SCALE when that is set (a testing aid).
    static Timing fromEnvironment();
};
