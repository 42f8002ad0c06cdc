#pragma once

#include "link/DeviceOperation.h"
#include "update/UpdateTarget.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <optional>

class DeviceLink;
class FirmwareBlocks;
class ImageChoice;

// Puts a software or firmware image into the device. "Start" first checks the link, the file,
// the target and (for the device software) the versions, asking before an older or incompatible
// image goes in. The transfer then runs in three phases: announcing the image, waiting while the
// device erases its memory (the erase ticker counts in the byte counter and keeps the reply
// timer from running out) and sending one block per acknowledgement. Busy from the begin command
// until the final box is closed; progress is the bytes sent of the image; every outcome is shown
// through the link's prompts. Refused covers a failed check and a question answered No (then
// without a box).
class FirmwareTransfer : public DeviceOperation {
    Q_OBJECT
public:
    static const QString Announcing;   // the phases, as progress names them
    static const QString Erasing;
    static const QString Sending;

    explicit FirmwareTransfer(DeviceLink& link, QObject* parent = nullptr);

    // What run() ("Start") works on: the page's or the command's choice of target and file.
    void setImageChoice(const ImageChoice* choice) { choice_ = choice; }
    Result run() override;

    // "Start": checks and questions, then the transfer. Returns once the final box is closed.
    Result start(const ImageChoice& choice);
    // The transfer alone, for an image that passed the checks. `fileName` is the file's name
    // without folder; the device software's name blocks carry it.
    Result transfer(UpdateTarget target, QByteArray image, const QString& fileName);

    bool running() const { return running_; }
    // Where the box is all the user reads (the window), a refusal that names more than one cause
    // says below its text which one it was; the command line prints that line on its own.
    void setCauseInBox(bool shown) { causeInBox_ = shown; }
    // Ticks while the device erases its memory.
    const QTimer& eraseTicker() const { return eraseTicker_; }

    static QString successText();   // "File transfer finished successfully!"
    static QString failureText();   // "File cannot be loaded into QVN!"
    // What "Start" shows when the chosen file cannot be read: the path and the system's reason.
    static QString unreadableFileText(const QString& path, const QString& reason);
    // A file that holds no bytes at all.
    static QString emptyFileText(const QString& path);

signals:
    // One line of why, beside a refusal's text that names more than one cause.
    void causeNoted(const QString& cause);
    void sendLabelChanged(const QString& text);     // the phase label
    void bytesLabelChanged(const QString& text);    // the byte counter: erase ticks, then bytes sent

private:
    // The phases. Each returns whether the next one follows.
    bool announce(const FirmwareBlocks& blocks);
    bool erase();
    bool send(FirmwareBlocks& blocks);

    // Waits for the next reply; the state to handle, or nothing when the wait ended without one.
    std::optional<qint32> nextReply();
    // A reply other than the acknowledgement: "still erasing" or a refusal that ends the transfer.
    void handleOther(qint32 state);
    // Answers an acknowledgement with the next block; true once the image is complete.
    bool sendNext(FirmwareBlocks& blocks);
    Result refuse(const QString& text, bool error = false);
    // One tick of the erase ticker: the counter goes on and the reply timer is kept alive, until
    // the erase has taken too long.
    void eraseTick();
    void waitForReply();
    void showBytes(qint64 number);
    // The reply timer's end also stops the erase ticker.
    void replyTimedOut() override;

    const ImageChoice* choice_ = nullptr;
    QTimer eraseTicker_;
    qint64 bytesShown_ = 0;   // the number the byte counter shows
    bool running_ = false;
    bool causeInBox_ = false;
};
