#pragma once

#include "link/DeviceOperation.h"

class DeviceLink;

// Asks the device which of its programs runs and who it is. The answer enables the firmware
// update; the identity reply fills the identity text whenever it arrives. Busy (the
// "Synchronize" button unusable) while it waits for the status reply.
class Synchronize : public DeviceOperation {
    Q_OBJECT
public:
    enum class Running { None, FactoryImage, DeviceSoftware };

    explicit Synchronize(DeviceLink& link, QObject* parent = nullptr);

    // Runs the whole exchange; returns once the status reply (or its timeout) is in. Done when
    // the device named its program, refused without the link, failed otherwise with the reason.
    Result run() override;
    Running running() const { return running_; }
    // Whether run() also waits for the identity reply (bounded by the reply interval) before it
    // returns; the window lets the identity arrive whenever it comes.
    void setAwaitIdentity(bool on) { awaitIdentity_ = on; }

signals:
    void runningChanged(Synchronize::Running running);   // the two check boxes
    void updateGroupEnabledChanged(bool enabled);   // "Update Firmware" group, black or grey text

private:
    Running running_ = Running::None;
    bool awaitIdentity_ = false;
};
