#include "recorder/FileUpload.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "recorder/RecorderProtocol.h"
#include "recorder/UploadChunkReader.h"
#include "recorder/UploadChunks.h"
#include "update/NackMessages.h"

#include <QFileInfo>

#include <optional>

const QString FileUpload::NoFileText = QStringLiteral("No connection or file available!");
const QString FileUpload::FailureText = QStringLiteral("File cannot be loaded into QVN!");
const QString FileUpload::FinishedText = QStringLiteral("File transfer finished successfully!");
const QString FileUpload::Sending = QStringLiteral("sending");

FileUpload::FileUpload(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent) {}

void FileUpload::waitForAnswer()
{
    for (;;) {
        await([this] { return reply_ != Wire::NothingYet; });
        // A grip step of the live page ends no wait; the reply timer still does.
        if (awaiting_ && (quint32(reply_) & 0xFFFF) == RecorderProtocol::GripStepCode) {
            reply_ = Wire::NothingYet;
            continue;
        }
        return;
    }
}

FileUpload::Result FileUpload::run()
{
    if (path_.isEmpty() || !isUploadFileName(path_) || !QFileInfo(path_).isFile() || !link_.linkIndicator())
        return conclude(Outcome::Refused, NoFileText);
    UploadChunkReader reader(path_);
    if (!reader.open())
        return conclude(Outcome::Refused, reader.errorString(), Box::Error);
    const quint32 length = reader.length();

    finalText_ = FailureText;
    reply_ = Wire::NothingYet;
    setBusy(true);
    awaiting_ = true;
    send(RecorderProtocol::uploadStartCommand(length));

    bool readFailed = false;
    while (awaiting_ && !closing()) {
        if (reader.offset() % UploadGroupBytes == 0) {
            waitForAnswer();
            if (reply_ != qint32(RecorderProtocol::ResultAcknowledge)) {
                awaiting_ = false;
                break;
            }
            reply_ = Wire::NothingYet;
        }
        if (!reader.atEnd()) {
            setProgress(reader.offset(), length, Sending, uploadProgress(reader.offset(), length));
            const std::optional<QByteArray> chunk = reader.nextChunk();
            if (!chunk) {
                // The file changed under us: nothing that was not in it goes out.
                readFailed = true;
                awaiting_ = false;
                finalText_ = reader.errorString();
                break;
            }
            send(*chunk);
        } else {
            awaiting_ = false;
            finalText_ = FinishedText;
        }
    }

    if (!readFailed && reply_ == qint32(RecorderProtocol::ResultAcknowledge)) {
        // The last chunks went out; a report of the device (a refusal) may still come.
        reply_ = Wire::NothingYet;
        awaiting_ = true;
        armReplyTimer(link_.timing().uploadFinalMs);
        await([this] { return reply_ != Wire::NothingYet; });
    }
    disarmReplyTimer();
    if (!readFailed) {
        if (const std::optional<QString> nack = nackMessage(reply_))
            finalText_ = *nack;
    }
    const bool done = finalText_ == FinishedText;
    return conclude(done ? Outcome::Done : Outcome::Failed, finalText_);
}
