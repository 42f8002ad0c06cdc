#include "link/DeviceClient.h"
#include "link/DeviceLink.h"
#include "link/DeviceConnection.h"
#include "link/ReceiverThread.h"
#include "link/ReplyWindow.h"
#include "support/ProbeOperation.h"
#include "support/MisbehavingPeer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <climits>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
const QString Timeout = QStringLiteral("Timeout: Device doesn't respond!");

ConnectionSettings loopback(quint16 port)
{
    return ConnectionSettings{QStringLiteral("127.0.0.1"), port};
}

// Posts one event with these payloads, as the receiver does with the frames of one read.
void postFrames(DeviceLink& link, const QList<QByteArray>& payloads, int firstSlot = 0)
{
    std::vector<DeviceFrame> frames;
    int slot = firstSlot;
    for (const QByteArray& p : payloads)
        frames.push_back(DeviceFrame{reinterpret_cast<const quint8*>(p.constData()), int(p.size()), slot++});
    QCoreApplication::postEvent(link.connection().frameReceiver(), new DeviceFrameEvent(std::move(frames)));
}

// A link on the common table, connected to a raw peer, that hands every frame to one claim.
class RawPeerLink : public ::testing::Test {
protected:
    void connectWith(std::function<void(const quint8*, int)> handler)
    {
        link.replies().setRoutingTable(RoutingTable::Common);
        claim_ = link.replies().claimFrames(std::move(handler));
        link.connectAtStart();
        ASSERT_TRUE(peer.accept());
    }
    // Every frame lands in frames.
    void connectRecording()
    {
        connectWith([this](const quint8* p, int n) {
            frames.append(QByteArray(reinterpret_cast<const char*>(p), n));
        });
    }

    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link{loopback(peer.port()), fastTiming(), prompts};
    QList<QByteArray> frames;

private:
    ReplyRoutes::Claim claim_;
};

// Two reads' worth of frames that one pass of the event loop delivers together: the operation
// waiting for the first reply still sees it, not the reply behind it.
TEST(Robustness, WaitSeesItsReplyWhenOnePassDeliversTwoReads)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    const QByteArray goAhead = words({90});
    const QList<QByteArray> later{words({85}), words({85}), words({85})};
    postFrames(link, {goAhead});
    postFrames(link, later, 1);

    ProbeOperation operation(link);
    operation.expectAnswer();
    operation.awaitWord();
    EXPECT_EQ(operation.lastReply(), 90);
    // The held frames follow once the operation waits for the next step.
    operation.awaitWord();
    EXPECT_EQ(operation.lastReply(), 85);
}

// Bytes that never form a frame do not make the input buffer grow: three stray bytes put every
// later length word off its boundary, and the reader gets nothing out of a stream of any length.
TEST(Robustness, InputBufferStaysBoundedWhenNothingFormsAFrame)
{
    RawPeer peer;
    DeviceClient client(QStringLiteral("127.0.0.1"), peer.port(), 1500, 1500, false);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(peer.accept());
    peer.send(QByteArray(3, '\x01'));
    const QByteArray block(64 * 1024, '\0');
    int largest = 0;
    qint64 sent = 3;
    for (int i = 0; i < 64; ++i) {   // 4 MiB
        peer.send(block);
        sent += block.size();
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(client.waitForData(20));
            largest = std::max(largest, client.bufferedBytes());
        }
    }
    EXPECT_GT(sent, 16 * DeviceClient::Capacity);
    EXPECT_LE(largest, DeviceClient::Capacity);
    client.disconnect();
}

// After such a discard the next frame is taken from the first bytes that follow.
TEST_F(RawPeerLink, FramingRecoversAfterBytesThatNeverFormAFrame)
{
    ASSERT_NO_FATAL_FAILURE(connectRecording());
    peer.send(QByteArray(3, '\x01') + QByteArray(2 * DeviceClient::MaxUnread, '\0'));
    // Until the discard has happened, a frame lands behind the stray bytes and is lost with them.
    EXPECT_TRUE(waitFor([&] {
        peer.send(frame(words({0xABCD})));
        pumpFor(30);
        return !frames.isEmpty();
    }));
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), words({0xABCD}));
}

// A device that accepts and closes at once is not reconnected without pause: at least the idle
// sleep lies between two attempts, growing while it keeps closing.
TEST(Robustness, DeviceClosingAtOnceIsReconnectedWithGrowingPauses)
{
    MisbehavingPeer peer(MisbehavingPeer::Behaviour::AcceptAndClose);
    ScriptedPrompts prompts;
    Timing timing = fastTiming();
    timing.idleSleepMs = 20;
    timing.reconnectMaxMs = 200;
    DeviceLink link(loopback(peer.port()), timing, prompts);
    link.connectAtStart();
    pumpFor(1500);
    link.close();
    link.shutdown();

    const auto accepts = peer.accepts();
    // Without pauses it is thousands; with them about a dozen, a few more on a slow machine.
    ASSERT_GE(accepts.size(), 3u);
    EXPECT_LE(accepts.size(), 40u);
    long shortest = LONG_MAX;
    long longest = 0;
    for (size_t i = 1; i < accepts.size(); ++i) {
        const long gap = long(std::chrono::duration_cast<std::chrono::milliseconds>(accepts[i] - accepts[i - 1]).count());
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
    }
    EXPECT_GE(shortest, timing.idleSleepMs - 2);
    EXPECT_GE(longest, timing.reconnectMaxMs * 3 / 4);
}

// A link with a long reply timer, connected to a raw peer, that has sent one command and waits
// for its reply.
struct WaitingLink {
    static Timing longReply()
    {
        Timing timing = fastTiming();
        timing.replyMs = 20000;
        return timing;
    }
    // Connects and sends the command; false when either fails.
    bool start()
    {
        link.connectAtStart();
        if (!peer.accept())
            return false;
        operation.expectAnswer();
        return operation.sendBytes(QByteArray(1, '\x55')) == DeviceLink::Sent::Written
               && peer.receive(1) == QByteArray(1, '\x55');
    }

    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link{loopback(peer.port()), longReply(), prompts};
    ProbeOperation operation{link};
};

// The device drops the connection while an operation waits: the wait ends as soon as the link
// knows, with the reply timer's outcome, not after the whole reply interval.
class DroppedConnection : public ::testing::TestWithParam<bool> {};

TEST_P(DroppedConnection, EndsTheWaitAtOnceWithTheTimeoutOutcome)
{
    const bool reset = GetParam();
    WaitingLink waiting;
    ASSERT_TRUE(waiting.start());
    ASSERT_TRUE(waiting.link.linkIndicator());
    RawPeer& peer = waiting.peer;
    ScriptedPrompts& prompts = waiting.prompts;
    ProbeOperation& operation = waiting.operation;
    QElapsedTimer clock;
    clock.start();
    peer.send(le32(108) + QByteArray(10, '\x11'));   // half a frame
    if (reset)
        peer.reset();
    else
        peer.close();
    EXPECT_EQ(operation.awaitCondition([&] { return operation.lastReply() != -1; }), ProbeOperation::Wait::LinkLost);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(operation.awaitingAnswer());
    EXPECT_EQ(operation.lastReply(), 5);
    EXPECT_EQ(operation.finalText(), Timeout);
    EXPECT_FALSE(operation.replyTimer().isActive());
    EXPECT_TRUE(prompts.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CloseOrReset, DroppedConnection, ::testing::Values(false, true));

// A device that answers and then closes (as one that restarts after the last block does): the
// answer is seen; only the wait after it ends for the lost link.
TEST(Robustness, ReplyRightBeforeTheCloseIsSeen)
{
    WaitingLink waiting;
    ASSERT_TRUE(waiting.start());
    RawPeer& peer = waiting.peer;
    DeviceLink& link = waiting.link;
    ProbeOperation& operation = waiting.operation;
    const auto first = link.connection().client();
    peer.send(frame(words({0})));
    peer.close();
    // Both the frame and the loss are posted before the operation looks: the receiver replaces
    // the client only after it has handed over the frame and reported the disconnect.
    QElapsedTimer waited;
    waited.start();
    while (link.connection().client() == first && waited.elapsed() < 10000)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(link.connection().client(), first);
    operation.awaitCondition([&] { return operation.lastReply() != -1; });
    EXPECT_EQ(operation.lastReply(), 0);
    EXPECT_TRUE(operation.awaitingAnswer());

    QElapsedTimer clock;
    clock.start();
    operation.awaitWord();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(operation.lastReply(), 5);
    EXPECT_EQ(operation.finalText(), Timeout);
}

// Shut-down started from a frame's handler with frames still queued behind it: none of them is
// handled afterwards, and no drain that was posted for them reaches the gone ring.
TEST_F(RawPeerLink, ShutdownFromAHandlerDropsQueuedFrames)
{
    int handled = 0;
    int afterShutdown = 0;
    bool down = false;
    ASSERT_NO_FATAL_FAILURE(connectWith([&](const quint8*, int) {
        ++handled;
        if (down) {
            ++afterShutdown;
            return;
        }
        down = true;
        link.shutdown();
    }));

    const QList<QByteArray> payloads{words({1}), words({2}), words({3})};
    const QList<QByteArray> later{words({4})};
    postFrames(link, payloads);
    postFrames(link, later, 3);
    ASSERT_TRUE(waitFor([&] { return down; }));
    pumpFor(100);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(afterShutdown, 0);
}

// The client's descriptor is replaced by a connect on the reading thread while the main thread
// closes and writes: one lock guards it (a thread-checker build sees any access outside it).
TEST(Robustness, ClientDescriptorHasOneOwner)
{
    MisbehavingPeer peer(MisbehavingPeer::Behaviour::AcceptAndClose);
    DeviceClient client(QStringLiteral("127.0.0.1"), peer.port(), 500, 500, false);
    std::atomic<bool> stop{false};
    std::atomic<int> connects{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (client.open()) {
                ++connects;
                client.waitForData(1);
                client.disconnect();
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300 || connects.load() < 5) {
        client.write(QByteArray(1, '\0'));
        client.closeGracefully();
        client.disconnect();
        if (clock.elapsed() > 10000)
            break;
    }
    stop.store(true);
    reader.join();
    EXPECT_GE(connects.load(), 5);
}

// A connection that ends in the middle of a frame leaves nothing behind: the next connection's
// first frame is framed from its own first bytes.
TEST_F(RawPeerLink, NewConnectionStartsWithFreshFraming)
{
    ASSERT_NO_FATAL_FAILURE(connectRecording());
    peer.send(le32(1000) + QByteArray(100, '\x11'));
    pumpFor(30);
    peer.close();
    ASSERT_TRUE(peer.accept());
    peer.send(frame(words({7, 8})));
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(frames, (QList<QByteArray>{words({7, 8})}));
}

// ---------------------------------------------------------------------------------------------
// The device's own intervals, unscaled: every test builds its timing from these defaults, so
// only a check of the numbers themselves notices a changed interval.

TEST(TimingDefaults, AreTheDevicesIntervals)
{
    const Timing t;
    const struct {
        const char* name;
        int value;
        int expected;
    } cases[] = {
        {"reply timer design value", t.replyDesignMs, 9000},
        {"reply timer after a send", t.replyMs, 6000},
        {"scan, after the accepting status", t.scanStatusMs, 9000},
        {"scan, after each column but the last", t.scanColumnMs, 5000},
        {"scan, before the command", t.scanStartMs, 5000},
        {"erase wait, each tick", t.eraseKeepAliveMs, 5000},
        {"upload, final report", t.uploadFinalMs, 5000},
        {"file list, before the first request", t.listStartMs, 5000},
        {"download, before the first request", t.downloadStartMs, 7000},
        {"Find WLAN Connection", t.findConnectionMs, 2000},
        {"slot read, the request after an unanswered one", t.silenceProbeMs, 3000},
        {"after an update, the device answers again within", t.restartWaitMs, 60000},
        {"one-shot after a connect", t.oneShotMs, 100},
        {"erase ticker", t.eraseTickMs, 500},
        {"erase ticks before the erase counts as failed (60 s)", t.eraseMaxTicks, 120},
        {"receiver, wait for data", t.dataWaitMs, 123},
        {"receiver, idle sleep", t.idleSleepMs, 111},
        {"receiver, longest pause before reconnecting", t.reconnectMaxMs, 2000},
        {"connect timeout", t.connectTimeoutMs, 1500},
        {"read timeout", t.readTimeoutMs, 1500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(TimingDefaults, ARealSendArmsTheReplyTimerAtSixSeconds)
{
    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link(loopback(peer.port()), Timing(), prompts);
    link.connectAtStart();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.linkIndicator());
    ProbeOperation operation(link);
    operation.arm(Timing().downloadStartMs);
    ASSERT_EQ(operation.sendBytes(QByteArray(1, '\x55')), DeviceLink::Sent::Written);
    EXPECT_EQ(peer.receive(1), QByteArray(1, '\x55'));
    EXPECT_TRUE(operation.replyTimer().isActive());
    EXPECT_EQ(operation.replyTimer().interval(), 6000);
    EXPECT_GT(operation.replyTimer().remainingTime(), 5000);
    operation.disarm();
}

}  // namespace
