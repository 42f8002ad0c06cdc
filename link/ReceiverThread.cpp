#include "link/ReceiverThread.h"

#include "link/DeviceClient.h"
#include "link/ReceiverHost.h"
#include "link/Timing.h"
#include "link/Wire.h"

#include <QCoreApplication>

#include <chrono>

const QEvent::Type DeviceFrameEvent::EventType =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 100));

namespace {
using Wire::MaxPayload;
using Wire::MinPayload;
}

ReceiverThread::ReceiverThread(ReceiverHost& host) : host_(host)
{
    thread_ = std::thread([this] { execute(); });
}

ReceiverThread::~ReceiverThread()
{
    terminate();
    waitForEnd();
}

void ReceiverThread::terminate()
{
    {
        std::lock_guard<std::mutex> lock(sleepMutex_);
        terminated_.store(true);
    }
    wake_.notify_all();
}

void ReceiverThread::waitForEnd()
{
    if (thread_.joinable())
        thread_.join();
}

void ReceiverThread::sleepIdle()
{
    sleepFor(host_.timing().idleSleepMs);
}

void ReceiverThread::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(sleepMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
}

void ReceiverThread::execute()
{
    while (!terminated_.load()) {
        try {
            const std::shared_ptr<DeviceClient> client = host_.client();
            if (host_.linkActive() && client && client->isConnected()) {
                readPass(*client);
            } else if (host_.linkActive()) {
                if (host_.shuttingDown()) {
                    sleepIdle();
                    continue;
                }
                if (client && client->open(&terminated_)) {
                    // Nothing of an earlier connection's framing carries over.
                    pendingLength_ = 0;
                    connectedAt_ = std::chrono::steady_clock::now();
                    continue;
                }
                if (!host_.shuttingDown())
                    host_.replaceClient();
                sleepIdle();
            } else {
                if (!host_.shuttingDown() && client && client->isConnected()) {
                    client->clearInput();
                    client->closeGracefully();
                    client->disconnect();
                    pendingLength_ = 0;
                    continue;
                }
                sleepIdle();
            }
        } catch (...) {
            pendingLength_ = 0;
            if (!host_.shuttingDown())
                host_.replaceClient();
            sleepIdle();
        }
    }
    if (const auto client = host_.client())
        client->disconnect();
}

void ReceiverThread::readPass(DeviceClient& client)
{
    if (!client.waitForData(host_.timing().dataWaitMs)) {
        recoverLink(client);
        return;
    }
    if (terminated_.load() || host_.shuttingDown() || client.bufferedBytes() == 0)
        return;
    // Every frame that is complete in the buffer goes out now; the next pass waits for data
    // only when none is left.
    while (framingStep(client)) {
        if (terminated_.load() || host_.shuttingDown())
            break;
    }
    postFrames();
}

void ReceiverThread::postFrames()
{
    if (unposted_.empty())
        return;
    auto* event = new DeviceFrameEvent(std::move(unposted_));
    ring_.published();
    QCoreApplication::postEvent(host_.frameReceiver(), event);
    unposted_.clear();
}

bool ReceiverThread::framingStep(DeviceClient& client)
{
    int buffered = client.bufferedBytes();
    if (pendingLength_ == 0) {
        // A length word is only taken at a word boundary of what has arrived, unless the bytes
        // waiting have reached the input's bound: a device that streams without a pause may end
        // any read mid-word, and waiting for the boundary there would let the bound discard whole
        // frames that arrived intact. Bytes that really form no frame then end as a length word
        // out of range does.
        // A frame whose length is off the word grid ends off a word boundary itself: when what
        // has arrived ends on the grid counted from that frame's end, it is taken by its length,
        // so that neither it nor any frame behind it waits for bytes that never come.
        if (buffered < 4)
            return false;
        if (buffered % 4 != 0 && buffered < DeviceClient::MaxUnread) {
            const quint32 announced = client.peekWord();
            if (announced % 4 == 0 || announced > quint32(buffered) || (quint32(buffered) - announced) % 4 != 0)
                return false;
        }
        const quint32 total = client.takeWord();
        buffered -= 4;
        const qint64 payload = qint64(total) - 4;
        if (payload < MinPayload || payload > MaxPayload) {
            client.clearInput();
            return false;
        }
        pendingLength_ = static_cast<int>(payload);
    }
    if (buffered < pendingLength_)
        return false;

    if (!ring_.acquire(slotIndex_, std::chrono::milliseconds(0))) {
        // The main thread still reads this slot; what is read already must reach it first.
        postFrames();
        while (!ring_.acquire(slotIndex_, std::chrono::milliseconds(50))) {
            if (terminated_.load() || host_.shuttingDown())
                return false;
        }
    }
    QByteArray& slot = ring_.slot(slotIndex_);
    client.takeBytes(slot, pendingLength_);
    unposted_.push_back(DeviceFrame{reinterpret_cast<const quint8*>(slot.constData()), pendingLength_, slotIndex_});
    slotIndex_ = (slotIndex_ + 1) % FrameRing::Slots;
    pendingLength_ = 0;
    return true;
}

void ReceiverThread::recoverLink(DeviceClient& client)
{
    client.clearInput();
    client.closeGracefully();
    client.disconnect();
    pendingLength_ = 0;
    if (!host_.shuttingDown())
        host_.replaceClient();
    const Timing& timing = host_.timing();
    const bool closedAtOnce = std::chrono::steady_clock::now() - connectedAt_
                              < std::chrono::milliseconds(timing.reconnectMaxMs);
    if (!closedAtOnce || reconnectPauseMs_ == 0)
        reconnectPauseMs_ = timing.idleSleepMs;
    else
        reconnectPauseMs_ = std::min(2 * reconnectPauseMs_, timing.reconnectMaxMs);
    sleepFor(reconnectPauseMs_);
}
