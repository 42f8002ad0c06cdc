// The dispatcher's walk over payloads of any content on every page, with and without a scan:
// no reply may be read past the end of its payload, and every branch is told how many bytes it
// may read.
#include "fuzz/FuzzSupport.h"
#include "link/DeviceLink.h"

#include <cstddef>
#include <cstdint>

namespace {

DeviceLink* link()
{
    static NoPrompts prompts;
    // Never connected: frames are handed to the dispatcher directly.
    static DeviceLink instance(ConnectionSettings{QStringLiteral("127.0.0.1"), 9}, Timing(), prompts);
    return &instance;
}

volatile uint8_t sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication();
    DeviceLink& l = *link();
    // Each branch touches the last byte it was given: a wrong count is an overflow.
    for (int b = 0; b < int(DeviceLink::Branch::Count); ++b)
        l.setBranch(DeviceLink::Branch(b), [](const quint8* reply, int available) {
            if (available < 4)
                __builtin_trap();
            sink = reply[0] ^ reply[available - 1];
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DeviceLink& l = *link();
    l.setSelectedPage(data[0] % 3);
    l.ScanActive = (data[0] & 4) != 0;
    l.AwaitingReply = true;
    l.TransferState = -1;
    for (const auto& payload : payloadsOf(data + 1, size - 1))
        l.HandleDeviceFrame(payload.data(), int(payload.size()));
    return 0;
}
