#include "update/FirmwareTransfer.h"

#include "link/DeviceLink.h"
#include "update/FirmwareBlocks.h"
#include "update/ImageChoice.h"
#include "update/NackMessages.h"
#include "update/VersionRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace {
// Values of the reply state as the transfer reads them.
constexpr qint32 NothingYet = -1;
constexpr qint32 Acknowledged = 0;
constexpr qint32 StillErasing = 85;
constexpr qint32 GoAhead = 90;
// Set by the transfer itself when the go-ahead did not come or the erase ran out; read through
// the negative-acknowledgement table like a device code.
constexpr qint32 NotLoaded = 4;

const QString ClearingMemory = QStringLiteral("Clearing memory:");
const QString BytesSent = QStringLiteral("Bytes sent:");
}   // namespace

FirmwareTransfer::FirmwareTransfer(DeviceLink& link, QObject* parent) : QObject(parent), link_(link) {}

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

FirmwareTransfer::Outcome FirmwareTransfer::start(const ImageChoice& choice)
{
    Prompts& prompts = link_.prompts();
    const QString path = choice.firmwarePath();
    if (choice.listedName().isEmpty() || !QFileInfo(path).isFile() || !link_.linkIndicator()) {
        prompts.inform(VersionRules::noConnectionOrFileText());
        return Outcome::Refused;
    }

    QByteArray image;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            image = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            prompts.error(unreadableFileText(path, file.errorString()));
            return Outcome::Refused;
        }
    }

    link_.ResultText = VersionRules::noTargetText();
    const QString fileName = QFileInfo(path).fileName();
    const VersionRules::Result check =
        VersionRules::checkStart(choice.target(), fileName, link_.identityText());
    switch (check.outcome) {
    case VersionRules::Outcome::Go:
        break;
    case VersionRules::Outcome::NoTarget:
        prompts.inform(link_.ResultText);
        return Outcome::Refused;
    case VersionRules::Outcome::WrongExtension:
    case VersionRules::Outcome::VersionsUnreadable:
        prompts.inform(check.message);
        return Outcome::Refused;
    }
    for (const VersionRules::Question question : check.questions) {
        if (!prompts.ask(VersionRules::questionText(question)))
            return Outcome::Declined;
    }
    return transfer(*choice.target(), std::move(image), fileName);
}

FirmwareTransfer::Outcome FirmwareTransfer::transfer(UpdateTarget target, QByteArray image,
                                                     const QString& fileName)
{
    const Timing& timing = link_.timing();
    std::optional<FirmwareBlocks> blocks(std::in_place, target, std::move(image), fileName);
    running_ = true;
    const QMetaObject::Connection ticker =
        connect(&link_.Timer2, &QTimer::timeout, this, &FirmwareTransfer::Timer2Timer);

    link_.AwaitingReply = true;
    link_.ResultText = failureText();
    showBytes(0);
    link_.TransferState = NothingYet;
    link_.restartReplyTimer(timing.replyMs);
    setControlsEnabled(false);
    DeviceLink::pumpOnce();

    link_.SendToDevice(blocks->beginCommand());
    waitForReply();
    link_.stopReplyTimer();
    if (link_.TransferState == GoAhead && link_.AwaitingReply) {
        emit sendLabelChanged(ClearingMemory);
        link_.TransferState = NothingYet;
        link_.Timer2.start(timing.eraseTickMs);
        link_.AwaitingReply = true;
        link_.restartReplyTimer(timing.replyMs);
    } else {
        // No go-ahead. Where the wait is still on (a 0 or 85 came instead), the block loop ends
        // it with the table's text for this code.
        link_.TransferState = NotLoaded;
    }
    emit progressChanged(0);

    bool finished = false;
    while (link_.AwaitingReply && !link_.shuttingDown()) {
        waitForReply();
        link_.stopReplyTimer();
        link_.Timer2.stop();
        const qint32 state = link_.TransferState;
        if (state != NothingYet && link_.AwaitingReply) {
            if (state == StillErasing) {
                showBytes(bytesShown_ + 1);
                link_.TransferState = NothingYet;
                // The device only signs that it is still busy; without a timer a device that
                // then says nothing more would be waited for forever.
                link_.restartReplyTimer(timing.replyMs);
            } else if (state == Acknowledged) {
                showBytes(blocks->bytesSent());
                if (blocks->totalBytes() > 0)
                    emit progressChanged(blocks->progress());
                if (blocks->atEnd()) {
                    link_.AwaitingReply = false;
                    link_.ResultText = successText();
                    finished = true;
                } else {
                    if (blocks->nextBlockRestoresSendLabel())
                        emit sendLabelChanged(BytesSent);
                    const QByteArray block = blocks->nextBlock();
                    link_.TransferState = NothingYet;
                    link_.SendToDevice(block);
                }
            } else {
                // Codes the dispatcher passes without ending the wait: the transfer's own 4 and a
                // 90 after the go-ahead.
                link_.AwaitingReply = false;
                link_.ResultText = firmwareNackMessage(state);
                showBytes(0);
            }
        }
        DeviceLink::pumpOnce();
    }

    // A device code handled right after a send ends the loop before it stops the timers; no
    // timer of the transfer may run on into whatever the user does next.
    link_.stopReplyTimer();
    link_.Timer2.stop();
    disconnect(ticker);
    blocks.reset();
    const QString result = link_.ResultText;
    emit resultReady(result);
    // A window closing in the middle ends the wait; there is nobody left to tell.
    if (!link_.shuttingDown())
        link_.prompts().inform(result);
    setControlsEnabled(true);
    running_ = false;
    return finished ? Outcome::Finished : Outcome::Failed;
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
        link_.TransferState = NotLoaded;
        link_.AwaitingReply = false;
    }
}

void FirmwareTransfer::waitForReply()
{
    link_.waitUntil([this] { return link_.TransferState != NothingYet || !link_.AwaitingReply; });
}

void FirmwareTransfer::showBytes(qint64 number)
{
    bytesShown_ = number;
    emit bytesLabelChanged(QString::number(number));
}

void FirmwareTransfer::setControlsEnabled(bool enabled)
{
    emit startEnabledChanged(enabled);
    emit syncEnabledChanged(enabled);
    emit pageControlEnabledChanged(enabled);
}
