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

QString FileUpload::unaskedAnswerText(const QString& path, quint32 confirmed, quint32 length)
{
    return QStringLiteral("Protocol fault: QVN sent an answer that no request was waiting for; "
                          "it confirmed %1 of %2 bytes of %3.")
        .arg(confirmed)
        .arg(length)
        .arg(QFileInfo(path).fileName());
}

void FileUpload::resultWord(qint32 code, bool endsWait)
{
    // A grip step of the live page answers nothing; the reply timer still ends the wait.
    if ((quint32(code) & 0xFFFF) == RecorderProtocol::GripStepCode)
        return;
    // The device may refuse at any chunk, not only where a group ends: that ends the upload with
    // the refusal's text. Only an acknowledgement nobody asked for is a fault.
    if (code != qint32(RecorderProtocol::ResultAcknowledge) && !answerOpen_) {
        refusedEarly_ = true;
        reply_ = code;
        return;
    }
    answerOpen_ = false;
    if (!takeAnswer())
        return;
    DeviceOperation::resultWord(code, endsWait);
}

void FileUpload::sendGroups(UploadChunkReader& reader)
{
    awaiting_ = true;
    expectAnswer();
    answerOpen_ = true;
    send(RecorderProtocol::uploadStartCommand(reader.length()));

    while (awaiting_ && !closing()) {
        if (reader.offset() % UploadGroupBytes == 0) {
            await([this] { return reply_ != Wire::NothingYet; });
            if (unaskedAnswers() > 0 || reply_ != qint32(RecorderProtocol::ResultAcknowledge)) {
                awaiting_ = false;
                return;
            }
            confirmed_ = reader.offset();
            reply_ = Wire::NothingYet;
        }
        // An answer that is here already, before the group it could answer is complete, answers
        // nothing this upload asked.
        takeArrivedReplies();
        if (unaskedAnswers() > 0 || refusedEarly_) {
            awaiting_ = false;
            return;
        }
        if (reader.atEnd()) {
            awaiting_ = false;
            finalText_ = FinishedText;
            return;
        }
        setProgress(reader.offset(), reader.length(), Sending, uploadProgress(reader.offset(), reader.length()));
        const std::optional<QByteArray> chunk = reader.nextChunk();
        if (!chunk) {
            // The file changed under us: nothing that was not in it goes out.
            readFailed_ = true;
            awaiting_ = false;
            finalText_ = reader.errorString();
            return;
        }
        // The chunk that completes a group asks for the group's answer.
        if (reader.offset() % UploadGroupBytes == 0) {
            expectAnswer();
            answerOpen_ = true;
        }
        send(*chunk);
    }
}

void FileUpload::awaitFinalWord()
{
    reply_ = Wire::NothingYet;
    awaiting_ = true;
    expectAnswer();
    answerOpen_ = true;
    armReplyTimer(link_.timing().uploadFinalMs);
    const Wait wait = await([this] { return reply_ != Wire::NothingYet; });
    disarmReplyTimer();
    switch (wait) {
    case Wait::TimedOut:
    case Wait::Closing:
        // Silence is the device's usual way of saying nothing is wrong.
        reply_ = Wire::NothingYet;
        finalText_ = FinishedText;
        break;
    case Wait::LinkLost:
        // Whether the last chunks arrived nobody can say: it ends as a time-out does.
        finalText_ = FailureText;
        reply_ = Wire::Reply::NoReply;
        break;
    case Wait::Answered:
        if (reply_ != qint32(RecorderProtocol::ResultAcknowledge))
            finalText_ = FailureText;
        break;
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
    confirmed_ = 0;
    readFailed_ = false;
    refusedEarly_ = false;
    answerOpen_ = false;
    resetAnswerCount();
    setBusy(true);
    sendGroups(reader);

    if (!readFailed_ && unaskedAnswers() == 0 && finalText_ == FinishedText) {
        // What went out must be the file as it is now: a file rewritten meanwhile reached the
        // device as a mix of old and new bytes.
        if (!reader.unchangedSinceOpen())
            return conclude(Outcome::Failed, reader.errorString(), Box::Error);
        awaitFinalWord();
        if (reply_ == qint32(RecorderProtocol::ResultAcknowledge))
            confirmed_ = length;
    }
    disarmReplyTimer();
    if (unaskedAnswers() > 0)
        return conclude(Outcome::Failed, unaskedAnswerText(path_, confirmed_, length));
    if (readFailed_)
        return conclude(Outcome::Failed, finalText_, Box::Error);
    if (const std::optional<QString> nack = nackMessage(reply_))
        finalText_ = *nack;
    const bool done = finalText_ == FinishedText;
    return conclude(done ? Outcome::Done : Outcome::Failed, finalText_);
}
