#include "link/ReplyWindow.h"

#include "link/DeviceConnection.h"
#include "link/ReceiverThread.h"
#include "link/ReplyDispatcher.h"

#include <QCoreApplication>

#include <cstdint>

namespace {
// Continues with queued frames inside an event loop that a frame's handler runs.
const QEvent::Type DrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

ReplyWindow::ReplyWindow(DeviceConnection& connection, ReplyDispatcher& dispatcher, std::function<bool()> holdFrames)
    : QObject(nullptr), connection_(connection), dispatcher_(dispatcher), holdFrames_(std::move(holdFrames))
{
}

bool ReplyWindow::event(QEvent* event)
{
    connection_.framesArrived();   // before anything the receiver wrote is read, the event included
    if (event->type() == DeviceFrameEvent::EventType) {
        const auto* posted = static_cast<DeviceFrameEvent*>(event);
        queue_.insert(queue_.end(), posted->frames.begin(), posted->frames.end());
    } else if (event->type() == DrainEvent) {
        drainPosted_ = false;
    } else {
        return QObject::event(event);
    }
    handleQueued();
    return true;
}

void ReplyWindow::handleQueued()
{
    while (!queue_.empty()) {
        // A waiting operation sees every step it waits for: once its condition holds, later
        // frames stay queued until it has looked, even when they came in an event of their own
        // that the same pass of the event loop delivers. The wait resumes them when it ends.
        if (holdFrames_())
            break;
        const DeviceFrame frame = queue_.front();
        queue_.pop_front();
        // Should this frame's handler run the event loop, the frames behind it are handled
        // there, in order, as they would be had each come on its own. One drain stays posted
        // while frames wait, however many are handled meanwhile: each post wakes the event
        // loop through the system.
        if (!queue_.empty() && !drainPosted_) {
            drainPosted_ = true;
            QCoreApplication::postEvent(this, new QEvent(DrainEvent));
        }
        // An address in the first 16 bytes is no buffer at all.
        if (reinterpret_cast<std::uintptr_t>(frame.payload) >= 16)
            dispatcher_.handleFrame(frame.payload, frame.length & 0xFFFF);
        connection_.frameHandled(frame.slot);
    }
}

void ReplyWindow::resume()
{
    if (!queue_.empty() && !drainPosted_) {
        drainPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(DrainEvent));
    }
}

void ReplyWindow::dropQueued()
{
    queue_.clear();
    QCoreApplication::removePostedEvents(this, DeviceFrameEvent::EventType);
    QCoreApplication::removePostedEvents(this, DrainEvent);
    drainPosted_ = false;
}
