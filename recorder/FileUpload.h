#pragma once

#include "link/DeviceOperation.h"

#include <QString>

class DeviceLink;

// "Upload File": sends a ".HEX" file to the device's recorder. Announces the length, then sends
// the file in chunks of 256 bytes read one at a time, and waits for the device's acknowledgement
// before the first chunk and after every fourth (every 1024 bytes). The device acknowledges only
// whole groups, so the last short group is not waited for. Busy (the page control included) from
// the start command until the final box is closed; progress is the bytes sent of the file.
class FileUpload : public DeviceOperation {
    Q_OBJECT
public:
    static const QString NoFileText;      // "No connection or file available!"
    static const QString FailureText;     // "File cannot be loaded into QVN!"
    static const QString FinishedText;    // "File transfer finished successfully!"
    static const QString Sending;         // the phase, as progress names it

    explicit FileUpload(DeviceLink& link, QObject* parent = nullptr);

    // The file selected in `FLB_Files` (its full path; empty when none is selected).
    void setFile(const QString& path) { path_ = path; }
    const QString& file() const { return path_; }
    Result run() override;

private:
    // Waits for the next result word; the grip step of the live page is not one.
    void waitForAnswer();

    QString path_;
};
