#include "slots/SlotTransfer.h"

#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "slots/SlotImage.h"
#include "slots/SlotProtocol.h"
#include "slots/SlotTexts.h"

#include <QByteArrayView>

#include <optional>

const QString SlotTransfer::Reading = QStringLiteral("reading");
const QString SlotTransfer::Writing = QStringLiteral("writing");
const QString SlotTransfer::Clearing = QStringLiteral("clearing");

SlotTransfer::SlotTransfer(DeviceLink& link, SlotImage& image, QObject* parent)
    : DeviceOperation(link, parent), image_(image)
{
    // The reply's length is the rest of its frame, so the walk ends with it whatever it holds.
    route_ = link_.replies().registerReply(RoutingTable::Common, quint32(SlotProtocol::RecordReply), ReplyRoutes::RestOfFrame,
                                 [this](const quint8* reply, int available) { handleReply(reply, available); });
}

QString SlotTransfer::notReadText(const QList<int>& numbers)
{
    return QStringLiteral("Not read from QVN34: slots %1").arg(slotNumbersText(numbers));
}

QString SlotTransfer::notHeldText(const QList<int>& numbers)
{
    return QStringLiteral("Nothing sent: slots %1 were read neither from a file nor from QVN34")
        .arg(slotNumbersText(numbers));
}

QString SlotTransfer::unaskedAnswerText(const QString& confirmed)
{
    return QStringLiteral("Protocol fault: QVN34 sent an answer that no request was waiting for.\n") + confirmed;
}

QString SlotTransfer::confirmedText(int confirmedSlots)
{
    if (confirmedSlots <= 0)
        return QStringLiteral("QVN34 confirmed no slot.");
    if (confirmedSlots == 1)
        return QStringLiteral("QVN34 confirmed slot 1 (%1 bytes).").arg(SlotRecord::Size);
    return QStringLiteral("QVN34 confirmed slots 1-%1 (%2 bytes).")
        .arg(confirmedSlots)
        .arg(confirmedSlots * SlotRecord::Size);
}

QList<int> SlotTransfer::slotsNotRead() const
{
    QList<int> missing;
    if (!readStarted_)
        return missing;
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        if (!received_.test(size_t(slot)))
            missing.append(slot);
    }
    return missing;
}

SlotTransfer::Result SlotTransfer::run()
{
    switch (direction_) {
    case Direction::Read:
        return readAll();
    case Direction::Write:
        return writeAll();
    case Direction::Clear:
        return clearAll();
    }
    return readAll();
}

void SlotTransfer::begin(const QString& phase)
{
    resetAnswerCount();
    transferring_ = true;
    setBusy(true);
    setProgress(0, SlotImage::SlotCount, phase, 0);
}

SlotTransfer::Exchange SlotTransfer::exchangeOnce(const QByteArray& command, int waitMs)
{
    if (closing() || !link_.linkIndicator())
        return Exchange::Ended;
    // A second answer to the last request may be here already: it must meet no request.
    takeArrivedReplies();
    if (unaskedAnswers() > 0)
        return Exchange::Unasked;
    reply_ = Wire::NothingYet;
    awaiting_ = true;
    // Armed before the send as well: a link that is down by now sends nothing and would arm
    // nothing, and the wait must still end.
    armReplyTimer(link_.timing().replyMs);
    expectAnswer();
    if (send(command) == DeviceLink::Sent::Failed)
        return Exchange::SendFailed;
    if (waitMs >= 0)
        armReplyTimer(waitMs);
    const Wait wait = await([this] { return reply_ != Wire::NothingYet || !link_.linkIndicator(); });
    if (wait == Wait::Closing || wait == Wait::LinkLost || reply_ == Wire::NothingYet) {
        disarmReplyTimer();
        reply_ = Wire::Reply::NoReply;
        return Exchange::Ended;
    }
    return wait == Wait::TimedOut ? Exchange::TimedOut : Exchange::Answered;
}

SlotTransfer::Result SlotTransfer::readAll()
{
    if (!link_.linkIndicator())
        return conclude(Outcome::Refused, {}, Box::None);
    begin(Reading);
    emit statusChanged(SlotReadStartText);
    emit bytesChanged(QStringLiteral("0"));

    image_.resizeForRead();
    received_.reset();
    readStarted_ = true;
    reading_ = true;
    bool unansweredBefore = false;
    bool silent = false;
    Exchange exchange = Exchange::Answered;
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        // One slot without an answer costs one reply interval and the read goes on; a device
        // that does not answer the next request within the probe either has fallen silent.
        exchange = exchangeOnce(slotReadRequest(), unansweredBefore ? link_.timing().silenceProbeMs : -1);
        if (exchange == Exchange::TimedOut) {
            if (unansweredBefore) {
                silent = true;
                break;
            }
            unansweredBefore = true;
        } else if (exchange == Exchange::Answered) {
            unansweredBefore = false;
        } else {
            // Only a link that is gone, or a device that answers what nobody asked, ends the read.
            break;
        }
        setProgress(slot, SlotImage::SlotCount, Reading, slot * 100 / SlotImage::SlotCount);
    }
    if (exchange == Exchange::Answered || exchange == Exchange::TimedOut)
        takeArrivedReplies();
    reading_ = false;
    transferring_ = false;

    // The list box says what it always said; a box right after it names what is missing, so that
    // nobody saves an incomplete image believing it complete.
    emit statusChanged(SlotReadDoneText);
    const QList<int> missing = slotsNotRead();
    if (unaskedAnswers() > 0)
        return conclude(Outcome::Failed, unaskedAnswerText(notReadText(missing)));
    if (silent)
        return conclude(Outcome::Failed, TimeoutText + QLatin1Char('\n') + notReadText(missing));
    if (missing.isEmpty())
        return conclude(Outcome::Done, SlotReadDoneText, Box::None);
    return conclude(Outcome::Failed, notReadText(missing));
}

SlotTransfer::Result SlotTransfer::writeAll()
{
    if (!link_.linkIndicator())
        return conclude(Outcome::Refused, {}, Box::None);
    const QList<int> missing = image_.missingSlots();
    if (!missing.isEmpty())
        return conclude(Outcome::Refused, notHeldText(missing));
    return confirmEach(false);
}

SlotTransfer::Result SlotTransfer::clearAll()
{
    if (!link_.prompts().ask(SlotClearQuestion))
        return conclude(Outcome::Refused, {}, Box::None);
    if (!link_.linkIndicator())
        return conclude(Outcome::Refused, {}, Box::None);
    return confirmEach(true);
}

SlotTransfer::Result SlotTransfer::confirmEach(bool clear)
{
    const QString& phase = clear ? Clearing : Writing;
    const QString& errorText = clear ? SlotClearErrorText : SlotWriteErrorText;
    confirmed_ = 0;
    begin(phase);
    emit bytesChanged(QStringLiteral("0"));

    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        std::optional<QByteArray> command = clear ? slotClearCommand(slot) : slotWriteCommand(image_, slot);
        if (!command) {
            // The image lost a slot while the transfer ran (a file loaded meanwhile).
            transferring_ = false;
            return conclude(Outcome::Failed, notHeldText(image_.missingSlots()));
        }
        const Exchange exchange = exchangeOnce(*command);
        if (exchange == Exchange::Unasked)
            break;
        if (exchange != Exchange::Answered || reply_ != Wire::Reply::Acknowledge) {
            transferring_ = false;
            if (exchange == Exchange::SendFailed)
                return conclude(Outcome::Failed, {}, Box::None);   // the send path has shown why
            return conclude(Outcome::Failed, errorText);
        }
        confirmed_ = slot;
        emit bytesChanged(slotBytesText(slot));
        setProgress(slot, SlotImage::SlotCount, phase, slot * 100 / SlotImage::SlotCount);
    }
    // A second answer to the last slot may be here already too.
    takeArrivedReplies();
    transferring_ = false;
    if (unaskedAnswers() > 0)
        return conclude(Outcome::Failed, unaskedAnswerText(confirmedText(confirmed_)));
    return conclude(Outcome::Done, slotBytesText(SlotImage::SlotCount), Box::None);
}

void SlotTransfer::resultWord(qint32 code, bool endsWait)
{
    if (transferring_ && !takeAnswer())
        return;
    DeviceOperation::resultWord(code, endsWait);
}

void SlotTransfer::handleReply(const quint8* reply, int available)
{
    const SlotReply parsed = storeSlotReply(image_, QByteArrayView(reply, available));
    switch (parsed.kind) {
    case SlotReply::Kind::WrongLength:
        link_.prompts().inform(SlotReplyErrorText);
        // The device did answer the read request, if badly: the read goes on at once.
        if (reading_ && takeAnswer())
            reply_ = qint32(SlotProtocol::RecordReply);
        return;
    case SlotReply::Kind::OtherSlot:
        if (reading_ && takeAnswer())
            reply_ = qint32(SlotProtocol::RecordReply);
        return;
    case SlotReply::Kind::Record:
        break;
    }
    const int slot = int(parsed.slot);
    if (reading_)
        received_.set(size_t(slot));
    emit recordArrived(slot, parsed.record);
    emit bytesChanged(slotBytesText(slot));
    if (transferring_ && !takeAnswer())
        return;
    reply_ = Wire::Reply::Acknowledge;
}
