#pragma once

#include "link/FrameRing.h"

#include <QEvent>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class DeviceClient;
class ReceiverHost;

// One received frame: its payload stays in its ring slot until the frame has been handled.
struct DeviceFrame {
    const quint8* payload;
    int length;
    int slot;
};

// Posted to the reply window with the frames that were complete in one read, in arrival order.
// One event for a run of frames keeps the cost of waking the main thread off each frame.
class DeviceFrameEvent : public QEvent {
public:
    static const QEvent::Type EventType;
    explicit DeviceFrameEvent(std::vector<DeviceFrame> frames) : QEvent(EventType), frames(std::move(frames)) {}
    std::vector<DeviceFrame> frames;
};

// The receiver thread: keeps the link up while it is wanted, cuts the device's byte stream into
// frames and hands each payload to the main thread. It never sends and touches no control.
class ReceiverThread {
public:
    explicit ReceiverThread(ReceiverHost& host);
    ~ReceiverThread();   // requests termination and waits for the end

    void terminate();
    void waitForEnd();
    FrameRing& ring() { return ring_; }
    bool terminated() const { return terminated_.load(); }

private:
    void execute();
    void readPass(DeviceClient& client);
    // Hands over one complete frame; false when none is complete (or the thread must stop).
    bool framingStep(DeviceClient& client);
    void recoverLink(DeviceClient& client);
    void postFrames();
    void sleepIdle();
    void sleepFor(int ms);

    ReceiverHost& host_;
    FrameRing ring_;
    int slotIndex_ = 0;
    int pendingLength_ = 0;
    // A device that accepts and closes at once is not hammered: the pause after a lost
    // connection starts at the idle sleep and doubles, up to the reconnect maximum, for as long
    // as each connection ends before that maximum has passed.
    int reconnectPauseMs_ = 0;
    std::chrono::steady_clock::time_point connectedAt_;
    std::vector<DeviceFrame> unposted_;
    std::atomic<bool> terminated_{false};
    std::mutex sleepMutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
