/*
 * Carries the request-and-answer cycle from which a concrete operation builds its run(). An
 * exchange marks an answer as expected, sends, and waits in the link's event loop; meanwhile the
 * reply timer, a result word or the operation's own handlers change the shared reply state until
 * the wait's condition holds. Listening begins with the first send or wait and lasts until
 * conclude or destruction.
 */
#include "link/DeviceOperation.h"

const QString DeviceOperation::TimeoutText = QStringLiteral("Timeout: Device doesn't respond!");
const QString DeviceOperation::NotFoundText = QStringLiteral("Access Point QVN3x not found!");

DeviceOperation::DeviceOperation(DeviceLink& link, QObject* parent) : QObject(parent), link_(link)
{
    // Queued connections and signal spies carry the two structs by value.
    qRegisterMetaType<DeviceOperation::Result>();
    qRegisterMetaType<DeviceOperation::Progress>();
    replyTimer_.setInterval(link.timing().replyMs);
    connect(&replyTimer_, &QTimer::timeout, this, [this] {
        // Set ahead of the virtual call, so that await can tell this ending from a result word,
        // which clears awaiting_ as well.
        timedOut_ = true;
        replyTimedOut();
    });
}

DeviceOperation::~DeviceOperation()
{
    stopListening();
}

void DeviceOperation::listen()
{
    // exchange, send and await each call this within one conversation; the flag keeps it to one
    // registration.
    if (listening_)
        return;
    listening_ = true;
    link_.replies().listen(this);
}

void DeviceOperation::stopListening()
{
    if (!listening_)
        return;
    listening_ = false;
    link_.replies().stopListening(this);
}

bool DeviceOperation::closing() const
{
    return link_.closing();
}

void DeviceOperation::armReplyTimer(int ms)
{
    // An earlier time-out must not be read as the end of the wait this interval belongs to.
    timedOut_ = false;
    replyTimer_.stop();
    replyTimer_.setInterval(ms);
    replyTimer_.start();
}

void DeviceOperation::disarmReplyTimer()
{
    replyTimer_.stop();
}

bool DeviceOperation::takeAnswer()
{
    // One request answered twice: the first answer returns true, the second returns false and
    // leaves unaskedAnswers_ at 1. The expectation is a flag, so two expectAnswer() calls in a row
    // still admit one answer.
    if (answerExpected_) {
        answerExpected_ = false;
        return true;
    }
    ++unaskedAnswers_;
    return false;
}

void DeviceOperation::resetAnswerCount()
{
    answerExpected_ = false;
    unaskedAnswers_ = 0;
}

void DeviceOperation::takeArrivedReplies()
{
    link_.handleArrivedFrames();
}

void DeviceOperation::replyTimedOut()
{
    finalText_ = TimeoutText;
    // A QTimer repeats until stopped, so an override that leaves out this base version would be
    // called again at each interval.
    replyTimer_.stop();
    awaiting_ = false;
    reply_ = Wire::Reply::NoReply;
}

void DeviceOperation::resultWord(qint32 code, bool endsWait)
{
    reply_ = code;
    if (endsWait)
        awaiting_ = false;
}

DeviceLink::Sent DeviceOperation::send(const QByteArray& bytes)
{
    listen();
    const DeviceLink::Sent sent = link_.send(bytes);
    if (sent == DeviceLink::Sent::Written) {
        armReplyTimer(link_.timing().replyMs);
    } else if (sent == DeviceLink::Sent::Failed) {
        // The link is given up before the box: the box runs the event loop, and nothing that runs
        // meanwhile may find the exchange still open.
        awaiting_ = false;
        reply_ = Wire::Reply::NoReply;
        link_.prompts().inform(NotFoundText);
    }
    return sent;
}

DeviceOperation::Wait DeviceOperation::exchange(const QByteArray& request, const std::function<bool()>& answered,
                                                int preSendMs)
{
    listen();
    // Has to precede the send: a failed send clears it, and await reads it to decide whether a
    // lost link ends the wait.
    awaiting_ = true;
    if (preSendMs >= 0)
        armReplyTimer(preSendMs);
    const DeviceLink::Sent sent = send(request);
    if (sent == DeviceLink::Sent::Failed)
        return Wait::LinkLost;
    // Nothing went out and no interval was given for that case: the wait still ends.
    if (sent == DeviceLink::Sent::LinkDown && !replyTimer_.isActive())
        armReplyTimer(link_.timing().replyMs);
    return await(answered);
}

DeviceOperation::Wait DeviceOperation::await(const std::function<bool()>& answered)
{
    listen();
    const std::function<bool()> done = [&] { return !awaiting_ || answered(); };
    // awaiting_ is read once, here: a wait begun with no answer outstanding goes on when the link
    // drops.
    switch (link_.wait(done, awaiting_)) {
    case DeviceLink::WaitEnd::Closing:
        return Wait::Closing;
    case DeviceLink::WaitEnd::LinkLost:
        replyTimedOut();
        return Wait::LinkLost;
    case DeviceLink::WaitEnd::Met:
        break;
    }
    if (closing())
        return Wait::Closing;
    // With awaiting_ still set only answered() can have met the condition, so that counts as an
    // answer even after the timer ran out.
    return timedOut_ && !awaiting_ ? Wait::TimedOut : Wait::Answered;
}

void DeviceOperation::setBusy(bool busy)
{
    busy_ = busy;
    emit busyChanged(busy);
}

void DeviceOperation::setProgress(qint64 done, qint64 total, const QString& phase, int percent)
{
    progress_ = Progress{done, total, phase, percent};
    emit progressChanged(progress_);
}

DeviceOperation::Result DeviceOperation::conclude(Outcome outcome, const QString& text, Box box)
{
    // Timer and listener stop before the signal and the box, since the box runs the event loop and
    // neither may alter the reply state by then.
    disarmReplyTimer();
    stopListening();
    awaiting_ = false;
    result_ = Result{outcome, text};
    emit finished(result_);
    // Refused falls under the failure switch too; only Done looks at the success switch.
    if (outcome == Outcome::Done ? !successBoxShown_ : !failureBoxShown_)
        box = Box::None;
    if (box != Box::None && !text.isEmpty() && !closing()) {
        if (box == Box::Error)
            link_.prompts().error(text);
        else
            link_.prompts().inform(text);
    }
    if (busy_)
        setBusy(false);
    return result_;
}
