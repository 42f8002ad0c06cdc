#include "link/FrameRing.h"

bool FrameRing::acquire(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!freed_.wait_for(lock, timeout, [this] { return free_ > 0; }))
        return false;
    --free_;
    return true;
}

void FrameRing::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

int FrameRing::freeSlots() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return free_;
}
