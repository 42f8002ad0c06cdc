#include "app/LinkStatusBar.h"

#include "link/DeviceLink.h"

#include <QLabel>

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
    setLine(QStringLiteral("Device address %1.").arg(address()));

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
    if (failure.isEmpty())
        failure = QStringLiteral("%1: no connection").arg(address());
    setLine(notFoundText(what, failure));
}

void LinkStatusBar::synchronizeFinished(const DeviceOperation::Result& result)
{
    if (result.outcome == DeviceOperation::Outcome::Done || !link_.linkIndicator())
        return;
    setLine(synchronizeFailedText(address(), result.text));
}

void LinkStatusBar::showCause(const QString& cause)
{
    // Until the link's state changes or another cause comes.
    showMessage(cause);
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
