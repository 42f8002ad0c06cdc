#include "update/Synchronize.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"

namespace {
const QString NoAnswerText = QStringLiteral("Timeout: Device doesn't respond!");
}

Synchronize::Synchronize(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent) {}

Synchronize::Result Synchronize::run()
{
    running_ = Running::None;
    emit runningChanged(running_);
    emit updateGroupEnabledChanged(false);
    if (!link_.linkIndicator())
        return finish(Outcome::Refused, {});

    setBusy(true);
    link_.AwaitingReply = true;
    link_.TransferState = Wire::NothingYet;
    link_.SendToDevice(&Wire::Command::Status, 1);
    link_.waitUntil([this] { return link_.TransferState != Wire::NothingYet || !link_.AwaitingReply; });

    const qint32 state = link_.TransferState;
    if (state == Wire::Reply::FactoryImage)
        running_ = Running::FactoryImage;
    else if (state == Wire::Reply::DeviceSoftware)
        running_ = Running::DeviceSoftware;

    if (running_ != Running::None) {
        emit runningChanged(running_);
        emit updateGroupEnabledChanged(true);
        // Nothing waits for the identity reply; the dispatcher shows it whenever it comes.
        link_.SendToDevice(&Wire::Command::Identity, 1);
    } else {
        link_.AwaitingReply = false;
    }
    const Result result =
        running_ != Running::None ? finish(Outcome::Done, {})
        : state == Wire::Reply::NoReply || state == Wire::NothingYet
            ? finish(Outcome::Failed, NoAnswerText)
            : finish(Outcome::Failed,
                     QStringLiteral("The device answered the status request with code %1.").arg(state));
    setBusy(false);
    return result;
}
