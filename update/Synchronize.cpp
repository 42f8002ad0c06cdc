/*
 * Asks the device for its status, maps the reply to the running program and then requests the
 * identity. Each run first resets the program to None and disables the update group, so a refused
 * or failed run leaves both that way.
 */
#include "update/Synchronize.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"

Synchronize::Synchronize(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent) {}

Synchronize::Result Synchronize::run()
{
    running_ = Running::None;
    emit runningChanged(running_);
    emit updateGroupEnabledChanged(false);
    if (!link_.linkIndicator())
        return conclude(Outcome::Refused, {}, Box::None);

    setBusy(true);
    // Cleared before the request so that an old reply cannot satisfy the wait at once.
    reply_ = Wire::NothingYet;
    exchange(QByteArray(1, char(Wire::Command::Status)), [this] { return reply_ != Wire::NothingYet; });

    const qint32 state = reply_;
    if (state == Wire::Reply::FactoryImage)
        running_ = Running::FactoryImage;
    else if (state == Wire::Reply::DeviceSoftware)
        running_ = Running::DeviceSoftware;

    if (running_ == Running::None) {
        // NothingYet at this point means the wait ended without a reply, so it is reported like
        // NoReply.
        const bool silent = state == Wire::Reply::NoReply || state == Wire::NothingYet;
        return conclude(Outcome::Failed,
                        silent ? TimeoutText
                               : QStringLiteral("The device answered the status request with code %1.").arg(state),
                        Box::None);
    }
    emit runningChanged(running_);
    emit updateGroupEnabledChanged(true);
    // The dispatcher shows the identity whenever it comes; only the command line waits for it.
    send(QByteArray(1, char(Wire::Command::Identity)));
    if (awaitIdentity_)
        await([this] { return !link_.identityText().isEmpty(); });
    return conclude(Outcome::Done, {}, Box::None);
}
