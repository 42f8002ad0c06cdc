/*
 * Checks how a link's reply dispatcher walks the words of a received frame, with no connection
 * opened: frames go straight to handleFrame. The active routing table decides how a word is read.
 * A registered route takes its reply's bytes, a claim on the common table takes the whole frame
 * before the walk, and a ReplyProbe shows the last word recorded and whether the wait has ended.
 * Registrations and claims are owning objects, so a test must hold them for as long as their
 * handlers are to run.
 */
#include "link/DeviceLink.h"
#include "slots/SlotProtocol.h"
#include "recorder/RecorderProtocol.h"
#include "link/Wire.h"
#include "support/ReplyProbe.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One frame and what it must leave behind. An expectedState of -1 means the probe recorded no
// word.
struct DispatchCase {
    const char* name;
    RoutingTable table;
    bool scanActive;
    QByteArray payload;
    qint32 expectedState;
    bool expectedAwaiting;
    QString expectedIdentity;
};

class DispatcherTest : public ::testing::TestWithParam<DispatchCase> {};

// Walks the payload from a heap block of exactly its size, so a read past the end is caught by
// the address sanitizer build.
void dispatch(DeviceLink& link, const QByteArray& payload)
{
    std::unique_ptr<quint8[]> exact(new quint8[size_t(payload.size())]);
    std::memcpy(exact.get(), payload.constData(), size_t(payload.size()));
    link.replies().handleFrame(exact.get(), int(payload.size()));
}

TEST_P(DispatcherTest, Walk)
{
    const DispatchCase& c = GetParam();
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{}, fastTiming(), prompts);
    link.replies().setRoutingTable(c.table);
    int scanCalls = 0;
    // Declared outside the if because the claim ends with this object; inside, it would be gone
    // before the dispatch.
    ReplyRoutes::Claim claim;
    if (c.scanActive)
        claim = link.replies().claimFrames([&](const quint8*, int) { ++scanCalls; });
    ReplyProbe probe(link);   // an exchange that awaits an answer

    dispatch(link, c.payload);

    EXPECT_EQ(probe.last, c.expectedState);
    EXPECT_EQ(!probe.ended, c.expectedAwaiting);
    EXPECT_EQ(link.identityText(), c.expectedIdentity);
    // A claim gets the frame whole, so there is one call even for the two words {7, 0}. With the
    // recorder table the claim is passed over and the words are walked.
    EXPECT_EQ(scanCalls, c.scanActive && c.table != RoutingTable::Recorder ? 1 : 0);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

const QString Identity = QStringLiteral("LAN V03; QVN000B V0A1");

// On the common table the low byte of a word is its code: 0xFFFF005A records 90, and 0x1234507
// records 7, which is unknown, ends the wait and keeps the following 0 from being recorded. The
// recorder table keeps an unknown word whole and goes on waiting. Code 0x12 needs a second word
// for the identity, and 0xC0 swallows the word after it, so the 7 in {0xC0, 7, 85} does not end
// the wait. If that second word is missing, the earlier state stays.
INSTANTIATE_TEST_SUITE_P(
    Replies, DispatcherTest,
    ::testing::Values(
        DispatchCase{"ThreeCodesLastWins", RoutingTable::Common, false, words({0, 85, 90}), 90, true, {}},
        DispatchCase{"IdentityThenAck", RoutingTable::Common, false, words({0x0312, 0x00A1000B, 0}), 0, true, Identity},
        DispatchCase{"UnknownCodeEndsWait", RoutingTable::Common, false, words({0x1234507, 0}), 7, false, {}},
        DispatchCase{"UnknownCodeOnRecorderKeepsWord", RoutingTable::Recorder, false, words({0x1234507, 0x55}), 0x55, true, {}},
        DispatchCase{"UnknownWordOnRecorder", RoutingTable::Recorder, false, words({0x1234507}), 0x1234507, true, {}},
        DispatchCase{"Code2OnUpdatePage", RoutingTable::Common, false, words({2}), -1, true, {}},
        DispatchCase{"Code2OnDisplayPage", RoutingTable::Common, false, words({0x00050002}), -1, true, {}},
        DispatchCase{"Code192SkipsNextWord", RoutingTable::Common, false, words({0xC0, 7, 85}), 85, true, {}},
        DispatchCase{"IdentityCutShort", RoutingTable::Common, false, words({0, 0x0312}), 0, true, {}},
        DispatchCase{"Code192CutShort", RoutingTable::Common, false, words({85, 0xC0}), 85, true, {}},
        DispatchCase{"ParameterBitsIgnored", RoutingTable::Common, false, words({0xFFFF005A}), 90, true, {}},
        DispatchCase{"ScanTakesWholeFrame", RoutingTable::Common, true, words({7, 0}), -1, true, {}},
        DispatchCase{"RecorderIgnoresScanMode", RoutingTable::Recorder, true, words({0x55}), 0x55, true, {}},
        DispatchCase{"TrailingPartialWord", RoutingTable::Common, false, words({85}) + QByteArray(3, '\x07'), 85, true, {}}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The LAN version is bits 8 to 15 of the first word, whose upper half is ignored. The second word
// gives the QVN number in its low 16 bits and the version by a signed shift right by 16, in hex
// with at least three digits: 0x00050001 ends in V005, while 0x80001234 is negative and ends in
// VFFFF8000.
TEST(IdentityText, Layout)
{
    struct Case {
        QByteArray reply;
        QString text;
    } cases[] = {
        {words({0x0312, 0x00A1000B}), QStringLiteral("LAN V03; QVN000B V0A1")},
        {words({0xFF12, 0x7FFFABCD}), QStringLiteral("LAN VFF; QVNABCD V7FFF")},
        {words({0x0012, 0xFFFF0000}), QStringLiteral("LAN V00; QVN0000 VFFFFFFFF")},
        {words({0x1012, 0x80001234}), QStringLiteral("LAN V10; QVN1234 VFFFF8000")},
        {words({0xAB120000 | 0x0112, 0x00050001}), QStringLiteral("LAN V01; QVN0001 V005")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyDispatcher::identityTextFor(reinterpret_cast<const quint8*>(c.reply.constData())), c.text);
}

TEST(Dispatcher, RecorderBranchesGetTheirReplies)
{
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{}, fastTiming(), prompts);
    link.replies().setRoutingTable(RoutingTable::Recorder);
    ReplyProbe probe(link);
    std::vector<std::pair<int, int>> calls;   // (code, available)
    // The code is copied into the returned handler because the parameter is gone once record
    // returns. The list is captured by reference, so it must outlive the routes.
    auto record = [&](int code) {
        return [&calls, code](const quint8*, int available) { calls.emplace_back(code, available); };
    };
    const ReplyRoutes::Registration routes[] = {
        link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::ListRowCode, RecorderProtocol::ListRowLength, record(0x010D)),
        link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::FileHeaderCode, RecorderProtocol::FileHeaderLength,
                           record(0x020D)),
        link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::GripStepCode, RecorderProtocol::GripStepLength, record(2)),
    };

    // The frame is 4 + 8 + 32 + 4 = 48 bytes. Registered lengths include the code word, so the
    // walk moves on by 4, 8 and 32. The 7 in the upper half of the first word does not hinder the
    // match with code 2.
    QByteArray payload = words({0x00070002}) + words({0x020D, 0x1234}) + words({0x010D}) + QByteArray(28, '\0')
                         + words({0x99});
    dispatch(link, payload);

    ASSERT_EQ(calls.size(), 3u);
    // The second argument counts from the reply's own code word to the end of the frame: 48, then
    // 48 - 4 = 44, then 44 - 8 = 36.
    EXPECT_EQ(calls[0], std::make_pair(2, int(payload.size())));
    EXPECT_EQ(calls[1], std::make_pair(0x020D, int(payload.size()) - 4));
    EXPECT_EQ(calls[2], std::make_pair(0x010D, 36));
    EXPECT_EQ(probe.last, 0x99);
}

TEST(Dispatcher, SlotReplyTakesRestOfFrame)
{
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{}, fastTiming(), prompts);
    int available = -1;
    const ReplyRoutes::Registration route = link.replies().registerReply(
        RoutingTable::Common, SlotProtocol::RecordReply, ReplyRoutes::RestOfFrame, [&](const quint8*, int n) { available = n; });
    ReplyProbe probe(link);
    dispatch(link, words({85, 16, 7, 0}));
    // The frame has 16 bytes and the reply starts after the first 4, so 12 remain. The route
    // consumes them, so 7 and 0 are not walked as codes and the probe keeps 85.
    EXPECT_EQ(available, 12);
    EXPECT_EQ(probe.last, 85);
}

}  // namespace

namespace {

// Routes live exactly as long as their registrations, and a claim as long as the claim.
TEST(Dispatcher, RoutesAndClaimsEndWithTheirOwners)
{
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{}, fastTiming(), prompts);
    link.replies().setRoutingTable(RoutingTable::Recorder);
    int rows = 0;
    // Exactly the registered length, so in a frame of two rows the walk finds the second code
    // right behind the first.
    const QByteArray row = words({RecorderProtocol::ListRowCode}) + QByteArray(RecorderProtocol::ListRowLength - 4, '\0');
    {
        const ReplyRoutes::Registration route = link.replies().registerReply(
            RoutingTable::Recorder, RecorderProtocol::ListRowCode, RecorderProtocol::ListRowLength, [&](const quint8*, int) { ++rows; });
        dispatch(link, row + row);
        EXPECT_EQ(rows, 2);
    }
    ReplyProbe probe(link);
    dispatch(link, words({RecorderProtocol::ListRowCode}));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(probe.last, qint32(RecorderProtocol::ListRowCode)) << "an unowned code is any other word";

    // A newer registration of the same code wins; the older one's end leaves it in place.
    int first = 0;
    int second = 0;
    auto older = link.replies().registerReply(RoutingTable::Common, SlotProtocol::RecordReply, ReplyRoutes::RestOfFrame,
                                    [&](const quint8*, int) { ++first; });
    const auto newer = link.replies().registerReply(RoutingTable::Common, SlotProtocol::RecordReply, ReplyRoutes::RestOfFrame,
                                          [&](const quint8*, int) { ++second; });
    older.release();
    // Both routes belong to the common table, but the recorder table has been active so far;
    // without this switch neither would be asked.
    link.replies().setRoutingTable(RoutingTable::Common);
    dispatch(link, words({SlotProtocol::RecordReply}));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    int frames = 0;
    {
        const ReplyRoutes::Claim claim = link.replies().claimFrames([&](const quint8*, int) { ++frames; });
        EXPECT_TRUE(link.replies().framesClaimed());
        dispatch(link, words({7}));
        EXPECT_EQ(frames, 1);
    }
    EXPECT_FALSE(link.replies().framesClaimed());
    // The same frame the claim took before is now walked: 7 is an unknown code, so it is recorded
    // and ends the probe's wait.
    dispatch(link, words({7}));
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(probe.last, 7);
    EXPECT_TRUE(probe.ended);

    // A newer claim wins too; the older one's end leaves it in place.
    int olderFrames = 0;
    int newerFrames = 0;
    auto olderClaim = link.replies().claimFrames([&](const quint8*, int) { ++olderFrames; });
    const auto newerClaim = link.replies().claimFrames([&](const quint8*, int) { ++newerFrames; });
    olderClaim.release();
    EXPECT_TRUE(link.replies().framesClaimed());
    EXPECT_TRUE(newerClaim.active());
    dispatch(link, words({7}));
    EXPECT_EQ(olderFrames, 0);
    EXPECT_EQ(newerFrames, 1);
}

// A route may end itself (the scan's claim does when its last column is in).
TEST(Dispatcher, AClaimMayEndInsideItsOwnHandler)
{
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{}, fastTiming(), prompts);
    // Declared before it is assigned so that the handler can capture it by reference and release
    // it while it is being called.
    ReplyRoutes::Claim claim;
    int frames = 0;
    claim = link.replies().claimFrames([&](const quint8*, int) {
        ++frames;
        claim.release();
    });
    dispatch(link, words({7}));
    EXPECT_EQ(frames, 1);
    EXPECT_FALSE(link.replies().framesClaimed());
    EXPECT_FALSE(claim.active());
}

}  // namespace
