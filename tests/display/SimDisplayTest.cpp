#include "display/ScanProtocol.h"
#include "sim/DemoScreen.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

namespace {

// The program's side as plain bytes on a loopback socket.
class Wire {
public:
    explicit Wire(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Wire() { ::close(fd_); }
    bool connected() const { return connected_; }

    void send(const QByteArray& bytes) { ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

    // Exactly count bytes, or what came before the deadline.
    QByteArray receive(int count, int timeoutMs = 10000)
    {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (out.size() < count && clock.elapsed() < timeoutMs) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, std::min<size_t>(sizeof buffer, size_t(count - out.size())), 0);
            if (n <= 0)
                break;
            out.append(buffer, int(n));
        }
        return out;
    }

    // Whether anything arrives within ms (for checks that the device keeps still).
    bool quietFor(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

QByteArray columnFrame(const SimDisplay& display, int x, int y, int k, int h)
{
    const int length = expectedColumnLength(h);
    QByteArray payload(length, '\0');
    payload[0] = char(k);
    for (int r = 0; r < h; ++r)
        payload[2 + r] = char(display.pixel(x + k, y + r));
    return frame(payload);
}

TEST(SimDisplay, SetScreenCutsOrFillsToTheScreen)
{
    DeviceSimulator sim;
    SimDisplay& display = sim.feature<SimDisplay>();
    EXPECT_EQ(display.screen(), SimDisplay::defaultScreen());
    QByteArray other(800 * 480, '\x1C');
    other[479 * 800 + 799] = '\xE3';
    display.setScreen(other);
    EXPECT_EQ(display.pixel(0, 0), 0x1C);
    EXPECT_EQ(display.pixel(799, 479), 0xE3);
    EXPECT_EQ(display.pixel(800, 0), 0);
    display.setScreen(QByteArray(10, '\x03'));
    EXPECT_EQ(display.pixel(9, 0), 0x03);
    EXPECT_EQ(display.pixel(10, 0), 0x00);
}

// Scans one whole column x and acknowledges it; returns its pixels.
QByteArray scanColumn(Wire& wire, int x)
{
    wire.send(scanCommand(x, 0, 1, 480));
    const QByteArray status = wire.receive(8);
    if (status != frame(words({0})))
        return {};
    const QByteArray column = wire.receive(4 + 484);
    wire.send(QByteArray(1, '\0'));
    return column.mid(6, 480);
}

QByteArray columnOf(const QByteArray& screen, int x)
{
    QByteArray column(480, '\0');
    for (int y = 0; y < 480; ++y)
        column[y] = screen.at(y * 800 + x);
    return column;
}

TEST(SimDisplay, TheDeviceScreenMovesOnBetweenScansAndEachScanSendsWhatItHolds)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    Wire wire(sim.port());
    ASSERT_TRUE(wire.connected());
    SimDisplay& display = sim.feature<SimDisplay>();
    const QByteArray atStart = display.screen();
    ASSERT_EQ(atStart, SimDisplay::defaultScreen());

    // Column 745 runs through the S-meter, the spectrum and the waterfall.
    const int x = 745;
    EXPECT_EQ(scanColumn(wire, x), columnOf(atStart, x));   // the first scan sees the screen at start
    ASSERT_TRUE(waitFor([&] { return display.snapshot().acknowledgements == 1; }));
    EXPECT_EQ(display.screen(), atStart);

    // Every scan sends what the screen holds; within a few scans it has moved on by one moment.
    QByteArray moved = atStart;
    QElapsedTimer clock;
    clock.start();
    for (int scans = 1; moved == atStart && clock.elapsed() < 30000; ++scans) {
        const QByteArray column = scanColumn(wire, x);
        moved = display.screen();
        ASSERT_EQ(column, columnOf(moved, x)) << scans;
        ASSERT_TRUE(waitFor([&] { return display.snapshot().acknowledgements == 1; }));
    }
    EXPECT_EQ(moved, DemoScreen::pixels(1));

    // A screen set from outside stays as it is, scan after scan.
    QByteArray fixed(800 * 480, '\x42');
    display.setScreen(fixed);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(scanColumn(wire, x), columnOf(fixed, x)) << i;
        EXPECT_EQ(display.screen(), fixed) << i;
    }
}

TEST(SimDisplay, SendsTheNextColumnOnlyAfterTheAcknowledgement)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    Wire wire(sim.port());
    ASSERT_TRUE(wire.connected());
    const SimDisplay& display = sim.feature<SimDisplay>();

    wire.send(scanCommand(10, 20, 3, 5));   // E = 8
    EXPECT_EQ(wire.receive(8), frame(words({0})));
    EXPECT_EQ(wire.receive(12), columnFrame(display, 10, 20, 0, 5));
    EXPECT_TRUE(wire.quietFor(100));
    for (int k = 1; k < 3; ++k) {
        wire.send(QByteArray(1, '\0'));
        EXPECT_EQ(wire.receive(12), columnFrame(display, 10, 20, k, 5)) << k;
    }
    wire.send(QByteArray(1, '\0'));
    EXPECT_TRUE(wire.quietFor(100));
    const SimDisplay::Snapshot afterThree = display.snapshot();
    EXPECT_EQ(afterThree.columnsSent, 3);
    EXPECT_EQ(afterThree.acknowledgements, 3);

    // The next command is a command again, not an acknowledgement.
    wire.send(QByteArray(1, '\x55'));
    EXPECT_EQ(wire.receive(8), frame(words({85})));
    EXPECT_EQ(display.snapshot().scanCommands, 1);
}

TEST(SimDisplay, TestControlsBendTheAnswer)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    Wire wire(sim.port());
    ASSERT_TRUE(wire.connected());
    SimDisplay& display = sim.feature<SimDisplay>();

    // A refusal: the status alone, and the next byte is a command.
    display.setStatus(4);
    wire.send(scanCommand(0, 0, 800, 480));
    EXPECT_EQ(wire.receive(8), frame(words({4})));
    EXPECT_TRUE(wire.quietFor(100));
    wire.send(QByteArray(1, '\x55'));
    EXPECT_EQ(wire.receive(8), frame(words({85})));

    // An odd length: its length word comes ahead with the frame before it.
    display.clearControls();
    display.setColumnLength(1, 7);
    wire.send(scanCommand(0, 0, 2, 2));   // E = 4
    EXPECT_EQ(wire.receive(8 + 8 + 4), frame(words({0})) + columnFrame(display, 0, 0, 0, 2) + le32(11));
    wire.send(QByteArray(1, '\0'));
    const QByteArray odd = wire.receive(7);
    ASSERT_EQ(odd.size(), 7);
    EXPECT_EQ(odd.left(4), columnFrame(display, 0, 0, 1, 2).mid(4));

    // Another index, a window of two, and silence after the second column.
    display.clearControls();
    display.setColumnIndex(0, 0x1234);
    display.setColumnWindow(2);
    display.setSilentAfter(1);
    wire.send(scanCommand(0, 0, 5, 2));
    QByteArray first = columnFrame(display, 0, 0, 0, 2);
    first[4] = '\x34';
    first[5] = '\x12';
    EXPECT_EQ(wire.receive(8 + 8 + 8), frame(words({0})) + first + columnFrame(display, 0, 0, 1, 2));
    wire.send(QByteArray(2, '\0'));
    EXPECT_TRUE(wire.quietFor(100));
    const SimDisplay::Snapshot afterTwo = display.snapshot();
    EXPECT_EQ(afterTwo.columnsSent, 2);
    EXPECT_EQ(afterTwo.acknowledgements, 2);
}

}  // namespace
