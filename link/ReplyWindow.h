#pragma once

#include "link/ReThread.h"

#include <QObject>

#include <deque>

class DeviceLink;

// Hidden receiver of the frames posted by the receiver thread; runs the dispatcher on the main
// thread and hands each ring slot back once its frame has been handled.
class ReplyWindow : public QObject {
    Q_OBJECT
public:
    explicit ReplyWindow(DeviceLink& link);
    bool event(QEvent* event) override;

    // A wait has ended: frames held back while it was met go on.
    void resume();
    // Shut-down: queued frames point into the ring that is about to go; none of them is handled.
    void dropQueued();

private:
    DeviceLink& link_;
    // Frames are handled strictly in arrival order, also when a handler runs the event loop
    // (a message box) and further frames arrive meanwhile.
    std::deque<DeviceFrame> queue_;
    bool drainPosted_ = false;
};
