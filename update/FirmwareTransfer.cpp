#include "update/FirmwareTransfer.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "update/FirmwareBlocks.h"
#include "update/ImageChoice.h"
#include "update/NackMessages.h"
#include "update/UpdateProtocol.h"
#include "update/VersionRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

const QString FirmwareTransfer::Announcing = QStringLiteral("announcing");
const QString FirmwareTransfer::Erasing = QStringLiteral("erasing");
const QString FirmwareTransfer::Sending = QStringLiteral("sending");

namespace {
const QString ClearingMemory = QStringLiteral("Clearing memory:");
const QString BytesSent = QStringLiteral("Bytes sent:");
}   // namespace

FirmwareTransfer::FirmwareTransfer(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent) {}

QString FirmwareTransfer::successText()
{
    return QStringLiteral("File transfer finished successfully!");
}

QString FirmwareTransfer::failureText()
{
    return QStringLiteral("File cannot be loaded into QVN!");
}

QString FirmwareTransfer::unreadableFileText(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read file \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

QString FirmwareTransfer::emptyFileText(const QString& path)
{
    return QStringLiteral("The file \"%1\" is empty: there is nothing to send.").arg(QDir::toNativeSeparators(path));
}

FirmwareTransfer::Result FirmwareTransfer::run()
{
    if (!choice_)
        return refuse(VersionRules::noTargetText());
    return start(*choice_);
}

FirmwareTransfer::Result FirmwareTransfer::refuse(const QString& text, bool error)
{
    const Result result = finish(Outcome::Refused, text);
    if (text.isEmpty())
        return result;
    if (error)
        link_.prompts().error(text);
    else
        link_.prompts().inform(text);
    return result;
}

FirmwareTransfer::Result FirmwareTransfer::start(const ImageChoice& choice)
{
    Prompts& prompts = link_.prompts();
    const QString path = choice.firmwarePath();
    const QFileInfo info(path);
    if (choice.listedName().isEmpty() || !info.isFile() || !link_.linkIndicator()) {
        // The text names both; which one it was goes beside it.
        QString cause;
        if (choice.listedName().isEmpty())
            cause = QStringLiteral("No file is chosen.");
        else if (!info.exists())
            cause = QStringLiteral("The file \"%1\" does not exist.").arg(QDir::toNativeSeparators(path));
        else if (!info.isFile())
            cause = QStringLiteral("\"%1\" is a folder, not a file.").arg(QDir::toNativeSeparators(path));
        else
            cause = QStringLiteral("There is no link to the device.");
        emit causeNoted(cause);
        return refuse(VersionRules::noConnectionOrFileText());
    }

    QByteArray image;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            image = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return refuse(unreadableFileText(path, file.errorString()), /*error=*/true);
    }
    // An empty image would run the whole exchange for nothing and end in the success text.
    if (image.isEmpty())
        return refuse(emptyFileText(path), /*error=*/true);

    link_.ResultText = VersionRules::noTargetText();
    const QString fileName = QFileInfo(path).fileName();
    const VersionRules::Result check =
        VersionRules::checkStart(choice.target(), fileName, link_.identityText());
    switch (check.outcome) {
    case VersionRules::Outcome::Go:
        break;
    case VersionRules::Outcome::NoTarget:
        return refuse(link_.ResultText);
    case VersionRules::Outcome::WrongExtension:
    case VersionRules::Outcome::VersionsUnreadable:
        return refuse(check.message);
    }
    for (const VersionRules::Question question : check.questions) {
        // Answered No: nothing more is shown or sent.
        if (!prompts.ask(VersionRules::questionText(question)))
            return refuse({});
    }
    return transfer(*choice.target(), std::move(image), fileName);
}

FirmwareTransfer::Result FirmwareTransfer::transfer(UpdateTarget target, QByteArray image, const QString& fileName)
{
    std::optional<FirmwareBlocks> blocks(std::in_place, target, std::move(image), fileName);
    running_ = true;
    const QMetaObject::Connection ticker =
        connect(&link_.Timer2, &QTimer::timeout, this, &FirmwareTransfer::Timer2Timer);

    link_.AwaitingReply = true;
    link_.ResultText = failureText();
    showBytes(0);
    link_.TransferState = Wire::NothingYet;
    link_.restartReplyTimer(link_.timing().replyMs);
    setBusy(true);
    DeviceLink::pumpOnce();

    const bool goAhead = announce(*blocks);
    setProgress(0, blocks->totalBytes(), goAhead ? Erasing : Announcing, 0);
    const bool finished = erase() && send(*blocks);

    // A device code handled right after a send ends the loop before it stops the timers; no
    // timer of the transfer may run on into whatever the user does next.
    link_.stopReplyTimer();
    link_.Timer2.stop();
    disconnect(ticker);
    blocks.reset();
    const Result result = finish(finished ? Outcome::Done : Outcome::Failed, link_.ResultText);
    // A window closing in the middle ends the wait; there is nobody left to tell.
    if (!link_.shuttingDown())
        link_.prompts().inform(result.text);
    setBusy(false);
    running_ = false;
    return result;
}

bool FirmwareTransfer::announce(const FirmwareBlocks& blocks)
{
    link_.SendToDevice(blocks.beginCommand());
    waitForReply();
    link_.stopReplyTimer();
    if (link_.TransferState == UpdateProtocol::GoAhead && link_.AwaitingReply) {
        emit sendLabelChanged(ClearingMemory);
        link_.TransferState = Wire::NothingYet;
        link_.Timer2.start(link_.timing().eraseTickMs);
        link_.AwaitingReply = true;
        link_.restartReplyTimer(link_.timing().replyMs);
        return true;
    }
    // No go-ahead. Where the wait is still on (a 0 or 85 came instead), the erase phase ends it
    // with the table's text for this code.
    link_.TransferState = Wire::Reply::NotLoaded;
    return false;
}

bool FirmwareTransfer::erase()
{
    while (link_.AwaitingReply && !link_.shuttingDown()) {
        const std::optional<qint32> state = nextReply();
        // The device asks for the first block.
        if (state == Wire::Reply::Acknowledge)
            return true;
        if (state)
            handleOther(*state);
        DeviceLink::pumpOnce();
    }
    return false;
}

bool FirmwareTransfer::send(FirmwareBlocks& blocks)
{
    // The acknowledgement that ended the erase asks for the first block.
    bool acknowledged = true;
    for (;;) {
        const bool complete = acknowledged && sendNext(blocks);
        DeviceLink::pumpOnce();
        if (complete)
            return true;
        if (!link_.AwaitingReply || link_.shuttingDown())
            return false;
        const std::optional<qint32> state = nextReply();
        acknowledged = state == Wire::Reply::Acknowledge;
        if (state && !acknowledged)
            handleOther(*state);
    }
}

std::optional<qint32> FirmwareTransfer::nextReply()
{
    waitForReply();
    link_.stopReplyTimer();
    link_.Timer2.stop();
    const qint32 state = link_.TransferState;
    if (state != Wire::NothingYet && link_.AwaitingReply)
        return state;
    return std::nullopt;
}

void FirmwareTransfer::handleOther(qint32 state)
{
    if (state == UpdateProtocol::StillErasing) {
        showBytes(bytesShown_ + 1);
        link_.TransferState = Wire::NothingYet;
        // The device only signs that it is still busy; without a timer a device that then says
        // nothing more would be waited for forever.
        link_.restartReplyTimer(link_.timing().replyMs);
        return;
    }
    // Codes the dispatcher passes without ending the wait: the transfer's own 4 and a 90 after
    // the go-ahead.
    link_.AwaitingReply = false;
    link_.ResultText = firmwareNackMessage(state);
    showBytes(0);
}

bool FirmwareTransfer::sendNext(FirmwareBlocks& blocks)
{
    showBytes(blocks.bytesSent());
    if (blocks.totalBytes() > 0)
        setProgress(blocks.bytesSent(), blocks.totalBytes(), Sending, blocks.progress());
    if (blocks.atEnd()) {
        link_.AwaitingReply = false;
        link_.ResultText = successText();
        return true;
    }
    if (blocks.nextBlockRestoresSendLabel())
        emit sendLabelChanged(BytesSent);
    const QByteArray block = blocks.nextBlock();
    link_.TransferState = Wire::NothingYet;
    link_.SendToDevice(block);
    return false;
}

void FirmwareTransfer::Timer2Timer()
{
    const qint64 k = bytesShown_;
    showBytes(k + 1);
    link_.stopReplyTimer();
    if (k < link_.timing().eraseMaxTicks - 1) {
        link_.restartReplyTimer(link_.timing().eraseKeepAliveMs);
    } else {
        link_.Timer2.stop();
        link_.TransferState = Wire::Reply::NotLoaded;
        link_.AwaitingReply = false;
    }
}

void FirmwareTransfer::waitForReply()
{
    link_.waitUntil([this] { return link_.TransferState != Wire::NothingYet || !link_.AwaitingReply; });
}

void FirmwareTransfer::showBytes(qint64 number)
{
    bytesShown_ = number;
    emit bytesLabelChanged(QString::number(number));
}
