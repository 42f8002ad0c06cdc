#include "link/DeviceLink.h"

#include "link/DeviceConnection.h"
#include "link/ReplyDispatcher.h"
#include "link/ReplyWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

DeviceLink::DeviceLink(const ConnectionSettings& settings, const Timing& timing, Prompts& prompts, QObject* parent)
    : QObject(parent), timing_(timing), prompts_(prompts),
      connection_(std::make_unique<DeviceConnection>(settings, timing)),
      dispatcher_(std::make_unique<ReplyDispatcher>())
{
    replyWindow_ = std::make_unique<ReplyWindow>(*connection_, *dispatcher_, [this] { return waitSatisfied(); });
    connection_->setFrameReceiver(replyWindow_.get());
    connect(connection_.get(), &DeviceConnection::connectionChanged, this, [this](bool up) {
        // A connection that was up and is gone answers nothing more, not even once the receiver
        // has reconnected: the wait for it ends (after any reply that came before the loss has
        // been seen). The next request starts afresh.
        if (indicator_ && !up)
            linkLost_ = true;
        setLinkIndicator(up);
    });
    connect(dispatcher_.get(), &ReplyDispatcher::identityChanged, this, &DeviceLink::identityChanged);
}

DeviceLink::~DeviceLink()
{
    shutdown();
}

bool DeviceLink::connectAtStart()
{
    if (!connection_->connectOnce())
        return false;
    setLinkIndicator(true);
    emit connected();
    return true;
}

bool DeviceLink::findConnection(int limitMs)
{
    linkLost_ = false;
    setLinkIndicator(false);
    dispatcher_->setIdentityText(QString());
    connection_->want();
    bool expired = false;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [&expired] { expired = true; });
    limit.start(limitMs >= 0 ? limitMs : timing_.findConnectionMs);
    wait([&] { return expired || connection_->isConnected(); }, false);
    limit.stop();
    if (!connection_->isConnected())
        return false;
    setLinkIndicator(true);
    emit connected();
    return true;
}

void DeviceLink::close()
{
    connection_->close();
}

void DeviceLink::shutdown()
{
    dispatcher_->stopWalking();
    connection_->shutdown();
    // Frames still queued, and drains still posted, pointed into the ring that went with the
    // receiver; shut-down may have started in a frame's handler with more frames behind it.
    replyWindow_->dropQueued();
}

bool DeviceLink::closing() const
{
    return connection_->shuttingDown();
}

DeviceLink::Sent DeviceLink::send(const QByteArray& bytes)
{
    if (!indicator_)
        return Sent::LinkDown;
    dispatcher_->traceBytes("->", reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    if (connection_->write(bytes)) {
        linkLost_ = false;
        return Sent::Written;
    }
    // Given up before anybody is told: whatever runs meanwhile must not find the indicator still
    // on and try (and report) again.
    connection_->giveUp();
    setLinkIndicator(false);
    return Sent::Failed;
}

void DeviceLink::setLinkIndicator(bool on)
{
    if (indicator_ == on)
        return;
    indicator_ = on;
    emit linkIndicatorChanged(on);
}

QString DeviceLink::connectFailure() const
{
    return connection_->connectFailure();
}

QString DeviceLink::address() const
{
    return connection_->address();
}

QString DeviceLink::identityText() const
{
    return dispatcher_->identityText();
}

DeviceLink::WaitEnd DeviceLink::wait(const std::function<bool()>& done, bool endOnLoss)
{
    waits_.push_back(&done);
    WaitEnd end = WaitEnd::Met;
    // Frames an earlier wait held back come first, straight from the queue: a download's wait per
    // block then costs no event (the drain posted for them stays posted and finds nothing left).
    if (!closing())
        replyWindow_->handleQueued();
    while (!done()) {
        if (closing()) {
            end = WaitEnd::Closing;
            break;
        }
        // Some event dispatchers deliver what was posted only at the start of their next pass and
        // would then sleep with the condition already met: deliver first, then look, then sleep.
        QCoreApplication::sendPostedEvents();
        if (done())
            break;
        // The link went down with the wait still open: it ends now rather than after the whole
        // reply interval.
        if (endOnLoss && linkLost_) {
            end = WaitEnd::LinkLost;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    waits_.pop_back();
    replyWindow_->resume();
    return end;
}

void DeviceLink::handleArrivedFrames()
{
    QCoreApplication::sendPostedEvents(replyWindow_.get(), 0);
}

bool DeviceLink::waitSatisfied() const
{
    return !waits_.empty() && (*waits_.back())();
}
