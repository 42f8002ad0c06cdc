#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;
const QString NotFound = QStringLiteral("Access Point QVN3x not found!");

ConnectionSettings loopback(quint16 port)
{
    return ConnectionSettings{QStringLiteral("127.0.0.1"), port};
}

TEST(LinkLife, StartWithNothingListeningIsSilent)
{
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    DeviceLink link(loopback(port), fastTiming(), prompts);
    link.StartupConnect();
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_FALSE(link.linkActive());
    EXPECT_TRUE(prompts.shown.isEmpty());
    // A send with the indicator off writes nothing and starts no timer.
    EXPECT_EQ(link.SendToDevice(QByteArray(1, '\x55')), 0);
    EXPECT_FALSE(link.Timer.isActive());
}

TEST(LinkLife, StartupConnectArmsTheOneShotSynchronize)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    DeviceLink link(loopback(sim.port()), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::synchronizeRequested);
    link.StartupConnect();
    EXPECT_TRUE(link.linkIndicator());
    EXPECT_TRUE(waitFor([&] { return sync.count() == 1; }));
}

TEST(LinkLife, DeviceClosingReconnectsWithoutSynchronize)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    DeviceLink link(loopback(sim.port()), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::synchronizeRequested);
    QSignalSpy indicator(&link, &DeviceLink::linkIndicatorChanged);
    link.StartupConnect();
    ASSERT_TRUE(waitFor([&] { return sync.count() == 1 && sim.connectionCount() == 1; }));

    sim.closeConnection();
    // The indicator goes off, and comes on again with the new connection.
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 3 && sim.connectionCount() == 2; }));
    EXPECT_FALSE(indicator.at(1).at(0).toBool());
    EXPECT_TRUE(indicator.at(2).at(0).toBool());
    pumpFor(50);
    EXPECT_EQ(sync.count(), 1);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(LinkLife, NoAnswerEndsWithTimeout)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    sim.setSilent(true);
    ScriptedPrompts prompts;
    DeviceLink link(loopback(sim.port()), fastTiming(), prompts);
    link.StartupConnect();
    link.Timer3.stop();

    link.AwaitingReply = true;
    link.TransferState = -1;
    link.restartReplyTimer(fastTiming().downloadStartMs);   // replaced by the send's own interval
    ASSERT_EQ(link.SendToDevice(QByteArray(1, '\x55')), 0);
    EXPECT_EQ(link.Timer.interval(), fastTiming().replyMs);
    link.waitUntil([&] { return !link.AwaitingReply; });
    EXPECT_EQ(link.TransferState, 5);
    EXPECT_EQ(link.ResultText, QStringLiteral("Timeout: Device doesn't respond!"));
    EXPECT_FALSE(link.Timer.isActive());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(LinkLife, FailedWriteReportsOnceAndStaysDownUntilFindConnection)
{
    // A peer that never reads: a large write fills the buffers and runs into the send timeout.
    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link(loopback(peer.port()), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::synchronizeRequested);
    link.StartupConnect();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitFor([&] { return sync.count() == 1; }));

    link.AwaitingReply = true;
    EXPECT_EQ(link.SendToDevice(QByteArray(64 * 1024 * 1024, '\0')), 1);
    EXPECT_EQ(prompts.count(NotFound), 1);
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_FALSE(link.AwaitingReply);
    EXPECT_EQ(link.TransferState, 5);
    // Further sends do nothing and report nothing; the link stays down.
    EXPECT_EQ(link.SendToDevice(QByteArray(1, '\x55')), 0);
    pumpFor(100);
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_EQ(prompts.count(NotFound), 1);

    peer.close();
    link.FindConnection();
    ASSERT_TRUE(peer.accept());
    EXPECT_TRUE(link.linkIndicator());
    EXPECT_TRUE(waitFor([&] { return sync.count() == 2; }));
}

TEST(LinkLife, FindConnectionWithDeviceOffReturnsAndConnectsLater)
{
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    DeviceLink link(loopback(port), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::synchronizeRequested);
    link.StartupConnect();
    link.FindConnection();
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_TRUE(prompts.shown.isEmpty());

    DeviceSimulator sim(port);
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(waitFor([&] { return link.linkIndicator(); }));
    pumpFor(50);
    EXPECT_EQ(sync.count(), 0);
}

TEST(LinkLife, ClosingWhileConnectingEndsPromptly)
{
    // A listener whose backlog is full leaves further connects hanging.
    RawPeer jammed(0);
    ScriptedPrompts prompts;
    Timing timing = fastTiming();
    timing.connectTimeoutMs = 20000;
    auto link = std::make_unique<DeviceLink>(loopback(jammed.port()), timing, prompts);
    // Fill the backlog with plain connects until one hangs.
    Timing quick = fastTiming();
    quick.connectTimeoutMs = 100;
    std::vector<std::unique_ptr<DeviceLink>> occupants;
    ScriptedPrompts quiet;
    for (int i = 0; i < 8; ++i) {
        auto occupant = std::make_unique<DeviceLink>(loopback(jammed.port()), quick, quiet);
        occupant->StartupConnect();
        const bool connected = occupant->linkIndicator();
        occupants.push_back(std::move(occupant));
        if (!connected)
            break;
    }
    ASSERT_FALSE(occupants.back()->linkIndicator()) << "the listener's backlog never filled";

    link->FindConnection();   // the receiver is now inside a connect that would last 20 s
    EXPECT_FALSE(link->linkIndicator());
    QElapsedTimer clock;
    clock.start();
    link->CloseQuery();
    link.reset();
    EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
