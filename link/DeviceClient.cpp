/*
 * Runs one IPv4 TCP stream with a timed connect, locked writes and a buffered read side. open
 * installs the descriptor and resets the input state; waitForData then appends received bytes,
 * which takeWord, peekWord and takeBytes draw from the front. The buffer positions have no lock,
 * so they belong to the reading thread alone. disconnect only shuts the socket down; closing the
 * descriptor is left to the next open or the destructor.
 */
#include "link/DeviceClient.h"

#include "link/Wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#define QVN_CLOSE closesocket
#define QVN_POLL WSAPoll
static const int QvnSendFlags = 0;
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#define QVN_CLOSE ::close
#define QVN_POLL ::poll
// Without this flag, sending to a peer that has gone would raise SIGPIPE, which ends the process
// by default; with it, send returns an error.
static const int QvnSendFlags = MSG_NOSIGNAL;
#endif

namespace {

#ifdef _WIN32
struct WinsockInit {
    WinsockInit() { WSADATA data; WSAStartup(MAKEWORD(2, 2), &data); }
    ~WinsockInit() { WSACleanup(); }
};
// The static local starts Winsock once, on the first client, and pairs it with the cleanup at
// process exit.
void ensureWinsock() { static WinsockInit init; }
bool setBlocking(int fd, bool blocking)
{
    u_long mode = blocking ? 0 : 1;
    return ioctlsocket(fd, FIONBIO, &mode) == 0;
}
#else
void ensureWinsock() {}
bool setBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    // Only the non-blocking bit changes; the descriptor's other status flags are kept.
    return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}
#endif

// A dotted address is converted directly and needs no lookup. Otherwise the first lookup result is
// used; the AF_INET hint is what makes the cast to sockaddr_in valid.
bool resolveIPv4(const QString& host, quint16 port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    const QByteArray name = host.toLatin1();
    if (inet_pton(AF_INET, name.constData(), &out.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &result) != 0 || !result)
        return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

}  // namespace

DeviceClient::DeviceClient(const QString& host, quint16 port, int connectTimeoutMs,
                           int readTimeoutMs, bool useNagle)
    : host_(host), port_(port), connectTimeoutMs_(connectTimeoutMs), readTimeoutMs_(readTimeoutMs),
      useNagle_(useNagle)
{
    ensureWinsock();
}

DeviceClient::~DeviceClient()
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (fd_ >= 0)
        QVN_CLOSE(fd_);
}

QString DeviceClient::connectError() const
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    return connectError_;
}

// Returns true at once, without firing onConnected, when already connected. The new socket stays
// in a local variable until it is connected, so a failed attempt closes it here and leaves fd_ at
// -1.
bool DeviceClient::open(const std::atomic<bool>* abort)
{
    if (connected_.load())
        return true;
    const auto fail = [this](const QString& reason) {
        std::lock_guard<std::mutex> lock(fdMutex_);
        connectError_ = reason;
        return false;
    };
    const auto systemReason = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    sockaddr_in address;
    if (!resolveIPv4(host_, port_, address))
        return fail(QStringLiteral("the name cannot be resolved"));
    {
        // A write or close on the main thread may still hold the old descriptor.
        std::lock_guard<std::mutex> lock(fdMutex_);
        if (fd_ >= 0) {
            QVN_CLOSE(fd_);
            fd_ = -1;
        }
    }
    const int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    if (fd < 0)
        return fail(systemReason(errno));
    // A blocking connect would wait for as long as the system likes; non-blocking, it returns at
    // once and the loop below applies the timeout.
    setBlocking(fd, false);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    bool ok = rc == 0;
    // Saved at once, because later calls may overwrite errno.
    const int connectErrno = errno;
    QString reason = ok ? QString() : systemReason(connectErrno);
    if (!ok && (connectErrno == EINPROGRESS || connectErrno == EWOULDBLOCK)) {
        // This reason stands if the deadline passes; the other ways out of the loop replace it or
        // succeed.
        reason = QStringLiteral("no answer within %1 ms").arg(connectTimeoutMs_);
        // Wait in short slices so that a shut-down does not sit out the whole connect timeout.
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
        while (!ok) {
            if (abort && abort->load()) {
                reason = QStringLiteral("given up");
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{fd, POLLOUT, 0};
            // With 120 ms left the waits are at most 50, 50 and 20 ms, so an abort is noticed
            // within about 50 ms.
            const int n = QVN_POLL(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
            if (n < 0 && errno != EINTR) {
                reason = systemReason(errno);
                break;
            }
            if (n > 0) {
                // A socket also becomes ready when its connect has failed, so SO_ERROR decides: 0
                // means connected, anything else is the reason.
                int error = 0;
                socklen_t len = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
                ok = error == 0;
                if (!ok)
                    reason = systemReason(error);
                break;
            }
        }
    }
    if (!ok) {
        QVN_CLOSE(fd);
        return fail(reason);
    }
    setBlocking(fd, true);
    const int noDelay = useNagle_ ? 0 : 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
#ifndef _WIN32
    // Limits how long a blocked send can hold fdMutex_, using the read timeout. The value is split
    // into seconds and microseconds: 2500 ms gives 2 and 500000.
    timeval timeout{readTimeoutMs_ / 1000, (readTimeoutMs_ % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
#endif
    {
        std::lock_guard<std::mutex> lock(fdMutex_);
        fd_ = fd;
        connectError_.clear();
    }
    // The new socket has no receive timeout yet; -1 differs from any real wait, so the next
    // waitForData sets it. Bytes left from the previous connection are dropped with the positions.
    receiveTimeoutMs_ = -1;
    readPos_ = end_ = 0;
    // Set only after the descriptor is in place, since other threads take this flag as leave to
    // use it.
    connected_.store(true);
    if (onConnected)
        onConnected();
    return true;
}

// send may accept only part of the bytes, so the loop goes on with the rest. The lock is held
// throughout, which keeps two messages from mixing in the stream. A false result can come after
// some bytes have already gone out.
bool DeviceClient::write(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (!connected_.load() || fd_ < 0)
        return false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto n = ::send(fd_, data, static_cast<size_t>(left), QvnSendFlags);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

bool DeviceClient::waitForData(int ms)
{
    // Only this thread assigns the descriptor (Connect), so it reads it without the lock, which a
    // long write may hold.
    const int fd = fd_;
    if (!connected_.load() || fd < 0)
        return false;
    // The wait is the socket's receive timeout: one call waits and reads.
    if (ms != receiveTimeoutMs_) {
#ifdef _WIN32
        const DWORD timeout = DWORD(ms);
#else
        const timeval timeout{ms / 1000, (ms % 1000) * 1000};
#endif
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        receiveTimeoutMs_ = ms;
    }
    constexpr size_t Chunk = 64 * 1024;
    static_assert(MaxUnread + Chunk <= size_t(Capacity), "a read must always find room");
    if (!buffer_) {
        capacity_ = Capacity;
        buffer_.reset(new quint8[capacity_]);
    }
    // The reader takes every complete frame before it reads again (past this many bytes also off
    // a word boundary), so this many bytes left over can only be bytes that never form a frame.
    // They go as for a length word out of range; the buffer never grows.
    if (end_ - readPos_ >= size_t(MaxUnread))
        readPos_ = end_;
    if (readPos_ == end_) {
        readPos_ = end_ = 0;
    } else if (capacity_ - end_ < Chunk) {
        // Reached when end_ is past 196608, which leaves less than one 65536-byte chunk. At most
        // 32815 bytes are unread at this point, so moving them to the front frees at least 229329.
        // The two ranges may overlap, hence memmove.
        const size_t unread = end_ - readPos_;
        std::memmove(buffer_.get(), buffer_.get() + readPos_, unread);
        readPos_ = 0;
        end_ = unread;
    }
    const auto got = ::recv(fd, reinterpret_cast<char*>(buffer_.get() + end_), capacity_ - end_, 0);
    // A result of 0 is the peer's close and ends the connection. An interrupted or timed-out read
    // returns true with nothing added, so callers must look at bufferedBytes rather than take true
    // as new data.
    if (got <= 0)
        return got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    end_ += static_cast<size_t>(got);
    return true;
}

// With fewer than four bytes buffered it returns 0 and consumes nothing. A real word can be 0 too,
// so check bufferedBytes first.
quint32 DeviceClient::takeWord()
{
    if (bufferedBytes() < Wire::WordSize)
        return 0;
    const quint8* p = buffer_.get() + readPos_;
    readPos_ += Wire::WordSize;
    return Wire::wordAt(p);
}

quint32 DeviceClient::peekWord() const
{
    if (bufferedBytes() < Wire::WordSize)
        return 0;
    return Wire::wordAt(buffer_.get() + readPos_);
}

void DeviceClient::takeBytes(QByteArray& dest, int n)
{
    // A request for more than is buffered is cut to what is there, so dest can end up shorter than
    // asked.
    n = std::min(n, bufferedBytes());
    dest.resize(n);
    std::memcpy(dest.data(), buffer_.get() + readPos_, static_cast<size_t>(n));
    readPos_ += static_cast<size_t>(n);
}

void DeviceClient::clearInput()
{
    readPos_ = end_ = 0;
}

// Ends only the sending direction: the peer sees the end of the stream, while its own bytes can
// still be read. Taking the lock lets a write in progress finish first.
void DeviceClient::closeGracefully()
{
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (fd_ >= 0 && connected_.load())
        ::shutdown(fd_, 1 /* no further sends */);
}

void DeviceClient::disconnect()
{
    // The exchange lets just one of several callers see true, so onDisconnected fires once per
    // connection. It is called after the lock is released, so the handler may use this client
    // again.
    const bool was = connected_.exchange(false);
    {
        std::lock_guard<std::mutex> lock(fdMutex_);
        // Shutting down both directions also wakes a reader blocked in recv, which holds no lock.
        if (fd_ >= 0)
            ::shutdown(fd_, 2 /* both directions */);
    }
    if (was && onDisconnected)
        onDisconnected();
}
