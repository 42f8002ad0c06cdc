/*
 * Helpers that let a test wait on the Qt event loop, handle files and play the device over a bare
 * loopback socket. The waits keep handling events in the calling thread, so a link living there
 * makes progress meanwhile. RawPeer listens from construction on; a test accepts a connection
 * first and then sends, receives, closes or resets it.
 */
#include "support/TestSupport.h"

#include "link/Wire.h"
#include "support/HeadlessPeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Timing fastTiming()
{
    return Timing().scaled(0.05);
}

bool waitFor(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        // The condition gets one last look after the deadline, since it may have come true during
        // the final pass.
        if (clock.elapsed() > timeoutMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        // With no events pending processEvents returns at once; the short sleep keeps the loop
        // from spinning.
        usleep(500);
    }
    return true;
}

void pumpFor(int ms)
{
    // The condition never holds, so the whole time passes and the false result means nothing here.
    waitFor([] { return false; }, ms);
}

quint16 closedLoopbackPort()
{
    // The peer is given a port by listening on it; its destructor closes that socket once the
    // number has been read.
    RawPeer probe;
    return probe.port();
}

ConnectionSettings offline()
{
    return ConnectionSettings{QStringLiteral("127.0.0.1"), closedLoopbackPort()};
}

QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as a failure too. The failure is not fatal, so the caller still gets
    // the path and runs on.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray le32(quint32 word)
{
    return Wire::wordBytes(word);
}

QByteArray words(std::initializer_list<quint32> list)
{
    QByteArray b;
    for (quint32 w : list)
        b += le32(w);
    return b;
}

RawPeer::RawPeer(int backlog)
{
    listenFd_ = listenOnLoopback(port_, backlog);
}

RawPeer::~RawPeer()
{
    close();
    stopListening();
}

bool RawPeer::accept(int timeoutMs)
{
    // Polling first bounds the wait: without a client the call returns false instead of blocking
    // in accept.
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    fd_ = ::accept(listenFd_, nullptr, nullptr);
    const int yes = 1;
    // Small writes leave at once rather than being gathered, which tests of byte timing depend on.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd_ >= 0;
}

void RawPeer::send(const QByteArray& bytes)
{
    if (fd_ >= 0)
        ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

QByteArray RawPeer::receive(int count, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < count && clock.elapsed() < timeoutMs && fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        // Waiting in 20 ms slices brings the loop back to its deadline check.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buf[4096];
        // Never asks for more than is still missing, so bytes beyond count stay in the socket for
        // the next call.
        const ssize_t n = ::recv(fd_, buf, std::min<size_t>(sizeof buf, size_t(count - out.size())), 0);
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

void RawPeer::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void RawPeer::reset()
{
    if (fd_ >= 0) {
        // Lingering for zero seconds makes the close that follows send a reset instead of an
        // orderly end.
        linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close();
    }
}

void RawPeer::stopListening()
{
    // An accepted connection has its own descriptor and stays open.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}
