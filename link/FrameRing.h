#pragma once

#include <QByteArray>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The receiver's 64 payload buffers, used in turn. A slot is handed to the main thread with its
// frame and counts as busy until the main thread has handled it; the receiver waits for a free
// slot rather than rewrite one that is still being read.
class FrameRing {
public:
    static constexpr int Slots = 64;

    QByteArray& slot(int index) { return slots_[static_cast<size_t>(index)]; }

    // Receiver side: waits up to `timeout` for the next slot to be free. False on timeout.
    bool acquire(std::chrono::milliseconds timeout);
    // Main thread: the frame in a slot has been handled.
    void release();
    int freeSlots() const;

private:
    std::array<QByteArray, Slots> slots_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int free_ = Slots;
};
