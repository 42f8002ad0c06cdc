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

namespace {

// How one command under the wait rule ended.
enum class Exchange {
    Answered,     // a reply or the reply timer ended the wait: TransferState holds it
    SendFailed,   // the send path gave the link up and has said so
    Ended,        // no answer can come: the link is down or the window is closing
};

}  // namespace

SlotTransfer::SlotTransfer(DeviceLink& link, SlotImage& image, QObject* parent)
    : DeviceOperation(link, parent), image_(image)
{
    // The reply's length is the rest of its frame, so the walk ends with it whatever it holds.
    route_ = link_.registerReply(RoutingTable::Common, quint32(SlotProtocol::RecordReply), ReplyRoutes::RestOfFrame,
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
    setBusy(true);
    setProgress(0, SlotImage::SlotCount, phase, 0);
}

SlotTransfer::Result SlotTransfer::end(Outcome outcome, const QString& text)
{
    link_.stopReplyTimer();
    const Result result = finish(outcome, text);
    setBusy(false);
    return result;
}

static Exchange exchangeOnce(DeviceLink& link, const QByteArray& command)
{
    if (link.shuttingDown() || !link.linkIndicator())
        return Exchange::Ended;
    link.TransferState = Wire::NothingYet;
    // Armed before the send as well: a link that is down by now sends nothing and would arm
    // nothing, and the wait must still end.
    link.restartReplyTimer(link.timing().replyMs);
    if (link.SendToDevice(command) != 0)
        return Exchange::SendFailed;
    link.waitUntil([&link] { return link.TransferState != Wire::NothingYet || !link.linkIndicator(); });
    if (link.TransferState == Wire::NothingYet) {
        link.stopReplyTimer();
        link.TransferState = Wire::Reply::NoReply;
        return Exchange::Ended;
    }
    return Exchange::Answered;
}

SlotTransfer::Result SlotTransfer::readAll()
{
    if (!link_.linkIndicator())
        return finish(Outcome::Refused, {});
    begin(Reading);
    emit statusChanged(SlotReadStartText);
    emit bytesChanged(QStringLiteral("0"));
    DeviceLink::pumpOnce();

    image_.resizeForRead();
    received_.reset();
    readStarted_ = true;
    reading_ = true;
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        // Whatever ended the wait, the next slot follows; only a link that is gone ends the read.
        if (exchangeOnce(link_, slotReadRequest()) != Exchange::Answered)
            break;
        setProgress(slot, SlotImage::SlotCount, Reading, slot * 100 / SlotImage::SlotCount);
    }
    reading_ = false;

    // The list box says what it always said; a box right after it names what is missing, so that
    // nobody saves an incomplete image believing it complete.
    emit statusChanged(SlotReadDoneText);
    const QList<int> missing = slotsNotRead();
    if (missing.isEmpty())
        return end(Outcome::Done, SlotReadDoneText);
    const QString text = notReadText(missing);
    link_.stopReplyTimer();
    const Result result = finish(Outcome::Failed, text);
    if (!link_.shuttingDown())
        link_.prompts().inform(text);
    setBusy(false);
    return result;
}

SlotTransfer::Result SlotTransfer::writeAll()
{
    if (!link_.linkIndicator())
        return finish(Outcome::Refused, {});
    const QList<int> missing = image_.missingSlots();
    if (!missing.isEmpty()) {
        const Result result = finish(Outcome::Refused, notHeldText(missing));
        link_.prompts().inform(result.text);
        return result;
    }
    return confirmEach(false);
}

SlotTransfer::Result SlotTransfer::clearAll()
{
    if (!link_.prompts().ask(SlotClearQuestion))
        return finish(Outcome::Refused, {});
    if (!link_.linkIndicator())
        return finish(Outcome::Refused, {});
    return confirmEach(true);
}

SlotTransfer::Result SlotTransfer::confirmEach(bool clear)
{
    const QString& phase = clear ? Clearing : Writing;
    const QString& errorText = clear ? SlotClearErrorText : SlotWriteErrorText;
    confirmed_ = 0;
    begin(phase);
    emit bytesChanged(QStringLiteral("0"));
    DeviceLink::pumpOnce();

    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        std::optional<QByteArray> command = clear ? slotClearCommand(slot) : slotWriteCommand(image_, slot);
        if (!command) {
            // The image lost a slot while the transfer ran (a file loaded meanwhile).
            const QString text = notHeldText(image_.missingSlots());
            link_.stopReplyTimer();
            const Result result = finish(Outcome::Failed, text);
            link_.prompts().inform(text);
            setBusy(false);
            return result;
        }
        const Exchange exchange = exchangeOnce(link_, *command);
        if (exchange == Exchange::SendFailed)
            return end(Outcome::Failed, {});   // the send path has shown why
        if (exchange == Exchange::Ended || link_.TransferState != Wire::Reply::Acknowledge) {
            link_.stopReplyTimer();
            const Result result = finish(Outcome::Failed, errorText);
            if (!link_.shuttingDown())
                link_.prompts().inform(errorText);
            setBusy(false);
            return result;
        }
        confirmed_ = slot;
        emit bytesChanged(slotBytesText(slot));
        setProgress(slot, SlotImage::SlotCount, phase, slot * 100 / SlotImage::SlotCount);
        DeviceLink::pumpOnce();
    }
    return end(Outcome::Done, slotBytesText(SlotImage::SlotCount));
}

void SlotTransfer::handleReply(const quint8* reply, int available)
{
    const SlotReply parsed = storeSlotReply(image_, QByteArrayView(reply, available));
    switch (parsed.kind) {
    case SlotReply::Kind::WrongLength:
        link_.prompts().inform(SlotReplyErrorText);
        return;
    case SlotReply::Kind::OtherSlot:
        return;
    case SlotReply::Kind::Record:
        break;
    }
    const int slot = int(parsed.slot);
    if (reading_)
        received_.set(size_t(slot));
    emit recordArrived(slot, parsed.record);
    emit bytesChanged(slotBytesText(slot));
    link_.TransferState = Wire::Reply::Acknowledge;
}
