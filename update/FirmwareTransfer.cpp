/*
 * Takes a chosen image through the checks and then through the exchange with the device. run()
 * hands the stored choice to start(), which refuses or asks questions before any byte goes out,
 * and transfer() then runs announce(), erase() and send() in that order. The phases share reply_,
 * awaiting_ and finalText_: a reply wakes the wait, a cleared awaiting_ ends the transfer, and
 * finalText_ is what the last box shows. reply_ has to be reset to NothingYet before each new
 * wait, or the previous answer would be taken for the next one.
 */
#include "update/FirmwareTransfer.h"
#include "update/UpdateProtocol.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "update/FirmwareBlocks.h"
#include "update/ImageChoice.h"
#include "update/NackMessages.h"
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

FirmwareTransfer::FirmwareTransfer(DeviceLink& link, QObject* parent) : DeviceOperation(link, parent)
{
    connect(&eraseTicker_, &QTimer::timeout, this, &FirmwareTransfer::eraseTick);
}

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
    // The choice is only borrowed through setImageChoice() and is null until that call, so it must
    // outlive the run.
    if (!choice_)
        return refuse(VersionRules::noTargetText());
    return start(*choice_);
}

FirmwareTransfer::Result FirmwareTransfer::refuse(const QString& text, bool error)
{
    return conclude(Outcome::Refused, text, error ? Box::Error : Box::Information);
}

FirmwareTransfer::Result FirmwareTransfer::start(const ImageChoice& choice)
{
    Prompts& prompts = link_.prompts();
    const QString path = choice.firmwarePath();
    const QFileInfo info(path);
    if (choice.listedName().isEmpty() || !info.isFile() || !link_.linkIndicator()) {
        // The text names both; which one it was goes beside it.
        QString cause;
        // Tested in the same order as the condition above, so the first failing check is the one
        // named and the last branch is left for the missing link alone.
        if (choice.listedName().isEmpty())
            cause = QStringLiteral("No file is chosen.");
        else if (!info.exists())
            cause = QStringLiteral("The file \"%1\" does not exist.").arg(QDir::toNativeSeparators(path));
        else if (!info.isFile())
            cause = QStringLiteral("\"%1\" is a folder, not a file.").arg(QDir::toNativeSeparators(path));
        else
            cause = QStringLiteral("There is no link to the device.");
        emit causeNoted(cause);
        return refuse(causeInBox_ ? VersionRules::noConnectionOrFileText() + QLatin1Char('\n') + cause
                                  : VersionRules::noConnectionOrFileText());
    }

    QByteArray image;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            image = file.readAll();
        // Asked after the read as well as after a failed open, so an image whose reading broke off
        // midway is refused, not sent in part.
        if (file.error() != QFileDevice::NoError)
            return refuse(unreadableFileText(path, file.errorString()), /*error=*/true);
    }
    // An empty image would run the whole exchange for nothing and end in the success text.
    if (image.isEmpty())
        return refuse(emptyFileText(path), /*error=*/true);

    const QString fileName = QFileInfo(path).fileName();
    const VersionRules::Result check =
        VersionRules::checkStart(choice.target(), fileName, link_.identityText());
    switch (check.outcome) {
    case VersionRules::Outcome::Go:
        break;
    case VersionRules::Outcome::NoTarget:
        return refuse(VersionRules::noTargetText());
    case VersionRules::Outcome::WrongExtension:
    case VersionRules::Outcome::VersionsUnreadable:
        return refuse(check.message);
    }
    for (const VersionRules::Question question : check.questions) {
        QString text = VersionRules::questionText(question);
        // The two versions the rule compared go in front of the question that names neither.
        if (question == VersionRules::Question::OlderThanInstalled) {
            // Versions are padded to two digits, so 9 appears as V09.
            text.prepend(QStringLiteral("The device runs V%1; \"%2\" holds V%3. ")
                             .arg(check.installedVersion, 2, 10, QLatin1Char('0'))
                             .arg(fileName)
                             .arg(check.fileVersion, 2, 10, QLatin1Char('0')));
        }
        // Answered No: nothing more is shown or sent.
        if (!prompts.ask(text))
            return refuse({});
    }
    // Dereferencing the target relies on checkStart() having reported NoTarget for an unset one.
    return transfer(*choice.target(), std::move(image), fileName);
}

FirmwareTransfer::Result FirmwareTransfer::transfer(UpdateTarget target, QByteArray image, const QString& fileName)
{
    std::optional<FirmwareBlocks> blocks(std::in_place, target, std::move(image), fileName);
    running_ = true;
    awaiting_ = true;
    // This text stands when the transfer ends without setting another, as when the erase reaches
    // its tick limit.
    finalText_ = failureText();
    showBytes(0);
    reply_ = Wire::NothingYet;
    armReplyTimer(link_.timing().replyMs);
    setBusy(true);

    // The result only picks the phase name for progress. erase() runs either way: after a failed
    // announcement that still awaits, it finds NotLoaded in reply_ and turns it into the final
    // text.
    const bool goAhead = announce(*blocks);
    setProgress(0, blocks->totalBytes(), goAhead ? Erasing : Announcing, 0);
    // The short circuit keeps any block from being sent unless the erase ended with an
    // acknowledgement.
    const bool finished = erase() && send(*blocks);

    // No timer of the transfer may run on into whatever the user does next.
    eraseTicker_.stop();
    // Releases the image before the final box, which may stay open for long.
    blocks.reset();
    running_ = false;
    return conclude(finished ? Outcome::Done : Outcome::Failed, finalText_);
}

bool FirmwareTransfer::announce(const FirmwareBlocks& blocks)
{
    // Qualified because the send() declared in this class for blocks hides the base class's one.
    DeviceOperation::send(blocks.beginCommand());
    waitForReply();
    disarmReplyTimer();
    if (reply_ == UpdateProtocol::GoAhead && awaiting_) {
        emit sendLabelChanged(ClearingMemory);
        reply_ = Wire::NothingYet;
        eraseTicker_.start(link_.timing().eraseTickMs);
        armReplyTimer(link_.timing().replyMs);
        return true;
    }
    // No go-ahead. Where the wait is still on (a 0 or 85 came instead), the erase phase ends it
    // with the table's text for this code.
    reply_ = Wire::Reply::NotLoaded;
    return false;
}

bool FirmwareTransfer::erase()
{
    // The ticker runs only until the first reply, since nextReply() stops it; from then on each
    // StillErasing reply moves the counter by one.
    while (awaiting_ && !closing()) {
        const std::optional<qint32> state = nextReply();
        // The device asks for the first block.
        if (state == Wire::Reply::Acknowledge)
            return true;
        if (state)
            handleOther(*state);
    }
    return false;
}

bool FirmwareTransfer::send(FirmwareBlocks& blocks)
{
    // The acknowledgement that ended the erase asks for the first block.
    bool acknowledged = true;
    for (;;) {
        if (acknowledged && sendNext(blocks))
            return true;
        if (!awaiting_ || closing())
            return false;
        const std::optional<qint32> state = nextReply();
        // Any other reply clears the flag, so after StillErasing the loop waits again without
        // sending a further block.
        acknowledged = state == Wire::Reply::Acknowledge;
        if (state && !acknowledged)
            handleOther(*state);
    }
}

std::optional<qint32> FirmwareTransfer::nextReply()
{
    waitForReply();
    disarmReplyTimer();
    eraseTicker_.stop();
    const qint32 state = reply_;
    // A reply alone is not enough: eraseTick() sets NotLoaded merely to wake the wait and clears
    // awaiting_, which must come out as "nothing" here so that finalText_ stays unchanged.
    if (state != Wire::NothingYet && awaiting_)
        return state;
    return std::nullopt;
}

void FirmwareTransfer::handleOther(qint32 state)
{
    if (state == UpdateProtocol::StillErasing) {
        showBytes(bytesShown_ + 1);
        reply_ = Wire::NothingYet;
        // The device only signs that it is still busy; without a timer a device that then says
        // nothing more would be waited for forever.
        armReplyTimer(link_.timing().replyMs);
        return;
    }
    // Codes the dispatcher passes without ending the wait: the transfer's own 4 and a 90 after
    // the go-ahead.
    awaiting_ = false;
    finalText_ = firmwareNackMessage(state);
    showBytes(0);
}

bool FirmwareTransfer::sendNext(FirmwareBlocks& blocks)
{
    // Shown before the next block is built, so the number covers acknowledged blocks only. The
    // first call also replaces the erase ticks with 0.
    showBytes(blocks.bytesSent());
    if (blocks.totalBytes() > 0)
        setProgress(blocks.bytesSent(), blocks.totalBytes(), Sending, blocks.progress());
    // Completion takes one acknowledgement more than there are blocks: with 5 blocks, the sixth,
    // counting the one that ended the erase, finds the end.
    if (blocks.atEnd()) {
        awaiting_ = false;
        finalText_ = successText();
        return true;
    }
    if (blocks.nextBlockRestoresSendLabel())
        emit sendLabelChanged(BytesSent);
    const QByteArray block = blocks.nextBlock();
    // Reset before sending; otherwise the acknowledgement just handled would pass as the answer to
    // this block.
    reply_ = Wire::NothingYet;
    DeviceOperation::send(block);
    return false;
}

void FirmwareTransfer::eraseTick()
{
    const qint64 k = bytesShown_;
    showBytes(k + 1);
    disarmReplyTimer();
    // k is the count before this tick. With a limit of 10, k = 0 to 8 rearm the reply timer and
    // the tenth tick, k = 9, gives up.
    if (k < link_.timing().eraseMaxTicks - 1) {
        armReplyTimer(link_.timing().eraseKeepAliveMs);
    } else {
        eraseTicker_.stop();
        reply_ = Wire::Reply::NotLoaded;
        awaiting_ = false;
    }
}

void FirmwareTransfer::replyTimedOut()
{
    DeviceOperation::replyTimedOut();
    // A ticker left running would arm the reply timer again on its next tick.
    eraseTicker_.stop();
}

void FirmwareTransfer::waitForReply()
{
    await([this] { return reply_ != Wire::NothingYet; });
}

void FirmwareTransfer::showBytes(qint64 number)
{
    // The number is also the erase tick count that eraseTick() reads back, so a call during the
    // erase shifts its limit.
    bytesShown_ = number;
    emit bytesLabelChanged(QString::number(number));
}
