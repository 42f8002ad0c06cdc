#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <future>
#include <map>
#include <mutex>

#include "sim/SimFeature.h"

class DeviceSimulator;

// The device's 800 x 480 screen of 8-bit pixels (blue in bits 7-5, green in 4-2, red in 1-0) and
// its answer to the scan command: a 4-byte status frame, then one frame per column of the asked
// rectangle, left to right. A column goes out only once every column before it has been
// acknowledged with one zero byte (the window, 1 by default, says how many may be in flight).
// The test controls bend that answer the ways a faulty device or link could.
class SimDisplay : public SimFeature {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 480;

    explicit SimDisplay(DeviceSimulator& sim);
    SimDisplay(const SimDisplay&) = delete;
    SimDisplay& operator=(const SimDisplay&) = delete;

    // --- Screen (any thread) ------------------------------------------------------------------
    // Row by row, top row first, Width x Height bytes.
    QByteArray screen() const;
    // Replaces the screen, which from then on stays as it is; a picture of another size is cut
    // or filled with 0 to Width x Height.
    void setScreen(const QByteArray& pixels);
    // 0 outside the screen.
    quint8 pixel(int x, int y) const;
    // What the device shows at start: its receiver screen (DemoScreen). Until a screen is set
    // from outside, a later scan may see the screen a moment later.
    static QByteArray defaultScreen();

    // --- Test controls (any thread) -----------------------------------------------------------
    // The status byte of the answer; anything but 0 refuses the scan and no column follows.
    void setStatus(quint8 status);
    // How many columns may be on their way before their acknowledgements have arrived.
    void setColumnWindow(int columns);
    // The k-th column frame of a scan (counted from 0) gets this payload length instead of E.
    // Its length word travels with the frame before it, so that it arrives at a word boundary
    // however odd the length.
    void setColumnLength(int k, int length);
    // The k-th column frame carries this column index (its pixels are still those of column k).
    void setColumnIndex(int k, int index);
    // Nothing is sent after the k-th column frame.
    void setSilentAfter(int k);
    // Back to the device's normal answer (status 0, window 1, no faults).
    void clearControls();

    // --- What arrived (any thread) ------------------------------------------------------------
    struct Snapshot {
        int scanCommands = 0;
        QByteArray lastScanCommand;
        // Column frames sent since the last scan command.
        int columnsSent = 0;
        // Acknowledgement bytes (zeros) taken since the last scan command.
        int acknowledgements = 0;
    };
    Snapshot snapshot() const;

private:
    struct Scan {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        int length = 4;   // E
        int sent = 0;
        int acknowledged = 0;
    };

    void store(const QByteArray& pixels, bool demo);
    void storeLocked(const QByteArray& pixels, bool demo);
    void startScan(const QByteArray& command);
    int takeAcknowledgements(const QByteArray& buffered);
    // The bytes of every column that may go out now; caller holds mutex_.
    QByteArray nextColumnsLocked();
    void appendColumnFrameLocked(QByteArray& out, int k) const;
    int lengthOfLocked(int k) const;

    DeviceSimulator& sim_;
    mutable std::mutex mutex_;   // guards everything below
    QByteArray screen_;    // row by row
    QByteArray columns_;   // the same pixels column by column
    bool demo_ = true;     // the screen is the device's own and moves on between scans
    int demoFrame_ = 0;
    std::future<QByteArray> next_;   // the next moment of the demo screen; simulator thread only
    quint8 status_ = 0;
    int window_ = 1;
    std::map<int, int> lengths_;
    std::map<int, int> indices_;
    int silentAfter_ = -1;
    int scanCommands_ = 0;
    QByteArray lastCommand_;
    Scan scan_;
};
