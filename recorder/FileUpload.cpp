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
        link_.waitUntil([this] { return link_.TransferState != Wire::NothingYet || !link_.AwaitingReply; });
        // A grip step of the live page ends no wait; the reply timer still does.
        if (link_.AwaitingReply && (quint32(link_.TransferState) & 0xFFFF) == RecorderProtocol::GripStepCode) {
            link_.TransferState = Wire::NothingYet;
            continue;
        }
        return;
    }
}

FileUpload::Result FileUpload::run()
{
    if (path_.isEmpty() || !isUploadFileName(path_) || !QFileInfo(path_).isFile() || !link_.linkIndicator()) {
        const Result result = finish(Outcome::Refused, NoFileText);
        link_.prompts().inform(result.text);
        return result;
    }
    UploadChunkReader reader(path_);
    if (!reader.open()) {
        const Result result = finish(Outcome::Refused, reader.errorString());
        link_.prompts().error(result.text);
        return result;
    }
    const quint32 length = reader.length();

    link_.AwaitingReply = true;
    link_.ResultText = FailureText;
    link_.TransferState = Wire::NothingYet;
    setBusy(true);
    DeviceLink::pumpOnce();
    link_.SendToDevice(RecorderProtocol::uploadStartCommand(length));

    bool readFailed = false;
    while (link_.AwaitingReply && !link_.shuttingDown()) {
        if (reader.offset() % UploadGroupBytes == 0) {
            waitForAnswer();
            if (link_.TransferState != qint32(RecorderProtocol::ResultAcknowledge)) {
                link_.AwaitingReply = false;
                break;
            }
            link_.TransferState = Wire::NothingYet;
        }
        if (!reader.atEnd()) {
            setProgress(reader.offset(), length, Sending, uploadProgress(reader.offset(), length));
            const std::optional<QByteArray> chunk = reader.nextChunk();
            if (!chunk) {
                // The file changed under us: nothing that was not in it goes out.
                readFailed = true;
                link_.AwaitingReply = false;
                link_.ResultText = reader.errorString();
                break;
            }
            link_.SendToDevice(*chunk);
        } else {
            link_.AwaitingReply = false;
            link_.ResultText = FinishedText;
        }
    }

    if (!readFailed && link_.TransferState == qint32(RecorderProtocol::ResultAcknowledge)) {
        // The last chunks went out; a report of the device (a refusal) may still come.
        link_.TransferState = Wire::NothingYet;
        link_.restartReplyTimer(link_.timing().uploadFinalMs);
        link_.waitUntil([this] { return link_.TransferState != Wire::NothingYet || link_.shuttingDown(); });
    }
    link_.stopReplyTimer();
    if (!readFailed) {
        if (const std::optional<QString> nack = nackMessage(link_.TransferState))
            link_.ResultText = *nack;
    }
    const bool done = link_.ResultText == FinishedText;
    const Result result = finish(done ? Outcome::Done : Outcome::Failed, link_.ResultText);
    if (!link_.shuttingDown())
        link_.prompts().inform(result.text);
    setBusy(false);
    return result;
}
