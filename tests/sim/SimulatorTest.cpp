/*
 * Runs a DeviceLink against a DeviceSimulator over loopback and checks both ends: what the link
 * makes of split, unknown and malformed traffic, and what the simulator records. The simulator
 * must be started before the link is built, because the link is given its port at construction.
 * Replies arrive asynchronously, so the tests wait for a state instead of reading it at once.
 */
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ReplyProbe.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

struct Connected {
    explicit Connected(DeviceSimulator& sim)
        : link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), prompts)
    {
        link.connectAtStart();
    }
    // Declared before link: members are built in this order, and link's constructor is given
    // prompts.
    ScriptedPrompts prompts;
    DeviceLink link;
};

TEST(Simulator, SegmentedRepliesArriveWhole)
{
    DeviceSimulator sim;
    sim.setIdentity(0x12, 0xBEEF, 0x123);
    sim.setSegmentation(1, 1ms);
    ASSERT_TRUE(sim.start());
    Connected c(sim);
    ASSERT_EQ(c.link.send(QByteArray("\x12", 1)), DeviceLink::Sent::Written);
    ASSERT_TRUE(waitFor([&] { return !c.link.identityText().isEmpty(); }));
    EXPECT_EQ(c.link.identityText(), QStringLiteral("LAN V12; QVNBEEF V123"));
}

TEST(Simulator, RecordsCommandsAndTakesUnknownBytesOneByOne)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    Connected c(sim);
    ReplyProbe probe(c.link);
    c.link.send(QByteArray("\xEE\xEF\x55", 3));
    ASSERT_TRUE(sim.waitForCommands(3, 5s));
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{QByteArray("\xEE"), QByteArray("\xEF"), QByteArray("\x55")}));
    // 85 is 0x55, the last byte sent.
    ASSERT_TRUE(waitFor([&] { return probe.last == 85; }));
}

TEST(Simulator, ResetDropsTheLinkWhichComesBack)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    Connected c(sim);
    QSignalSpy indicator(&c.link, &DeviceLink::linkIndicatorChanged);
    ASSERT_TRUE(sim.waitForClient(5s));
    sim.resetConnection();
    // The drop and the return each change the indicator, so two signals and a second connection
    // are awaited.
    ASSERT_TRUE(waitFor([&] { return indicator.count() >= 2 && sim.connectionCount() == 2; }));
    EXPECT_FALSE(indicator.at(0).at(0).toBool());
    EXPECT_TRUE(indicator.last().at(0).toBool());
    EXPECT_TRUE(c.prompts.shown.isEmpty());
}

TEST(Simulator, GarbageLengthIsDiscardedAndLaterFramesCount)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    Connected c(sim);
    ASSERT_TRUE(sim.waitForClient(5s));
    ReplyProbe probe(c.link);
    sim.sendRaw(le32(3) + le32(85));
    // Nothing may arrive, and that cannot be waited for, so a fixed time passes instead.
    pumpFor(60);
    EXPECT_EQ(probe.last, -1);
    sim.sendWord(90);
    ASSERT_TRUE(waitFor([&] { return probe.last == 90; }));
}

}  // namespace
