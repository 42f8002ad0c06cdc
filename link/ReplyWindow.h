#pragma once

#include "link/ReceiverThread.h"

#include <QObject>

#include <deque>
#include <functional>

class DeviceConnection;
class ReplyDispatcher;

// Hidden receiver of the frames posted by the receiver thread; runs the dispatcher on the main
// thread and hands each ring slot back once its frame has been handled.
class ReplyWindow : public QObject {
    Q_OBJECT
public:
    // `holdFrames`: a wait has just been met; frames behind it stay queued until it has looked.
    ReplyWindow(DeviceConnection& connection, ReplyDispatcher& dispatcher, std::function<bool()> holdFrames);
    bool event(QEvent* event) override;

    // Handles the queued frames now, up to one a wait is met by: a wait that begins takes the
    // frames an earlier one held back without a pass of the event loop.
    void handleQueued();
    // A wait has ended: frames held back while it was met go on.
    void resume();
    // Shut-down: queued frames point into the ring that is about to go; none of them is handled.
    void dropQueued();

private:
    DeviceConnection& connection_;
    ReplyDispatcher& dispatcher_;
    std::function<bool()> holdFrames_;
    // Frames are handled strictly in arrival order, also when a handler runs the event loop
    // (a message box) and further frames arrive meanwhile.
    std::deque<DeviceFrame> queue_;
    bool drainPosted_ = false;
};
