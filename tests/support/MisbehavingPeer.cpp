/*
 * Plays a device that breaks the protocol: a thread accepts connections one at a time, waits for
 * the program's first bytes and then sends what the chosen behaviour asks for. Waits are cut into
 * short polls so that stop_, set by the destructor, is soon noticed. The accept times are shared
 * with the test under a mutex.
 */
#include "support/MisbehavingPeer.h"
#include "support/HeadlessPeers.h"

#include "link/Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace {

// Reads and drops whatever the program sends; false once it has closed.
bool drain(int fd, int waitMs)
{
    // Silence within waitMs counts as still open and returns true; only a poll that reports
    // something leads to recv, where 0 or an error means the end.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return true;
    char buffer[4096];
    return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0;
}

}  // namespace

MisbehavingPeer::MisbehavingPeer(Behaviour behaviour, quint32 lengthWord)
    : behaviour_(behaviour), lengthWord_(lengthWord)
{
    // Listening starts before the thread, so the port is known and connections can queue as soon
    // as the constructor returns.
    listenFd_ = listenOnLoopback(port_, 8);
    thread_ = std::thread([this] { run(); });
}

MisbehavingPeer::~MisbehavingPeer()
{
    // The order matters: the thread still uses the listening socket until it is joined.
    stop_.store(true);
    thread_.join();
    ::close(listenFd_);
}

std::vector<std::chrono::steady_clock::time_point> MisbehavingPeer::accepts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return accepts_;
}

void MisbehavingPeer::run()
{
    while (!stop_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            accepts_.push_back(std::chrono::steady_clock::now());
        }
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (behaviour_ != Behaviour::AcceptAndClose)
            serve(fd);
        ::close(fd);
    }
}

bool MisbehavingPeer::waitForCommand(int fd)
{
    while (!stop_.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[4096];
        // The content of the command does not matter, only that something arrived; false means
        // that the connection ended.
        return ::recv(fd, buffer, sizeof buffer, 0) > 0;
    }
    return false;
}

bool MisbehavingPeer::sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        if (stop_.load())
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
        // the test program. A send may take only part of the data, so the loop goes on from there.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
        sent_ += n;
    }
    return true;
}

void MisbehavingPeer::serve(int fd)
{
    if (!waitForCommand(fd))
        return;
    // A fixed seed gives each connection the same bytes, so a failure can be repeated.
    std::mt19937 random(20261215);
    auto randomBytes = [&](int count) {
        QByteArray bytes(count, '\0');
        for (char& b : bytes)
            b = char(random() & 0xFF);
        return bytes;
    };
    // The word announces 108 while only 50 bytes follow, so the frame stays incomplete.
    const QByteArray halfFrame = Wire::wordBytes(108) + QByteArray(50, '\x11');

    switch (behaviour_) {
    case Behaviour::RandomBytes: {
        const QByteArray bytes = randomBytes(256 * 1024);
        sendAll(fd, bytes.constData(), size_t(bytes.size()));
        break;
    }
    case Behaviour::LengthWord: {
        const QByteArray bytes = Wire::wordBytes(lengthWord_) + QByteArray(64, '\x33');
        sendAll(fd, bytes.constData(), size_t(bytes.size()));
        break;
    }
    case Behaviour::CloseMidFrame:
        sendAll(fd, halfFrame.constData(), size_t(halfFrame.size()));
        return;
    case Behaviour::ResetMidFrame: {
        sendAll(fd, halfFrame.constData(), size_t(halfFrame.size()));
        // Lingering for zero seconds makes the close in run() send a reset instead of an orderly
        // end.
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return;
    }
    case Behaviour::Trickle:
        while (!stop_.load()) {
            const QByteArray one = randomBytes(1);
            if (!sendAll(fd, one.constData(), 1) || !drain(fd, 3))
                return;
        }
        return;
    case Behaviour::Flood: {
        // Full-size frames of code 2, a reply that changes nothing on the common table.
        QByteArray payload;
        // 8200 / 4 = 2050 words, a payload of 8200 bytes.
        for (int i = 0; i < 8200 / 4; ++i)
            payload += Wire::wordBytes(2);
        const QByteArray one = Wire::frame(payload);
        QByteArray burst;
        for (int i = 0; i < 16; ++i)
            burst += one;
        // Bounded, so that a program that stops reading does not keep the peer busy for ever.
        while (!stop_.load() && sent_.load() < 512LL * 1024 * 1024) {
            // Reading between bursts keeps the program's own commands from piling up unread.
            if (!sendAll(fd, burst.constData(), size_t(burst.size())) || !drain(fd, 0))
                return;
        }
        break;
    }
    case Behaviour::AcceptAndClose:
        return;
    }
    // Behaviours that break out of the switch keep the connection open here until the program
    // closes it or the peer stops.
    while (!stop_.load() && drain(fd, 20)) {
    }
}
