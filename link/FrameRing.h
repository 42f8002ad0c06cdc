#pragma once

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The receiver's 64 payload buffers, used in turn. A slot is handed to the main thread with its
// frame and stays busy until the main thread has handled that frame; the receiver waits for the
// slot rather than rewrite it while it is read. Busy is kept per slot, not as a count: a handler
// that runs the event loop (a message box) lets later frames finish before its own.
class FrameRing {
public:
    static constexpr int Slots = 64;

    QByteArray& slot(int index) { return slots_[static_cast<size_t>(index)]; }

    // Receiver side: waits up to `timeout` for the slot to be free and marks it busy.
    bool acquire(int index, std::chrono::milliseconds timeout);
    // Main thread: the frame in the slot has been handled.
    void release(int index);

    // The hand-over of filled slots to the main thread, made visible to the language's memory
    // model (and so to the thread checker) besides the event queue's own locking.
    void published() { handovers_.fetch_add(1, std::memory_order_release); }
    void observed() const { (void)handovers_.load(std::memory_order_acquire); }

private:
    std::array<QByteArray, Slots> slots_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::array<bool, Slots> busy_{};
    std::atomic<quint64> handovers_{0};
};
