#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The TCP client that carries all traffic to the device. One thread writes while another reads;
// the object itself is replaced, never reconnected, after a failure.
class DeviceClient {
public:
    // Unread bytes that make no frame are discarded once this many are waiting: a few of the
    // largest frames (8204 bytes with their length word). Everything a frame needs fits below it.
    static constexpr int MaxUnread = 4 * 8204;
    // The most bytes the input buffer ever holds: what is left unread plus one read.
    static constexpr int Capacity = 256 * 1024;

    DeviceClient(const QString& host, quint16 port, int connectTimeoutMs, int readTimeoutMs,
                 bool useNagle);
    ~DeviceClient();
    DeviceClient(const DeviceClient&) = delete;
    DeviceClient& operator=(const DeviceClient&) = delete;

    // Opens the connection, giving up after the connect timeout. `abort` ends the attempt early.
    bool open(const std::atomic<bool>* abort = nullptr);
    bool isConnected() const { return connected_.load(); }
    // Why the last Connect failed, in the system's words; empty after a successful one.
    QString connectError() const;

    // Writes all bytes in one write. False when the connection is down or the write failed.
    bool write(const QByteArray& bytes);

    // Waits up to ms for new bytes and appends them to the input buffer. False when the peer has
    // closed the connection or the read failed.
    bool waitForData(int ms);
    int bufferedBytes() const { return static_cast<int>(end_ - readPos_); }
    // Consumes 4 buffered bytes as a little-endian unsigned 32-bit value.
    quint32 takeWord();
    // The next word without taking it; 0 while fewer than four bytes are buffered.
    quint32 peekWord() const;
    // Moves exactly n buffered bytes into dest, replacing its contents.
    void takeBytes(QByteArray& dest, int n);
    void clearInput();

    void closeGracefully();
    void disconnect();

    // Connection events; they fire on the thread that connects or disconnects.
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;

private:
    QString host_;
    quint16 port_;
    int connectTimeoutMs_;
    int readTimeoutMs_;
    bool useNagle_;

    // The descriptor stays open until destruction or the next Connect, so that a write racing a
    // disconnect fails cleanly instead of hitting a reused descriptor. It is assigned, closed,
    // written to and shut down only under fdMutex_; the reading thread, the one that connects,
    // also reads from it without the lock.
    int fd_ = -1;
    int receiveTimeoutMs_ = -1;   // set on the socket; only the reading thread touches it
    std::atomic<bool> connected_{false};
    mutable std::mutex fdMutex_;
    QString connectError_;   // under fdMutex_: another thread asks once Connect has returned
    // Received bytes live in [readPos_, end_) of a fixed block that is never zero-filled; unread
    // bytes move to the front only when the free tail gets short.
    std::unique_ptr<quint8[]> buffer_;
    size_t capacity_ = 0;
    size_t readPos_ = 0;
    size_t end_ = 0;
};
