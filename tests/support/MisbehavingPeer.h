#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A device on 127.0.0.1 that misbehaves the way a broken device or a dropping WLAN does. It
// accepts connections on its own thread; on each it waits for the first command byte and then
// does what it was built for, until it is destroyed.
class MisbehavingPeer {
public:
    enum class Behaviour {
        RandomBytes,     // a burst of random bytes, then silence
        LengthWord,      // one length word (the given value) and some bytes, then silence
        CloseMidFrame,   // half a frame, then an orderly close
        ResetMidFrame,   // half a frame, then a reset (RST)
        Trickle,         // random bytes, one every few milliseconds
        Flood,           // unsolicited full-size frames as fast as they are taken
        AcceptAndClose,  // every connection is closed the moment it is accepted
    };

    explicit MisbehavingPeer(Behaviour behaviour, quint32 lengthWord = 0);
    ~MisbehavingPeer();
    MisbehavingPeer(const MisbehavingPeer&) = delete;
    MisbehavingPeer& operator=(const MisbehavingPeer&) = delete;

    quint16 port() const { return port_; }
    // When each connection was accepted.
    std::vector<std::chrono::steady_clock::time_point> accepts() const;
    qint64 bytesSent() const { return sent_.load(); }

private:
    void run();
    void serve(int fd);
    bool sendAll(int fd, const char* data, size_t size);
    bool waitForCommand(int fd);

    Behaviour behaviour_;
    quint32 lengthWord_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> sent_{0};
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> accepts_;
    std::thread thread_;
};
