#include "link/ReplyWindow.h"

#include "link/DeviceLink.h"
#include "link/ReThread.h"

#include <QCoreApplication>

#include <cstdint>

namespace {
// Continues with queued frames inside an event loop that a frame's handler runs.
const QEvent::Type DrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

ReplyWindow::ReplyWindow(DeviceLink& link) : QObject(nullptr), link_(link) {}

bool ReplyWindow::event(QEvent* event)
{
    link_.framesArrived();   // before anything the receiver wrote is read, the event included
    if (event->type() == DeviceFrameEvent::EventType) {
        const auto* posted = static_cast<DeviceFrameEvent*>(event);
        queue_.insert(queue_.end(), posted->frames.begin(), posted->frames.end());
    } else if (event->type() == DrainEvent) {
        drainPosted_ = false;
    } else {
        return QObject::event(event);
    }
    while (!queue_.empty()) {
        const DeviceFrame frame = queue_.front();
        queue_.pop_front();
        // Should this frame's handler run the event loop, the frames behind it are handled
        // there, in order, as they would be had each come on its own.
        if (!queue_.empty() && !drainPosted_) {
            drainPosted_ = true;
            QCoreApplication::postEvent(this, new QEvent(DrainEvent));
        }
        // An address in the first 16 bytes is no buffer at all.
        if (reinterpret_cast<std::uintptr_t>(frame.payload) >= 16)
            link_.HandleDeviceFrame(frame.payload, frame.length & 0xFFFF);
        link_.frameHandled(frame.slot);
        // A waiting operation sees every step it waits for: once its condition holds, the
        // frames behind stay queued until it has run.
        if (!queue_.empty() && link_.waitSatisfied()) {
            if (!drainPosted_) {
                drainPosted_ = true;
                QCoreApplication::postEvent(this, new QEvent(DrainEvent));
            }
            break;
        }
    }
    return true;
}
