// A full 800 x 480 display copy from the simulated device on loopback, next to the same 800
// request/answer round trips of the same sizes over a plain socket: what the link, the
// dispatcher, the drawing and the acknowledgements add to the network's own cost. A third figure
// passes the same bytes through three bare threads shaped like the program (device, receiver,
// main thread woken through an event counter), so that the cost of that shape itself shows.
#include "bench/BenchSupport.h"
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "display/ScanProtocol.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int Columns = 800;
constexpr int Rows = 480;
constexpr int ColumnFrame = Wire::LengthWordSize + expectedColumnLength(Rows);   // 488 bytes on the wire
constexpr int StatusFrame = Wire::LengthWordSize + Wire::WordSize;
constexpr int Rounds = 9;

double scanSeconds(bool& complete)
{
    DeviceSimulator sim;
    // A screen set from outside stays as it is: the demo screen would draw its next moment on a
    // thread of its own during the scan, which takes one of the processors the three threads of
    // the conversation share and is no part of the program's cost.
    sim.feature<SimDisplay>().setScreen(SimDisplay::defaultScreen());
    sim.start();
    NoPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, Timing(), prompts);
    link.connectAtStart();
    link.replies().setRoutingTable(RoutingTable::Common);
    DisplayCopy copy;
    ColumnScan scan(link, copy);

    QElapsedTimer clock;
    clock.start();
    complete = scan.run().outcome == DeviceOperation::Outcome::Done;
    return double(clock.nsecsElapsed()) / 1e9;
}

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool receiveAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void waitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 5000);
}

// The device's side of the bare runs: the command answered by the status and the first column,
// then every 1-byte request by one column. `polled` waits in poll() first, as the simulator does.
void bareDevice(int peer, bool polled)
{
    const QByteArray next = Wire::frame(QByteArray(expectedColumnLength(Rows), '\x5A'));
    const QByteArray first = Wire::frame(Wire::wordBytes(0)) + next;
    char request[16];
    if (polled)
        waitReadable(peer);
    if (!receiveAll(peer, request, ScanProtocol::ScanCommandLength) || !sendAll(peer, first.constData(), size_t(first.size())))
        return;
    for (int c = 1; c < Columns; ++c) {
        if (polled)
            waitReadable(peer);
        if (!receiveAll(peer, request, 1) || !sendAll(peer, next.constData(), size_t(next.size())))
            return;
    }
}

// The scan's traffic without the program: the 10-byte command answered by the status and the
// first column, then a 1-byte request answered by one column, 799 times.
double rawSeconds()
{
    int client = -1;
    int peer = -1;
    connectedPair(client, peer);
    std::thread device([peer] { bareDevice(peer, false); });

    std::vector<char> answer(StatusFrame + ColumnFrame);
    const QByteArray command = scanCommand(0, 0, Columns, Rows);
    const char ack = 0;
    QElapsedTimer clock;
    clock.start();
    sendAll(client, command.constData(), size_t(command.size()));
    receiveAll(client, answer.data(), answer.size());
    for (int c = 1; c < Columns; ++c) {
        sendAll(client, &ack, 1);
        receiveAll(client, answer.data(), ColumnFrame);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    device.join();
    ::close(peer);
    ::close(client);
    return seconds;
}

// The same traffic through the program's thread layout and nothing else: the device waits in
// poll(), a receiver thread waits in poll(), reads each answer and wakes the main thread through
// an event counter, and the main thread, woken, sends the next request.
double handOverSeconds()
{
    int client = -1;
    int peer = -1;
    connectedPair(client, peer);
    const int wake = ::eventfd(0, 0);
    std::thread device([peer] { bareDevice(peer, true); });
    std::thread receiver([client, wake] {
        std::vector<char> answer(StatusFrame + ColumnFrame);
        const quint64 one = 1;
        for (int c = 0; c < Columns; ++c) {
            waitReadable(client);
            if (!receiveAll(client, answer.data(), size_t(c == 0 ? answer.size() : ColumnFrame)))
                return;
            if (::write(wake, &one, sizeof one) != sizeof one)
                return;
        }
    });

    const QByteArray command = scanCommand(0, 0, Columns, Rows);
    const char ack = 0;
    quint64 count = 0;
    QElapsedTimer clock;
    clock.start();
    sendAll(client, command.constData(), size_t(command.size()));
    for (int c = 0; c < Columns; ++c) {
        waitReadable(wake);
        if (::read(wake, &count, sizeof count) != sizeof count)
            break;
        if (c + 1 < Columns)
            sendAll(client, &ack, 1);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    receiver.join();
    device.join();
    ::close(wake);
    ::close(peer);
    ::close(client);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    rawSeconds();   // warm up
    handOverSeconds();
    double scan = 1e9, raw = 1e9, handOver = 1e9;
    bool allComplete = true;
    for (int round = 0; round < Rounds; ++round) {
        bool complete = false;
        scan = std::min(scan, scanSeconds(complete));
        allComplete = allComplete && complete;
        raw = std::min(raw, rawSeconds());
        handOver = std::min(handOver, handOverSeconds());
    }
    std::printf("full 800 x 480 display copy: %d columns of %d bytes (best of %d)\n", Columns, ColumnFrame,
                Rounds);
    std::printf("  scan through link and dispatcher:  %8.2f ms%s\n", scan * 1e3,
                allComplete ? "" : "  (a scan did not complete!)");
    std::printf("  raw socket round trips:            %8.2f ms\n", raw * 1e3);
    std::printf("  same bytes through three threads:  %8.2f ms\n", handOver * 1e3);
    std::printf("  scan / raw time:                   %8.2f (aim: at most 2.00)\n", scan / raw);
    std::printf("  three threads / raw time:          %8.2f (the thread layout alone)\n", handOver / raw);
    std::printf("  scan / three threads:              %8.2f (what the program's own work adds)\n",
                scan / handOver);
    return allComplete ? 0 : 1;
}
