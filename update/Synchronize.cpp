#include "update/Synchronize.h"

#include "link/DeviceLink.h"

namespace {
constexpr quint8 StatusRequest = 85;
constexpr quint8 IdentityRequest = 18;
constexpr qint32 FactoryImageRunning = 90;
constexpr qint32 DeviceSoftwareRunning = 85;
constexpr qint32 NothingYet = -1;
}

Synchronize::Synchronize(DeviceLink& link, QObject* parent) : QObject(parent), link_(link) {}

Synchronize::Running Synchronize::run()
{
    running_ = Running::None;
    emit runningChanged(running_);
    emit updateGroupEnabledChanged(false);
    if (!link_.linkIndicator())
        return running_;

    emit syncEnabledChanged(false);
    link_.AwaitingReply = true;
    link_.TransferState = NothingYet;
    link_.SendToDevice(&StatusRequest, 1);
    link_.waitUntil([this] { return link_.TransferState != NothingYet || !link_.AwaitingReply; });

    const qint32 state = link_.TransferState;
    if (state == FactoryImageRunning)
        running_ = Running::FactoryImage;
    else if (state == DeviceSoftwareRunning)
        running_ = Running::DeviceSoftware;

    if (running_ != Running::None) {
        emit runningChanged(running_);
        emit updateGroupEnabledChanged(true);
        // Nothing waits for the identity reply; the dispatcher shows it whenever it comes.
        link_.SendToDevice(&IdentityRequest, 1);
    } else {
        link_.AwaitingReply = false;
    }
    emit syncEnabledChanged(true);
    return running_;
}
