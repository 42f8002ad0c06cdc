#include "link/ReplyWindow.h"

#include "link/DeviceLink.h"
#include "link/ReThread.h"

#include <cstdint>

ReplyWindow::ReplyWindow(DeviceLink& link) : QObject(nullptr), link_(link) {}

bool ReplyWindow::event(QEvent* event)
{
    if (event->type() != DeviceFrameEvent::EventType)
        return QObject::event(event);
    const auto* frame = static_cast<DeviceFrameEvent*>(event);
    // An address in the first 16 bytes is no buffer at all.
    if (reinterpret_cast<std::uintptr_t>(frame->payload) >= 16)
        link_.HandleDeviceFrame(frame->payload, frame->length & 0xFFFF);
    link_.frameHandled(frame->slot);
    return true;
}
