/*
 * Follows a link through its life over loopback: first connect, loss, reconnect, timeout, failed
 * write and close. Two signs are told apart throughout. The indicator shows whether the link is
 * up, while the connected signal is sent after a connect at start or through findConnection, but
 * not after the receiver has connected again by itself. Signals arrive through the event loop, so
 * the tests attach their spies before connecting and then pump events. A ProbeOperation stands for
 * an exchange that sends and waits for a reply.
 */
#include "link/DeviceConnection.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ProbeOperation.h"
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
    // Nothing listens on this port, so the connect at start has to fail.
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    DeviceLink link(loopback(port), fastTiming(), prompts);
    link.connectAtStart();
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_FALSE(link.connection().linkActive());
    EXPECT_TRUE(prompts.shown.isEmpty());
    // A send with the indicator off writes nothing and starts no timer.
    ProbeOperation operation(link);
    EXPECT_EQ(operation.sendBytes(QByteArray(1, '\x55')), DeviceLink::Sent::LinkDown);
    EXPECT_FALSE(operation.replyTimer().isActive());
    // An exchange that could send nothing still ends, after the reply interval.
    EXPECT_EQ(operation.exchangeUntil(QByteArray(1, '\x55'), [] { return false; }), ProbeOperation::Wait::TimedOut);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(LinkLife, ConnectAtStartAnnouncesTheLink)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    DeviceLink link(loopback(sim.port()), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::connected);
    link.connectAtStart();
    // The indicator is already on when connectAtStart returns; the signal may come later, hence
    // the wait below.
    EXPECT_TRUE(link.linkIndicator());
    EXPECT_TRUE(waitFor([&] { return sync.count() == 1; }));
}

TEST(LinkLife, DeviceClosingReconnectsWithoutSynchronize)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    DeviceLink link(loopback(sim.port()), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::connected);
    QSignalSpy indicator(&link, &DeviceLink::linkIndicatorChanged);
    link.connectAtStart();
    // Waits for the announcement as well as the connection, so that a late first signal is not
    // taken for one caused by the reconnect.
    ASSERT_TRUE(waitFor([&] { return sync.count() == 1 && sim.connectionCount() == 1; }));

    sim.closeConnection();
    // The indicator goes off, and comes on again with the new connection.
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 3 && sim.connectionCount() == 2; }));
    // Entry 0 is the first connect's change to on, entry 1 the loss and entry 2 the reconnect.
    EXPECT_FALSE(indicator.at(1).at(0).toBool());
    EXPECT_TRUE(indicator.at(2).at(0).toBool());
    // Gives a second connected signal time to show up before its absence is checked.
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
    link.connectAtStart();

    ProbeOperation operation(link);
    operation.expectAnswer();
    operation.arm(fastTiming().downloadStartMs);   // replaced by the send's own interval
    ASSERT_EQ(operation.sendBytes(QByteArray(1, '\x55')), DeviceLink::Sent::Written);
    EXPECT_EQ(operation.replyTimer().interval(), fastTiming().replyMs);
    // The condition can never hold, so the wait can end only by the timer or a lost link, and the
    // result tells which. The timeout leaves 5 as the last reply.
    EXPECT_EQ(operation.awaitCondition([] { return false; }), ProbeOperation::Wait::TimedOut);
    EXPECT_EQ(operation.lastReply(), 5);
    EXPECT_EQ(operation.finalText(), QStringLiteral("Timeout: Device doesn't respond!"));
    EXPECT_FALSE(operation.replyTimer().isActive());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(LinkLife, FailedWriteReportsOnceAndStaysDownUntilFindConnection)
{
    // A peer that never reads: a large write fills the buffers and runs into the send timeout.
    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link(loopback(peer.port()), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::connected);
    link.connectAtStart();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitFor([&] { return sync.count() == 1; }));

    ProbeOperation operation(link);
    operation.expectAnswer();
    EXPECT_EQ(operation.sendBytes(QByteArray(64 * 1024 * 1024, '\0')), DeviceLink::Sent::Failed);
    EXPECT_EQ(prompts.count(NotFound), 1);
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_FALSE(operation.awaitingAnswer());
    EXPECT_EQ(operation.lastReply(), 5);
    // Further sends do nothing and report nothing; the link stays down.
    EXPECT_EQ(operation.sendBytes(QByteArray(1, '\x55')), DeviceLink::Sent::LinkDown);
    // Time in which a reconnect by the receiver would show: after a failed write there must be
    // none, unlike after a close by the device.
    pumpFor(100);
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_EQ(prompts.count(NotFound), 1);

    // Drops the old connection so that the accept below takes the one findConnection opens. That
    // connect is announced again, which brings the signal count to 2.
    peer.close();
    link.findConnection();
    ASSERT_TRUE(peer.accept());
    EXPECT_TRUE(link.linkIndicator());
    EXPECT_TRUE(waitFor([&] { return sync.count() == 2; }));
}

TEST(LinkLife, FindConnectionWithDeviceOffReturnsAndConnectsLater)
{
    const quint16 port = closedLoopbackPort();
    ScriptedPrompts prompts;
    DeviceLink link(loopback(port), fastTiming(), prompts);
    QSignalSpy sync(&link, &DeviceLink::connected);
    link.connectAtStart();
    link.findConnection();
    EXPECT_FALSE(link.linkIndicator());
    EXPECT_TRUE(prompts.shown.isEmpty());

    // The device appears on the very port that refused before. The receiver finds it without
    // another call, and as this is its own reconnect, no connected signal follows.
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
    // Holds the connected links open; if they were destroyed at the end of each pass, their places
    // would not stay taken.
    std::vector<std::unique_ptr<DeviceLink>> occupants;
    ScriptedPrompts quiet;
    // The loop stops at the first link that fails to connect within 100 ms, which shows that the
    // backlog is full.
    for (int i = 0; i < 8; ++i) {
        auto occupant = std::make_unique<DeviceLink>(loopback(jammed.port()), quick, quiet);
        occupant->connectAtStart();
        const bool connected = occupant->linkIndicator();
        occupants.push_back(std::move(occupant));
        if (!connected)
            break;
    }
    ASSERT_FALSE(occupants.back()->linkIndicator()) << "the listener's backlog never filled";

    link->findConnection();   // the receiver is now inside a connect that would last 20 s
    EXPECT_FALSE(link->linkIndicator());
    QElapsedTimer clock;
    // The time covers both the close and the destruction. The limit of 5 s lies well below the 20
    // s connect timeout, so waiting for the connect to run out would fail the test.
    clock.start();
    link->close();
    link.reset();
    EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
