#pragma once

#include "link/DeviceOperation.h"

#include <QString>

class DeviceLink;
class UploadChunkReader;

// "Upload File": sends a ".HEX" file to the device's recorder. Announces the length, then sends
// the file in chunks of 256 bytes read one at a time, and waits for the device's acknowledgement
// before the first chunk and after every fourth (every 1024 bytes). The device acknowledges only
// whole groups, so the last short group is not waited for; after the last chunk the final
// interval still gives the device the word: a refusal or a lost link then fails the upload,
// silence finishes it. Each acknowledgement is counted against the group that asked for it: a
// second one is a protocol fault, never the next group's; a refusal ends the upload whenever it
// comes. A file that
// changed while it was sent fails the upload too. Busy (the page control included) from the start
// command until the final box is closed; progress is the bytes sent of the file.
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

    // The bytes of the file the device acknowledged in the last run.
    quint32 confirmedBytes() const { return confirmed_; }
    // The final text after an answer no group was waiting for.
    static QString unaskedAnswerText(const QString& path, quint32 confirmed, quint32 length);

protected:
    void resultWord(qint32 code, bool endsWait) override;

private:
    // Phases: the start command and every group with its acknowledgement; then the final word.
    void sendGroups(UploadChunkReader& reader);
    void awaitFinalWord();

    QString path_;
    quint32 confirmed_ = 0;
    bool readFailed_ = false;
    bool refusedEarly_ = false;   // a refusal came while a group was still going out
    bool answerOpen_ = false;     // a group (or the final word) waits for its answer
};
