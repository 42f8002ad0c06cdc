#include "link/DeviceLink.h"

#include "link/DeviceClient.h"
#include "link/ReThread.h"
#include "link/ReplyWindow.h"
#include "link/Wire.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace {

QString hexPadded(quint32 value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

const QString TimeoutText = QStringLiteral("Timeout: Device doesn't respond!");
const QString NotFoundText = QStringLiteral("Access Point QVN3x not found!");

}  // namespace

DeviceLink::DeviceLink(const ConnectionSettings& settings, const Timing& timing, Prompts& prompts,
                       QObject* parent)
    : QObject(parent), settings_(settings), timing_(timing), prompts_(prompts)
{
    replyWindow_ = new ReplyWindow(*this);
    replyWindow_->setParent(this);

    Timer.setInterval(timing_.replyDesignMs);
    Timer2.setInterval(timing_.oneShotMs);
    Timer3.setInterval(timing_.oneShotMs);
    Timer3.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, &DeviceLink::TimerTimer);
    connect(&Timer3, &QTimer::timeout, this, &DeviceLink::Timer3Timer);
}

DeviceLink::~DeviceLink()
{
    Shutdown();
}

std::shared_ptr<DeviceClient> DeviceLink::CreateDeviceClient()
{
    auto client = std::make_shared<DeviceClient>(settings_.host, settings_.port,
                                                 timing_.connectTimeoutMs, timing_.readTimeoutMs,
                                                 /*useNagle=*/false);
    client->OnConnected = [this] { notifyConnected(true); };
    client->OnDisconnected = [this] { notifyConnected(false); };
    return client;
}

std::shared_ptr<DeviceClient> DeviceLink::client() const
{
    std::lock_guard<std::mutex> lock(clientMutex_);
    return client_;
}

void DeviceLink::replaceClient()
{
    auto fresh = CreateDeviceClient();
    std::shared_ptr<DeviceClient> old;
    std::lock_guard<std::mutex> lock(clientMutex_);
    old.swap(client_);
    client_ = std::move(fresh);
}

bool DeviceLink::clientConnected() const
{
    const auto c = client();
    return c && c->Connected();
}

void DeviceLink::notifyConnected(bool connected)
{
    QMetaObject::invokeMethod(this, [this, connected] {
        // A connection that was up and is gone answers nothing more, not even once the receiver
        // has reconnected: the wait for it ends (in waitUntil, after any reply that came before
        // the loss has been seen). The next request starts afresh.
        if (indicator_ && !connected)
            linkLost_ = true;
        setLinkIndicator(connected);
    }, Qt::QueuedConnection);
}

void DeviceLink::setLinkIndicator(bool on)
{
    if (indicator_ == on)
        return;
    indicator_ = on;
    emit linkIndicatorChanged(on);
}

void DeviceLink::setIdentityText(const QString& text)
{
    if (identity_ == text)
        return;
    identity_ = text;
    emit identityChanged(text);
}

void DeviceLink::startReceiver()
{
    if (!receiver_)
        receiver_ = std::make_unique<TReThread>(*this);
}

void DeviceLink::framesArrived()
{
    if (receiver_)
        receiver_->ring().observed();
}

void DeviceLink::frameHandled(int slot)
{
    if (receiver_)
        receiver_->ring().release(slot);
}

// ---------------------------------------------------------------------------------------------
// Life of the link

void DeviceLink::StartupConnect()
{
    auto fresh = CreateDeviceClient();
    {
        std::lock_guard<std::mutex> lock(clientMutex_);
        client_ = fresh;
    }
    if (!fresh->Connect(&shuttingDown_))
        return;
    // The link is wanted before the receiver exists: a receiver that saw it unwanted would
    // close the connection just made.
    linkActive_.store(true);
    startReceiver();
    if (clientConnected()) {
        setLinkIndicator(true);
        Timer3.start();
    }
}

QString DeviceLink::connectFailure() const
{
    const auto c = client();
    const QString reason = c ? c->connectError() : QString();
    if (reason.isEmpty())
        return {};
    return QStringLiteral("%1: %2").arg(address(), reason);
}

QString DeviceLink::address() const
{
    return QStringLiteral("%1:%2").arg(settings_.host).arg(settings_.port);
}

void DeviceLink::FindConnection()
{
    linkLost_ = false;
    setLinkIndicator(false);
    setIdentityText(QString());
    if (!client())
        replaceClient();
    linkActive_.store(true);
    startReceiver();
    AwaitingReply = true;
    restartReplyTimer(timing_.findConnectionMs);
    waitUntil([this] { return !AwaitingReply || clientConnected(); });
    Timer.stop();
    AwaitingReply = false;
    if (clientConnected()) {
        setLinkIndicator(true);
        Timer3.start();
    }
}

void DeviceLink::CloseQuery()
{
    shuttingDown_.store(true);
    linkActive_.store(false);
    // The receiver owns the input buffer; closing the socket is enough to end its reads.
    if (const auto c = client(); c && c->Connected()) {
        c->CloseGracefully();
        c->Disconnect();
        if (receiver_)
            receiver_->Terminate();
    }
}

void DeviceLink::Shutdown()
{
    shuttingDown_.store(true);
    linkActive_.store(false);
    Timer.stop();
    Timer2.stop();
    Timer3.stop();
    if (receiver_) {
        receiver_->Terminate();
        receiver_->WaitFor();
        // Frames still queued, and drains still posted, point into the ring that goes away with
        // the thread; shut-down may have started in a frame's handler with more frames behind it.
        replyWindow_->dropQueued();
        receiver_.reset();
    }
    std::lock_guard<std::mutex> lock(clientMutex_);
    client_.reset();
}

// ---------------------------------------------------------------------------------------------
// Send path and reply timer

int DeviceLink::SendToDevice(const quint8* bytes, int count)
{
    return SendToDevice(QByteArray(reinterpret_cast<const char*>(bytes), count));
}

int DeviceLink::SendToDevice(const QByteArray& bytes)
{
    if (!indicator_)
        return 0;
    traceBytes("->", reinterpret_cast<const quint8*>(bytes.constData()), int(bytes.size()));
    const auto c = client();
    if (c && c->Write(bytes)) {
        linkLost_ = false;
        restartReplyTimer(timing_.replyMs);
        return 0;
    }
    // Give the link up before the box: the box runs the event loop, and nothing that runs
    // meanwhile may find the indicator still on and try (and report) again.
    linkActive_.store(false);
    AwaitingReply = false;
    TransferState = Wire::Reply::NoReply;
    setLinkIndicator(false);
    Timer3.stop();
    prompts_.inform(NotFoundText);
    return 1;
}

void DeviceLink::restartReplyTimer(int ms)
{
    Timer.stop();
    Timer.setInterval(ms);
    Timer.start();
}

void DeviceLink::TimerTimer()
{
    ResultText = TimeoutText;
    Timer.stop();
    AwaitingReply = false;
    TransferState = Wire::Reply::NoReply;
    Timer2.stop();
}

void DeviceLink::Timer3Timer()
{
    Timer3.stop();
    pumpOnce();
    if (indicator_)
        emit synchronizeRequested();
}

void DeviceLink::waitUntil(const std::function<bool()>& done)
{
    waits_.push_back(&done);
    while (!done() && !shuttingDown_.load()) {
        // Some event dispatchers deliver what was posted only at the start of their next pass and
        // would then sleep with the condition already met: deliver first, then look, then sleep.
        QCoreApplication::sendPostedEvents();
        if (done())
            break;
        // The link went down with the wait still open: it ends as the reply timer would end
        // it, at once rather than after the whole interval.
        if (linkLost_ && AwaitingReply) {
            TimerTimer();
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    waits_.pop_back();
    replyWindow_->resume();
}

bool DeviceLink::waitSatisfied() const
{
    return !waits_.empty() && (*waits_.back())();
}

void DeviceLink::pumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---------------------------------------------------------------------------------------------
// Routing

ReplyRoutes::Registration DeviceLink::registerReply(RoutingTable table, quint32 code, int size,
                                                   ReplyHandler handler)
{
    return routes_.add(table, code, size, std::move(handler));
}

ReplyRoutes::Claim DeviceLink::claimFrames(ReplyHandler handler)
{
    ScanActive = true;
    return routes_.claim(std::move(handler), [this] { ScanActive = false; });
}

QString DeviceLink::identityTextFor(const quint8* reply8)
{
    const quint32 first = Wire::wordAt(reply8);
    const quint32 second = Wire::wordAt(reply8 + Wire::WordSize);
    const auto software = static_cast<qint16>(second >> 16);
    return QStringLiteral("LAN V") + hexPadded((first >> 8) & 0xFF, 2) + QStringLiteral("; QVN")
           + hexPadded(second & 0xFFFF, 4) + QStringLiteral(" V")
           + hexPadded(static_cast<quint32>(static_cast<qint32>(software)), 3);
}

void DeviceLink::HandleDeviceFrame(const quint8* payload, int length)
{
    traceBytes("<-", payload, length);
    const quint8* pos = payload;
    int remaining = length;

    // A handler may close the window; the payload then lies in a ring that is gone.
    while (remaining >= Wire::WordSize && !shuttingDown_.load()) {
        const quint32 w = Wire::wordAt(pos);
        if (routingTable_ == RoutingTable::Recorder) {
            int size = Wire::WordSize;
            if (const ReplyRoutes::Route* route = routes_.find(RoutingTable::Recorder, w & 0xFFFF)) {
                size = route->size;
                // A copy: the handler may change the routes while it runs.
                const ReplyHandler handler = route->handler;
                handler(pos, remaining);
                if (size == ReplyRoutes::RestOfFrame)
                    return;
            } else {
                TransferState = static_cast<qint32>(w);
            }
            pos += std::min(size, remaining);
            remaining -= size;
            continue;
        }
        if (ScanActive) {
            if (const ReplyHandler* claim = routes_.claimHandler()) {
                const ReplyHandler handler = *claim;
                handler(pos, remaining);
            }
            return;
        }
        const int size = commonReply(pos, remaining);
        if (size == 0)
            return;
        pos += std::min(size, remaining);
        remaining -= size;
    }
}

int DeviceLink::commonReply(const quint8* pos, int remaining)
{
    const qint32 code = static_cast<qint32>(Wire::wordAt(pos) & 0xFF);
    if (const ReplyRoutes::Route* route = routes_.find(RoutingTable::Common, quint32(code))) {
        const int size = route->size;
        const ReplyHandler handler = route->handler;
        handler(pos, remaining);
        return size == ReplyRoutes::RestOfFrame ? 0 : size;
    }
    switch (code) {
    case Wire::Reply::Acknowledge:
    case Wire::Reply::DeviceSoftware:
    case Wire::Reply::FactoryImage:
        TransferState = code;
        return Wire::WordSize;
    case Wire::Reply::NoEffect:
        return Wire::WordSize;
    case Wire::Reply::Identity:
        // An identity reply cut short by the end of the payload is ignored.
        if (remaining < Wire::Reply::IdentitySize)
            return 0;
        setIdentityText(identityTextFor(pos));
        return Wire::Reply::IdentitySize;
    case Wire::Reply::Skipped:
        return Wire::Reply::SkippedSize;
    default:
        TransferState = code;
        AwaitingReply = false;
        return 0;
    }
}

void DeviceLink::traceBytes(const char* direction, const quint8* bytes, int count) const
{
    if (!trace_)
        return;
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), std::min(count, 16)).toHex(' ');
    std::fprintf(stderr, "%s %d bytes: %s%s\n", direction, count, hex.constData(), count > 16 ? " ..." : "");
}
