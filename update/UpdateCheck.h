#pragma once

#include "link/DeviceOperation.h"
#include "update/UpdateTarget.h"

#include <QString>

#include <optional>

// After an image went over: waits for the device to answer again (it may restart and drop the
// link; the link is then looked for again until the restart interval is over), asks which
// program runs and who the device is, and reports what runs now beside what ran before:
//     QVN software V108 → V109
// Done when the device answered and, for device software, runs the image's version (read from
// the image's name as the version check before the update reads it). An answer with the old
// version is asked again until the interval is over: a device may still answer once before it
// restarts.
class UpdateCheck : public DeviceOperation {
    Q_OBJECT
public:
    explicit UpdateCheck(DeviceLink& link, QObject* parent = nullptr);

    // What was sent and the identity the device gave before it.
    void setUpdate(UpdateTarget target, const QString& imageFileName, const QString& identityBefore);
    Result run() override;

    // The identity text that came after the update; empty without an answer.
    const QString& identityAfter() const { return after_; }

    // "QVN software V109", "LAN driver V03", or the whole identity for the firmware, from an
    // identity text as the window shows it; empty text gives "unknown".
    static QString runningText(UpdateTarget target, const QString& identity);
    // The version an image brings, where its name tells (device software); as the version check
    // reads it: characters 9 and 10 of the file name.
    static std::optional<int> imageVersion(UpdateTarget target, const QString& imageFileName);

private:
    // One try: Synchronize, waiting for the identity. True when the device said who it is.
    bool askDevice();

    UpdateTarget target_ = UpdateTarget::QvnSoftware;
    QString imageFileName_;
    QString before_;
    QString after_;
};
