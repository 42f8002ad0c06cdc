#pragma once

#include <QObject>

class DeviceLink;

// Asks the device which of its programs runs and who it is. The answer enables the firmware
// update; the identity reply fills the identity text whenever it arrives.
class Synchronize : public QObject {
    Q_OBJECT
public:
    enum class Running { None, FactoryImage, DeviceSoftware };

    explicit Synchronize(DeviceLink& link, QObject* parent = nullptr);

    // Runs the whole exchange; returns once the status reply (or its timeout) is in.
    Running run();
    Running running() const { return running_; }

signals:
    void syncEnabledChanged(bool enabled);          // "Synchronize" button
    void runningChanged(Synchronize::Running running);   // the two check boxes
    void updateGroupEnabledChanged(bool enabled);   // "Update Firmware" group, black or grey text

private:
    DeviceLink& link_;
    Running running_ = Running::None;
};
