/*
 * Shows two independent texts: the link's state on the left and the running operation on the
 * right. The left line follows the link's indicator signal and the reports of connect and
 * Synchronize attempts, while notes and causes cover it as temporary messages. The right one comes
 * from a list of running operations that watch keeps up to date; showOperation words its last
 * entry. A timer repeats showOperation while the list is not empty, because silence from the
 * device sends no signal of its own.
 */
#include "app/LinkStatusBar.h"

#include "link/DeviceLink.h"

#include <QLabel>

#include <algorithm>

namespace {
const QString RetryHint = QStringLiteral("Retry with Interface > Find WLAN Connection.");
}

LinkStatusBar::LinkStatusBar(DeviceLink& link, QWidget* parent)
    : QStatusBar(parent), link_(link)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    line_ = new QLabel(this);
    line_->setObjectName(QStringLiteral("L_LinkStatus"));
    addWidget(line_, 1);
    operationLine_ = new QLabel(this);
    operationLine_->setObjectName(QStringLiteral("L_Operation"));
    addPermanentWidget(operationLine_);
    setLine(QStringLiteral("Device address %1.").arg(address()));
    // Often enough to say so within a sixth of the reply interval, as silenceBeforeNoticeMs wants.
    silenceCheck_.setInterval(std::clamp(link_.timing().replyMs / 6, 10, 200));
    connect(&silenceCheck_, &QTimer::timeout, this, &LinkStatusBar::showOperation);

    // An indicator that goes off counts as a lost connection only if it was on before; otherwise
    // the line stays as it is, for instance with the reason a connect attempt failed.
    connect(&link_, &DeviceLink::linkIndicatorChanged, this, [this](bool on) {
        if (on)
            setLine(connectedText(address()));
        else if (wasConnected_)
            setLine(lostText(address()));
        wasConnected_ = on;
    });
}

QString LinkStatusBar::text() const
{
    return currentMessage().isEmpty() ? line_->text() : currentMessage();
}

QString LinkStatusBar::address() const
{
    return link_.address();
}

void LinkStatusBar::setLine(const QString& line)
{
    // A temporary message hides the label in a QStatusBar, so it has to go or the new line would
    // stay covered.
    clearMessage();
    line_->setText(line);
}

void LinkStatusBar::connectAttempted(const QString& what)
{
    if (link_.linkIndicator()) {
        setLine(connectedText(address()));
        return;
    }
    QString failure = link_.connectFailure();
    // notFoundText puts the failure right after "found no device at", so the substitute starts
    // with the address.
    if (failure.isEmpty())
        failure = QStringLiteral("%1: no connection").arg(address());
    setLine(notFoundText(what, failure));
}

void LinkStatusBar::synchronizeFinished(const DeviceOperation::Result& result)
{
    // The failure text begins with "Connected to", which would be untrue once the link is down, so
    // the line is left alone in that case.
    if (result.outcome == DeviceOperation::Outcome::Done || !link_.linkIndicator())
        return;
    setLine(synchronizeFailedText(address(), result.text));
}

void LinkStatusBar::showCause(const QString& cause)
{
    // Until the link's state changes or another cause comes.
    showMessage(cause);
}

void LinkStatusBar::showNote(const QString& note)
{
    showMessage(note);
}

// name is called at each start rather than here, so the text can depend on what the operation is
// about to do. The operation is held through a QPointer in the list, so an entry whose operation
// was destroyed reads as null.
void LinkStatusBar::watch(DeviceOperation& operation, std::function<QString()> name)
{
    DeviceOperation* watched = &operation;
    connect(watched, &DeviceOperation::busyChanged, this, [this, watched, name = std::move(name)](bool busy) {
        // Taking out an earlier entry first keeps each operation in the list once, and a new start
        // goes to the end as the innermost. When an outer operation ends first, the inner one
        // stays last and remains on show.
        running_.removeIf([watched](const Running& r) { return !r.operation || r.operation == watched; });
        if (busy)
            running_.append({watched, name()});
        if (running_.isEmpty())
            silenceCheck_.stop();
        else
            silenceCheck_.start();
        showOperation();
    });
    connect(watched, &DeviceOperation::progressChanged, this, [this, watched] {
        // Progress of an outer operation is passed over while another one runs inside it.
        if (!running_.isEmpty() && running_.last().operation == watched)
            showOperation();
    });
}

QString LinkStatusBar::operationText() const
{
    return operationLine_->text();
}

void LinkStatusBar::showOperation()
{
    QString text;
    if (!running_.isEmpty() && running_.last().operation) {
        const DeviceOperation& operation = *running_.last().operation;
        const QString& name = running_.last().name;
        const QTimer& timer = operation.replyTimer();
        // remainingTime is -1 for a timer that does not run, hence the floor of 0. The interval
        // less the time left is how long the device has been silent: with a 3000 ms interval the
        // notice comes at 500 ms, when 2500 ms are left, and rounding up shows them as 3 s.
        const int left = std::max(0, timer.remainingTime());
        if (operation.awaitingAnswer() && timer.isActive()
            && timer.interval() - left >= silenceBeforeNoticeMs(timer.interval()))
            text = waitingText(name, (left + 999) / 1000);
        else
            text = runningText(name, operation.progress());
    }
    // The timer calls this many times a second, so an unchanged text returns early and
    // operationShown is emitted only for a real change.
    if (text == operationLine_->text())
        return;
    operationLine_->setText(text);
    emit operationShown(text);
}

int LinkStatusBar::silenceBeforeNoticeMs(int replyIntervalMs)
{
    // An interval of 3000 ms gives 500 ms; from 6000 ms on the limit of one second holds.
    return std::min(1000, replyIntervalMs / 6);
}

QString LinkStatusBar::runningText(const QString& name, const DeviceOperation::Progress& progress)
{
    if (progress.phase.isEmpty())
        return QStringLiteral("%1 running").arg(name);
    // The percentage is shown only when there is a total to measure against, and it is capped at
    // 100; otherwise the phase stands alone.
    if (progress.total > 0 && progress.percent >= 0)
        return QStringLiteral("%1: %2, %3 %").arg(name, progress.phase).arg(std::min(progress.percent, 100));
    return QStringLiteral("%1: %2").arg(name, progress.phase);
}

QString LinkStatusBar::waitingText(const QString& name, int secondsLeft)
{
    return QStringLiteral("%1: waiting for an answer from the device (gives up in %2 s)").arg(name).arg(secondsLeft);
}

QString LinkStatusBar::connectedText(const QString& address)
{
    return QStringLiteral("Connected to the device at %1.").arg(address);
}

QString LinkStatusBar::notFoundText(const QString& what, const QString& failure)
{
    return QStringLiteral("Not connected: the %1 found no device at %2. %3").arg(what, failure, RetryHint);
}

QString LinkStatusBar::lostText(const QString& address)
{
    return QStringLiteral("Connection to the device at %1 lost. %2").arg(address, RetryHint);
}

QString LinkStatusBar::synchronizeFailedText(const QString& address, const QString& reason)
{
    const QString why = reason.isEmpty() ? QStringLiteral("no answer") : reason;
    return QStringLiteral("Connected to %1, but Synchronize failed: %2 Retry with Synchronize.").arg(address, why);
}
