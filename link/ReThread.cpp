/*
 * Runs the receiver thread, which keeps the connection in the state the link asks for and cuts the
 * incoming bytes into frames. Each turn of Execute reads from a connected client, connects a
 * wanted one or closes an unwanted one. Complete frames are copied into ring slots, gathered in
 * unposted_ and posted to the main thread as one event. A failed read or an exception drops the
 * partial framing and has the client replaced, unless the link is shutting down.
 */
#include "link/ReThread.h"

#include "link/DeviceClient.h"
#include "link/DeviceLink.h"
#include "link/ReplyWindow.h"
#include "link/Wire.h"

#include <QCoreApplication>

#include <chrono>

// The number is only a hint: Qt hands out another if it is taken, so receivers must compare with
// EventType.
const QEvent::Type DeviceFrameEvent::EventType =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 100));

namespace {
using Wire::MaxPayload;
using Wire::MinPayload;
}

TReThread::TReThread(DeviceLink& link) : link_(link)
{
    // Started in the body, once the members are initialised, because Execute uses them at once.
    thread_ = std::thread([this] { Execute(); });
}

TReThread::~TReThread()
{
    Terminate();
    WaitFor();
}

void TReThread::Terminate()
{
    {
        // Without the lock the flag could change between a sleeper's check and its wait; the
        // wake-up would be lost and the sleep would run its full time.
        std::lock_guard<std::mutex> lock(sleepMutex_);
        terminated_.store(true);
    }
    wake_.notify_all();
}

void TReThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

void TReThread::sleepIdle()
{
    sleepFor(link_.timing().idleSleepMs);
}

void TReThread::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(sleepMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
}

void TReThread::Execute()
{
    while (!terminated_.load()) {
        try {
            // The shared pointer keeps this client alive for the whole turn, even when
            // replaceClient swaps it meanwhile.
            const std::shared_ptr<DeviceClient> client = link_.client();
            if (link_.linkActive() && client && client->Connected()) {
                readPass(*client);
            } else if (link_.linkActive()) {
                if (link_.shuttingDown()) {
                    sleepIdle();
                    continue;
                }
                if (client && client->Connect(&terminated_)) {
                    // Nothing of an earlier connection's framing carries over.
                    pendingLength_ = 0;
                    connectedAt_ = std::chrono::steady_clock::now();
                    continue;
                }
                if (!link_.shuttingDown())
                    link_.replaceClient();
                sleepIdle();
            } else {
                if (!link_.shuttingDown() && client && client->Connected()) {
                    client->ClearInputBuffer();
                    client->CloseGracefully();
                    client->Disconnect();
                    pendingLength_ = 0;
                    continue;
                }
                sleepIdle();
            }
        } catch (...) {
            pendingLength_ = 0;
            if (!link_.shuttingDown())
                link_.replaceClient();
            sleepIdle();
        }
    }
    if (const auto client = link_.client())
        client->Disconnect();
}

void TReThread::readPass(DeviceClient& client)
{
    // No data within the wait is taken as a lost link, not as a quiet one.
    if (!client.CheckForDataOnSource(link_.timing().dataWaitMs)) {
        recoverLink(client);
        return;
    }
    if (terminated_.load() || link_.shuttingDown() || client.InputBufferIsEmpty())
        return;
    // Every frame that is complete in the buffer goes out now; the next pass waits for data
    // only when none is left.
    while (framingStep(client)) {
        if (terminated_.load() || link_.shuttingDown())
            break;
    }
    postFrames();
}

void TReThread::postFrames()
{
    if (unposted_.empty())
        return;
    auto* event = new DeviceFrameEvent(std::move(unposted_));
    // Comes before the post, so that the slot contents are published before the main thread can
    // receive the event.
    ring_.published();
    QCoreApplication::postEvent(link_.replyWindow(), event);
    unposted_.clear();
}

// Takes at most one frame and returns true if it did. The length survives in pendingLength_
// between passes: with a length word of 24 and 12 bytes behind it, 20 are pending, and later calls
// go straight to the payload check.
bool TReThread::framingStep(DeviceClient& client)
{
    int buffered = client.InputBufferSize();
    if (pendingLength_ == 0) {
        // A length word is only taken at a word boundary of what has arrived.
        if (buffered < 4 || buffered % 4 != 0)
            return false;
        const quint32 total = client.ReadUInt32();
        buffered -= 4;
        // The length word counts its own 4 bytes. The signed 64-bit type lets a word below 4 come
        // out negative instead of wrapping round.
        const qint64 payload = qint64(total) - 4;
        if (payload < MinPayload || payload > MaxPayload) {
            client.ClearInputBuffer();
            return false;
        }
        pendingLength_ = static_cast<int>(payload);
    }
    if (buffered < pendingLength_)
        return false;

    if (!ring_.acquire(slotIndex_, std::chrono::milliseconds(0))) {
        // The main thread still reads this slot; what is read already must reach it first.
        postFrames();
        // Waits in short slices so that a stop request is noticed while the main thread holds the
        // slot, for instance behind an open message box.
        while (!ring_.acquire(slotIndex_, std::chrono::milliseconds(50))) {
            if (terminated_.load() || link_.shuttingDown())
                return false;
        }
    }
    QByteArray& slot = ring_.slot(slotIndex_);
    client.ReadBytes(slot, pendingLength_);
    // The frame points into the slot and owns no copy, so its bytes hold only until the slot is
    // released and filled again.
    unposted_.push_back(DeviceFrame{reinterpret_cast<const quint8*>(slot.constData()), pendingLength_, slotIndex_});
    slotIndex_ = (slotIndex_ + 1) % FrameRing::Slots;
    pendingLength_ = 0;
    return true;
}

void TReThread::recoverLink(DeviceClient& client)
{
    client.ClearInputBuffer();
    client.CloseGracefully();
    client.Disconnect();
    pendingLength_ = 0;
    if (!link_.shuttingDown())
        link_.replaceClient();
    const Timing& timing = link_.timing();
    const bool closedAtOnce = std::chrono::steady_clock::now() - connectedAt_
                              < std::chrono::milliseconds(timing.reconnectMaxMs);
    // A connection that lasted at least reconnectMaxMs resets the pause; shorter ones double it up
    // to that limit. With an idle sleep of 100 and a limit of 1000, the pauses run 100, 200, 400,
    // 800, 1000.
    if (!closedAtOnce || reconnectPauseMs_ == 0)
        reconnectPauseMs_ = timing.idleSleepMs;
    else
        reconnectPauseMs_ = std::min(2 * reconnectPauseMs_, timing.reconnectMaxMs);
    sleepFor(reconnectPauseMs_);
}
