#pragma once

#include "link/ConnectionSettings.h"
#include "link/Timing.h"
#include "link/Wire.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

// The device's intervals shortened twenty-fold, so waits end quickly but keep their order.
Timing fastTiming();

// Runs the event loop until cond holds or the deadline passes; returns cond().
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000);

// Runs the event loop for a while (for checks that something does NOT happen).
void pumpFor(int ms);

// A loopback port with nothing listening on it (connects are refused at once).
quint16 closedLoopbackPort();
// Settings for a window or link that must not reach any device.
ConnectionSettings offline();

// Writes content to path; a failure fails the running test. Returns path.
QString writeFile(const QString& path, const QByteArray& content);
// What the file holds, or "(missing)" when it cannot be read.
QByteArray contentOf(const QString& path);
// Everything in a folder, hidden and temporary files included (none of them may be left behind).
QStringList folderEntries(const QString& folder);

// A length-framed payload as the device sends it.
using Wire::frame;
QByteArray le32(quint32 word);
QByteArray words(std::initializer_list<quint32> list);

// A scripted device on 127.0.0.1 for tests where byte timing matters: it sends exactly what the
// test says, when the test says it.
class RawPeer {
public:
    explicit RawPeer(int backlog = 4);
    ~RawPeer();
    quint16 port() const { return port_; }
    bool accept(int timeoutMs = 10000);
    void send(const QByteArray& bytes);
    QByteArray receive(int count, int timeoutMs = 10000);   // reads up to count bytes
    void close();
    void reset();
    void stopListening();

private:
    int listenFd_ = -1;
    int fd_ = -1;
    quint16 port_ = 0;
};
