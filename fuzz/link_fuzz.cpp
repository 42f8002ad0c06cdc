// Bytes from the device, as they come off a real connection: the receiver's framing through the
// real client on a loopback pair, then the dispatcher on the common table, on the "Recorder"
// table, or inside a running scan that answers every column. Each input is one connection that
// the device closes after its last byte.
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/ProbeOperation.h"
#include "link/DeviceLink.h"

#include <QElapsedTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

Timing quickTiming()
{
    Timing timing = Timing().scaled(0.01);
    timing.idleSleepMs = 1;
    timing.reconnectMaxMs = 1;
    timing.replyMs = 500;   // only a device that stays connected runs into it
    return timing;
}

// The device's side: waits for the first command when asked to, sends the bytes, closes.
void playDevice(int fd, const uint8_t* bytes, size_t size, bool afterCommand)
{
    if (afterCommand) {
        pollfd p{fd, POLLIN, 0};
        char command[16];
        if (::poll(&p, 1, 2000) > 0)
            (void)::recv(fd, command, sizeof command, 0);
    }
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        bytes += n;
        size -= size_t(n);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int mode = data[0] % 3;   // 0 common table, 1 "Recorder" table, 2 a scan
    quint16 port = 0;
    const int server = listenOnLoopback(port);
    NoPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), port}, quickTiming(), prompts);
    link.connectAtStart();
    const int fd = ::accept(server, nullptr, nullptr);
    // No second connection: once this one is gone, the device is gone.
    ::close(server);
    if (fd < 0 || !link.linkIndicator()) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const uint8_t* stream = data + 3;
    const size_t length = size - 3;
    std::thread device(playDevice, fd, stream, length, mode == 2);

    if (mode == 2) {
        link.replies().setRoutingTable(RoutingTable::Common);
        DisplayCopy copy;
        copy.area().setW(data[1] % 41);
        copy.area().setH(data[2] % 41);
        ColumnScan scan(link, copy);
        scan.run();
    } else {
        link.replies().setRoutingTable(mode == 0 ? RoutingTable::Common : RoutingTable::Recorder);
        ProbeOperation operation(link);
        operation.expectAnswer();
        operation.arm(quickTiming().replyMs);
        // Every frame before the close is handled before the indicator goes off.
        operation.awaitCondition([&] { return !link.linkIndicator(); });
        operation.expectAnswer();
        operation.disarm();
        operation.awaitCondition([&] { return !link.linkIndicator(); });
    }
    // A scan may end before the device has sent everything: closing our end ends its sending.
    link.close();
    link.shutdown();
    device.join();
    return 0;
}
