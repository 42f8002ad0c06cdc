// Scan frames of any length and content during a running scan of any rectangle: the status and
// column rules, the drawing and the completeness count never read past a frame or draw outside
// the picture.
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "fuzz/FuzzSupport.h"
#include "link/DeviceLink.h"

#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

// A device that takes the scan command and the acknowledgements and says nothing.
quint16 startSilentDevice()
{
    quint16 port = 0;
    const int server = listenOnLoopback(port);
    std::thread([server] {
        const int fd = ::accept(server, nullptr, nullptr);
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }).detach();
    return port;
}

struct Scan {
    Scan() : link(ConnectionSettings{QStringLiteral("127.0.0.1"), startSilentDevice()}, Timing(), prompts)
    {
        link.connectAtStart();
        link.replies().setRoutingTable(RoutingTable::Common);
        scan = std::make_unique<ColumnScan>(link, copy);
    }
    NoPrompts prompts;
    DeviceLink link;
    DisplayCopy copy;
    std::unique_ptr<ColumnScan> scan;
};

Scan* rig;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication();
    rig = new Scan;
    if (!rig->link.linkIndicator())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    ScanArea& area = rig->copy.area();
    area.setW((data[0] | data[1] << 8) % 801);
    area.setH((data[2] | data[3] << 8) % 481);
    const auto payloads = payloadsOf(data + 4, size - 4);
    QTimer::singleShot(0, [&] {
        for (const auto& payload : payloads)
            rig->link.replies().handleFrame(payload.data(), int(payload.size()));
        // Whatever is left ends as a timeout would.
        rig->scan->giveUpWaiting();
    });
    rig->scan->run();
    return 0;
}
