/*
 * Owns the current client and the receiver thread, and steers that thread through two flags:
 * whether the link is wanted and whether everything is ending. Writes and queries take their own
 * reference to the client under clientMutex_ and then work without that lock. connectOnce makes
 * the first attempt on the calling thread; want leaves connecting to the receiver. After shutdown
 * both the receiver and the client are gone, and the other methods allow for that.
 */
#include "link/DeviceConnection.h"

#include "link/DeviceClient.h"
#include "link/ReceiverThread.h"

DeviceConnection::DeviceConnection(const ConnectionSettings& settings, const Timing& timing, QObject* parent)
    : QObject(parent), settings_(settings), timing_(timing)
{
}

DeviceConnection::~DeviceConnection()
{
    shutdown();
}

std::shared_ptr<DeviceClient> DeviceConnection::makeClient()
{
    auto client = std::make_shared<DeviceClient>(settings_.host, settings_.port, timing_.connectTimeoutMs,
                                                 timing_.readTimeoutMs, /*useNagle=*/false);
    // The client tells from whichever thread connects or disconnects; the link hears it on the
    // main thread.
    client->onConnected = [this] {
        // Queued with this object as context, so Qt drops a call still waiting when the object is
        // destroyed.
        QMetaObject::invokeMethod(this, [this] { emit connectionChanged(true); }, Qt::QueuedConnection);
    };
    client->onDisconnected = [this] {
        QMetaObject::invokeMethod(this, [this] { emit connectionChanged(false); }, Qt::QueuedConnection);
    };
    return client;
}

// The returned copy keeps the client alive for its user even if replaceClient swaps it out
// meanwhile.
std::shared_ptr<DeviceClient> DeviceConnection::client() const
{
    std::lock_guard<std::mutex> lock(clientMutex_);
    return client_;
}

void DeviceConnection::replaceClient()
{
    auto fresh = makeClient();
    // Declared before the lock so that it is destroyed after it: the old client's destructor,
    // which closes its socket, then runs with clientMutex_ already released.
    std::shared_ptr<DeviceClient> old;
    std::lock_guard<std::mutex> lock(clientMutex_);
    old.swap(client_);
    client_ = std::move(fresh);
}

bool DeviceConnection::isConnected() const
{
    const auto c = client();
    return c && c->isConnected();
}

void DeviceConnection::startReceiver()
{
    if (!receiver_)
        receiver_ = std::make_unique<ReceiverThread>(*this);
}

bool DeviceConnection::connectOnce()
{
    auto fresh = makeClient();
    {
        std::lock_guard<std::mutex> lock(clientMutex_);
        // Stored before the attempt, so after a failure connectFailure can still ask this client
        // for the reason.
        client_ = fresh;
    }
    if (!fresh->open(&shuttingDown_))
        return false;
    // The link is wanted before the receiver exists: a receiver that saw it unwanted would
    // close the connection just made.
    linkActive_.store(true);
    startReceiver();
    return isConnected();
}

void DeviceConnection::want()
{
    // The receiver takes its client from here, so one must exist before the thread starts.
    if (!client())
        replaceClient();
    linkActive_.store(true);
    startReceiver();
}

bool DeviceConnection::write(const QByteArray& bytes)
{
    const auto c = client();
    return c && c->write(bytes);
}

void DeviceConnection::close()
{
    // Nothing sets this back to false; it also serves as the abort flag of connectOnce, ending a
    // pending attempt.
    shuttingDown_.store(true);
    linkActive_.store(false);
    // The receiver owns the input buffer; closing the socket is enough to end its reads.
    if (const auto c = client(); c && c->isConnected()) {
        // The order matters: disconnect clears the connected flag, after which closeGracefully
        // would do nothing.
        c->closeGracefully();
        c->disconnect();
        if (receiver_)
            receiver_->terminate();
    }
}

void DeviceConnection::shutdown()
{
    shuttingDown_.store(true);
    linkActive_.store(false);
    if (receiver_) {
        receiver_->terminate();
        // The thread must have ended before its object and the client are released. A second call,
        // as from the destructor, finds no receiver and an empty client pointer and changes
        // nothing.
        receiver_->waitForEnd();
        receiver_.reset();
    }
    std::lock_guard<std::mutex> lock(clientMutex_);
    client_.reset();
}

QString DeviceConnection::connectFailure() const
{
    const auto c = client();
    const QString reason = c ? c->connectError() : QString();
    if (reason.isEmpty())
        return {};
    return QStringLiteral("%1: %2").arg(address(), reason);
}

QString DeviceConnection::address() const
{
    return QStringLiteral("%1:%2").arg(settings_.host).arg(settings_.port);
}

void DeviceConnection::framesArrived()
{
    // The ring belongs to the receiver, so a notice that arrives after shutdown has nothing to
    // update.
    if (receiver_)
        receiver_->ring().observed();
}

void DeviceConnection::frameHandled(int slot)
{
    if (receiver_)
        receiver_->ring().release(slot);
}
