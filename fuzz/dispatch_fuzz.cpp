// The dispatcher's walk over payloads of any content, on both routing tables and with and without
// a claim (a running scan): no reply may be read past the end of its payload, and every handler
// is told how many bytes it may read.
#include "fuzz/FuzzSupport.h"
#include "tests/support/ReplyProbe.h"
#include "link/DeviceLink.h"
#include "recorder/RecorderProtocol.h"
#include "slots/SlotProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

DeviceLink* link()
{
    static NoPrompts prompts;
    // Never connected: frames are handed to the dispatcher directly.
    static DeviceLink instance(ConnectionSettings{QStringLiteral("127.0.0.1"), 9}, Timing(), prompts);
    return &instance;
}

volatile uint8_t sink;

// Each handler touches the first and the last byte it was given: a wrong count is an overflow.
void touch(const quint8* reply, int available)
{
    if (available < 4)
        __builtin_trap();
    sink = reply[0] ^ reply[available - 1];
}

// The features' codes with their sizes, each routed to touch().
std::vector<ReplyRoutes::Registration>& routes()
{
    static std::vector<ReplyRoutes::Registration> all;
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication();
    DeviceLink& l = *link();
    routes().push_back(l.replies().registerReply(RoutingTable::Common, quint32(SlotProtocol::RecordReply),
                                       ReplyRoutes::RestOfFrame, touch));
    for (const auto& message : RecorderProtocol::RecorderTableMessages)
        routes().push_back(l.replies().registerReply(RoutingTable::Recorder, message.code, message.length, touch));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DeviceLink& l = *link();
    l.replies().setRoutingTable((data[0] & 1) ? RoutingTable::Recorder : RoutingTable::Common);
    ReplyRoutes::Claim claim;
    if (data[0] & 2)
        claim = l.replies().claimFrames(touch);
    ReplyProbe probe(l);   // an exchange that waits, as while an operation runs
    for (const auto& payload : payloadsOf(data + 1, size - 1))
        l.replies().handleFrame(payload.data(), int(payload.size()));
    return 0;
}
