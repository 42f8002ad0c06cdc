/*
 * Guards the busy flags with one mutex; release clears a flag and wakes a waiting acquire, which
 * checks its own slot again.
 */
#include "link/FrameRing.h"

bool FrameRing::acquire(int index, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto i = static_cast<size_t>(index);
    if (!freed_.wait_for(lock, timeout, [&] { return !busy_[i]; }))
        return false;
    busy_[i] = true;
    return true;
}

void FrameRing::release(int index)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_[static_cast<size_t>(index)] = false;
    }
    // Notified after the lock is dropped, so the woken thread can take the mutex at once.
    freed_.notify_one();
}
