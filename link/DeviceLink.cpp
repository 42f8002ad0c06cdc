#include "link/DeviceLink.h"

#include "link/DeviceClient.h"
#include "link/ReThread.h"
#include "link/ReplyWindow.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace {

quint32 wordAt(const quint8* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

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
    TransferState = 5;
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
    TransferState = 5;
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

void DeviceLink::setBranch(Branch branch, BranchHandler handler)
{
    branches_[static_cast<size_t>(branch)] = std::move(handler);
}

QString DeviceLink::identityTextFor(const quint8* reply8)
{
    const quint32 first = wordAt(reply8);
    const quint32 second = wordAt(reply8 + 4);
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
    auto call = [this](Branch branch, const quint8* at, int available) {
        if (const auto& handler = branches_[static_cast<size_t>(branch)])
            handler(at, available);
    };

    // A branch may close the window; the payload then lies in a ring that is gone.
    while (remaining >= 4 && !shuttingDown_.load()) {
        const quint32 w = wordAt(pos);
        if (selectedPage_ == PageRecorder) {
            int size = 4;
            switch (w & 0xFFFF) {
            case 0x0002: call(Branch::Grip, pos, remaining); break;
            case 0x010D: size = 32; call(Branch::ListRow, pos, remaining); break;
            case 0x020D: size = 8; call(Branch::FileHeader, pos, remaining); break;
            case 0x030D: size = 4100; call(Branch::DataBlock, pos, remaining); break;
            default: TransferState = static_cast<qint32>(w); break;
            }
            pos += std::min(size, remaining);
            remaining -= size;
            continue;
        }
        if (ScanActive) {
            call(Branch::Scan, pos, remaining);
            return;
        }
        const quint32 code = w & 0xFF;
        int size = 4;
        switch (code) {
        case 0: TransferState = 0; break;
        case 2: break;
        case 16: call(Branch::SlotReply, pos, remaining); return;
        case 18:
            // An identity reply cut short by the end of the payload is ignored.
            if (remaining < 8)
                return;
            setIdentityText(identityTextFor(pos));
            size = 8;
            break;
        case 85: TransferState = 85; break;
        case 90: TransferState = 90; break;
        case 192: size = 8; break;
        default:
            TransferState = static_cast<qint32>(code);
            AwaitingReply = false;
            return;
        }
        pos += std::min(size, remaining);
        remaining -= size;
    }
}

void DeviceLink::traceBytes(const char* direction, const quint8* bytes, int count) const
{
    if (!trace_)
        return;
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), std::min(count, 16)).toHex(' ');
    std::fprintf(stderr, "%s %d bytes: %s%s\n", direction, count, hex.constData(), count > 16 ? " ..." : "");
}
