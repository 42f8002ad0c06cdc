/*
 * Runs Synchronize against a simulated device and checks which program it finds running, which
 * signals it emits and which commands reach the device. A run sends the status command 0x55 first,
 * and the identity command 0x12 only after an answer that names a program. Without such an answer
 * the result is None and the update group is disabled. The link has to be connected before run(),
 * or nothing is sent.
 */
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "update/Synchronize.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

struct SyncCase {
    const char* name;
    std::optional<DeviceSimulator::Program> program;   // nullopt: the device stays silent
    // Sent by the device in place of its normal reply; no value leaves the reply as it is.
    std::optional<quint32> replyOverride;
    Synchronize::Running expected;
};

class SynchronizeTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SynchronizeTest, StatusThenIdentity)
{
    const SyncCase& c = GetParam();
    DeviceSimulator sim;
    sim.setIdentity(0x03, 0x000B, 0x0A1);
    if (c.program)
        sim.setProgram(*c.program);
    else
        sim.setSilent(true);
    sim.setReplyOverride(c.replyOverride);
    ASSERT_TRUE(sim.start());

    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), prompts);
    link.connectAtStart();
    ASSERT_TRUE(link.linkIndicator());

    Synchronize sync(link);
    // The spies are created after the link is up and before run(), so they hold the signals of
    // this run alone.
    QSignalSpy group(&sync, &Synchronize::updateGroupEnabledChanged);
    QSignalSpy button(&sync, &Synchronize::busyChanged);
    sync.run();
    EXPECT_EQ(sync.running(), c.expected);

    // A reply of 0 names no program, so AnswerZero takes the same branch as a silent device.
    const bool answered = c.expected != Synchronize::Running::None;
    ASSERT_FALSE(group.isEmpty());
    EXPECT_EQ(group.last().at(0).toBool(), answered);
    ASSERT_EQ(button.count(), 2);   // disabled while waiting, enabled after
    EXPECT_FALSE(button.last().at(0).toBool());
    if (answered) {
        // The identity may still be on its way when run() returns, so its text is waited for
        // before the command list is compared.
        ASSERT_TRUE(waitFor([&] { return !link.identityText().isEmpty(); }));
        EXPECT_EQ(link.identityText(), QStringLiteral("LAN V03; QVN000B V0A1"));
        EXPECT_EQ(sim.commands(), (QList<QByteArray>{QByteArray("\x55"), QByteArray("\x12")}));
    } else {
        // Gives an unwanted identity command 50 ms to reach the device; without the pause the
        // comparison could pass too early.
        pumpFor(50);
        EXPECT_EQ(sim.commands(), QList<QByteArray>{QByteArray("\x55")});
        EXPECT_FALSE(sync.awaitingAnswer());
        EXPECT_TRUE(link.identityText().isEmpty());
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SynchronizeTest,
    ::testing::Values(
        SyncCase{"FactoryImage", DeviceSimulator::Program::FactoryImage, std::nullopt, Synchronize::Running::FactoryImage},
        SyncCase{"DeviceSoftware", DeviceSimulator::Program::DeviceSoftware, std::nullopt, Synchronize::Running::DeviceSoftware},
        SyncCase{"AnswerZero", DeviceSimulator::Program::DeviceSoftware, 0u, Synchronize::Running::None},
        SyncCase{"NoAnswer", std::nullopt, std::nullopt, Synchronize::Running::None}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

// connectAtStart() is not called, so the link is down. The group is still told once that it is
// disabled, but the busy state does not change and no reply timer runs.
TEST(Synchronize, WithoutLinkClearsAndSendsNothing)
{
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), 9}, fastTiming(), prompts);
    Synchronize sync(link);
    QSignalSpy group(&sync, &Synchronize::updateGroupEnabledChanged);
    QSignalSpy button(&sync, &Synchronize::busyChanged);
    sync.run();
    EXPECT_EQ(sync.running(), Synchronize::Running::None);
    ASSERT_EQ(group.count(), 1);
    EXPECT_FALSE(group.at(0).at(0).toBool());
    EXPECT_EQ(button.count(), 0);
    EXPECT_FALSE(sync.replyTimer().isActive());
}

TEST(Synchronize, SecondRunWithoutAnswerDisablesTheGroupAgain)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), prompts);
    link.connectAtStart();
    Synchronize sync(link);
    sync.run();
    ASSERT_EQ(sync.running(), Synchronize::Running::DeviceSoftware);
    sim.setSilent(true);
    // Created after the first run, so the count of 1 belongs to the second run alone.
    QSignalSpy group(&sync, &Synchronize::updateGroupEnabledChanged);
    sync.run();
    EXPECT_EQ(sync.running(), Synchronize::Running::None);
    ASSERT_EQ(group.count(), 1);
    EXPECT_FALSE(group.at(0).at(0).toBool());
    // The silent run leaves 5 here, so the first run's reply does not remain as the last one.
    EXPECT_EQ(sync.lastReply(), 5);
}

}  // namespace
