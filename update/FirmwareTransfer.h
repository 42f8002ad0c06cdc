#pragma once

#include "update/UpdateTarget.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DeviceLink;
class ImageChoice;

// Puts a software or firmware image into the device. "Start" first checks the link, the file,
// the target and (for the device software) the versions, asking before an older or incompatible
// image goes in. The transfer then announces the image, waits while the device erases its memory
// (the erase ticker `Timer2` counts in `L_Bytes` and keeps the reply timer from running out) and
// sends one block per acknowledgement. Labels, progress and which controls are usable go out as
// signals; every outcome is shown through the link's prompts.
class FirmwareTransfer : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Refused,    // a check failed and said why; nothing was sent
        Declined,   // a version question was answered No; nothing was shown or sent
        Finished,   // every block was acknowledged
        Failed,     // the transfer began and ended any other way
    };

    explicit FirmwareTransfer(DeviceLink& link, QObject* parent = nullptr);

    // "Start": checks and questions, then the transfer. Returns once the final box is closed.
    Outcome start(const ImageChoice& choice);
    // The transfer alone, for an image that passed the checks. `fileName` is the file's name
    // without folder; the device software's name blocks carry it.
    Outcome transfer(UpdateTarget target, QByteArray image, const QString& fileName);

    bool running() const { return running_; }

    static QString successText();   // "File transfer finished successfully!"
    static QString failureText();   // "File cannot be loaded into QVN!"
    // What "Start" shows when the chosen file cannot be read: the path and the system's reason.
    static QString unreadableFileText(const QString& path, const QString& reason);

signals:
    void sendLabelChanged(const QString& text);     // `L_Send`
    void bytesLabelChanged(const QString& text);    // `L_Bytes`
    void progressChanged(int percent);              // `PB_Sent`
    // "Start", "Synchronize" and the page control are unusable from the begin command until the
    // final box is closed.
    void startEnabledChanged(bool enabled);         // `B_Start`
    void syncEnabledChanged(bool enabled);          // `B_Sync`
    void pageControlEnabledChanged(bool enabled);   // `PC_main`
    // The transfer has ended with this text; the box showing it comes next.
    void resultReady(const QString& text);

private:
    void Timer2Timer();
    void waitForReply();
    void showBytes(qint64 number);
    void setControlsEnabled(bool enabled);

    DeviceLink& link_;
    qint64 bytesShown_ = 0;   // the number `L_Bytes` shows
    bool running_ = false;
};
