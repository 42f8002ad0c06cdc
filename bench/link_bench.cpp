// Frames per second from the simulated device through the receiver thread to the dispatcher,
// next to a plain socket reading the same bytes; and the CPU a waiting command costs.
#include "bench/BenchSupport.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "tests/support/ProbeOperation.h"
#include "sim/DeviceSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

// The payload alone comes to 20000 x 4100 = 82,000,000 bytes per run, and each frame's length word
// is added on top.
constexpr int FrameCount = 20000;
constexpr int PayloadSize = 4100;

QByteArray burst()
{
    // The whole burst is built once, before any clock starts, so framing and copying stay out of
    // both timings.
    return Wire::frame(QByteArray(PayloadSize, '\x5A')).repeated(FrameCount);
}

double cpuSeconds()
{
    // RUSAGE_SELF adds up all threads of the process, so the simulated device's work counts as
    // well as the link's.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double pipelineSeconds(const QByteArray& bytes)
{
    DeviceSimulator sim;
    sim.start();
    NoPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, Timing(), prompts);
    link.connectAtStart();
    // The burst needs a connected peer, so the device side must have seen the connection before
    // sendRaw() runs.
    sim.waitForClient(std::chrono::seconds(5));
    link.replies().setRoutingTable(RoutingTable::Common);
    int frames = 0;
    // The handler only counts, which leaves the cost of handing frames over as the thing measured.
    const ReplyRoutes::Claim claim = link.replies().claimFrames([&](const quint8*, int) { ++frames; });

    QElapsedTimer clock;
    clock.start();
    std::thread sender([&] { sim.sendRaw(bytes); });
    ProbeOperation operation(link);
    operation.expectAnswer();
    operation.awaitCondition([&] { return frames == FrameCount; });
    // Read before the join, so that ending the sender thread is not timed.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    sender.join();
    return seconds;
}

double rawSeconds(const QByteArray& bytes)
{
    int client = -1, peer = -1;
    connectedPair(client, peer);

    QElapsedTimer clock;
    clock.start();
    // A thread of its own is needed: the burst is far larger than the socket buffers, so a
    // blocking send from the reading thread would never return.
    std::thread sender([&] { ::send(peer, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); });
    std::vector<char> buffer(65536);
    qint64 received = 0;
    while (received < bytes.size()) {
        // A read may end anywhere within a frame, so the loop counts bytes and ignores frame
        // borders.
        const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        received += n;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    sender.join();
    ::close(peer);
    ::close(client);
    return seconds;
}

double waitingCpuShare()
{
    DeviceSimulator sim;
    sim.setSilent(true);
    sim.start();
    NoPrompts prompts;
    Timing timing;
    timing.replyMs = 2000;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, timing, prompts);
    link.connectAtStart();
    ProbeOperation operation(link);
    // Taken after connecting, so that only the wait itself is charged.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // The condition never holds, so no answer can end the exchange early.
    operation.exchangeUntil(QByteArray(1, '\x55'), [] { return false; });
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    // For example, 0.01 s of processor time over 2 s of waiting gives 0.005, printed as 0.50%.
    return (cpuSeconds() - cpuBefore) / wall;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = burst();
    rawSeconds(bytes);   // warm up
    // Start values above any real time, so the first round always replaces them.
    double pipeline = 1e9, raw = 1e9;
    for (int round = 0; round < 3; ++round) {
        pipeline = std::min(pipeline, pipelineSeconds(bytes));
        raw = std::min(raw, rawSeconds(bytes));
    }
    std::printf("frames of %d bytes, %d back to back (best of 3)\n", PayloadSize, FrameCount);
    std::printf("  receiver -> dispatcher: %10.0f frames/s\n", FrameCount / pipeline);
    std::printf("  raw socket read:        %10.0f frames/s\n", FrameCount / raw);
    // Both rates share FrameCount, so their ratio reduces to the inverse ratio of the times: raw
    // 0.04 s against pipeline 0.05 s gives 0.80.
    std::printf("  pipeline / raw rate:    %10.2f (aim: at least 0.50)\n", raw / pipeline);
    const double share = waitingCpuShare();
    std::printf("CPU while a command waits 2 s for a silent device: %.2f%% of one core (aim: under 2%%)\n",
                share * 100.0);
    return 0;
}
