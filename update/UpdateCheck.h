#pragma once

#include "link/DeviceOperation.h"
#include "update/Synchronize.h"
#include "update/UpdateTarget.h"

#include <QString>

#include <optional>

// After an image went over: waits for the device to answer again (it may restart and drop the
// link; the link is then looked for again until the restart interval is over), asks which
// program runs and who the device is, and reports what runs now beside what ran before:
//     QVN software V108 → V109
// Done when the device answered and, for device software, runs the device software (status 85,
// not its factory image) in the image's version: the whole version where the image's name
// carries one ("Kelto_V109.VXB": V and three hexadecimal digits at characters 7 to 10), else
// the two digits the version check before the update reads. Any other answer is asked again
// until the interval is over: a device may still answer once before it restarts, or pass
// through its factory image. No step waits past the end of the interval.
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
    // The whole version an image's name carries: V and three hexadecimal digits at characters 7
    // to 10 ("Kelto_V109.VXB" carries 0x109); nothing for another name or target.
    static std::optional<int> imageWholeVersion(UpdateTarget target, const QString& imageFileName);
    // The device software's version in an identity text ("LAN V03; QVN000B V109" gives 0x109),
    // signed: the identity writes a negative version as its eight-digit 32-bit pattern
    // ("VFFFFFFFF" is -1). Nothing for a text without one.
    static std::optional<qint32> identityVersion(const QString& identity);

private:
    // One try: Synchronize, waiting for the identity, for at most `limitMs`. True when the device
    // said which program runs and who it is.
    bool askDevice(qint64 limitMs);

    UpdateTarget target_ = UpdateTarget::QvnSoftware;
    QString imageFileName_;
    QString before_;
    QString after_;
    Synchronize::Running runningAfter_ = Synchronize::Running::None;
};
