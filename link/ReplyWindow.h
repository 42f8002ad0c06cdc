#pragma once

#include <QObject>

class DeviceLink;

// Hidden receiver of the frames posted by the receiver thread; runs the dispatcher on the main
// thread and hands each ring slot back once its frame has been handled.
class ReplyWindow : public QObject {
    Q_OBJECT
public:
    explicit ReplyWindow(DeviceLink& link);
    bool event(QEvent* event) override;

private:
    DeviceLink& link_;
};
