#include "link/DeviceClient.h"
#include "link/DeviceLink.h"
#include "support/ProbeOperation.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// A link on the display page with a scan running, so that every frame reaches the scan branch
// whole; the branch records what it saw.
class FramingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), peer.port()},
                                            fastTiming(), prompts);
        link->replies().setRoutingTable(RoutingTable::Common);
        claim = link->replies().claimFrames([this](const quint8* p, int n) {
            frames.append(QByteArray(reinterpret_cast<const char*>(p), n));
            addresses.append(p);
            if (onFrame)
                onFrame(int(frames.size()));
        });
        link->connectAtStart();
        ASSERT_TRUE(link->linkIndicator());
        ASSERT_TRUE(peer.accept());
    }

    RawPeer peer;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    ReplyRoutes::Claim claim;
    QList<QByteArray> frames;
    QList<const quint8*> addresses;
    std::function<void(int)> onFrame;
};

TEST_F(FramingTest, SplitFrameIsDeliveredOnceWhenComplete)
{
    const QByteArray payload = QByteArray("0123456789AB");
    const QByteArray bytes = frame(payload);
    for (int i = 0; i < bytes.size(); i += 3) {
        peer.send(bytes.mid(i, 3));
        pumpFor(15);
    }
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 1; }));
    pumpFor(50);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0], payload);
}

TEST_F(FramingTest, TwoFramesInOneSegmentArriveInOrder)
{
    peer.send(frame(words({1})) + frame(words({2, 3})));
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 2; }));
    EXPECT_EQ(frames[0], words({1}));
    EXPECT_EQ(frames[1], words({2, 3}));
}

TEST_F(FramingTest, LengthLimits)
{
    struct Case {
        quint32 length;
        bool accepted;
    } cases[] = {{8, true}, {8204, true}, {7, false}, {8205, false}, {4, false}, {0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        frames.clear();
        // An out-of-range word discards everything buffered, including what follows it here.
        QByteArray body(int(c.accepted ? c.length - 4 : 8), 'x');
        peer.send(le32(c.length) + body);
        if (c.accepted) {
            ASSERT_TRUE(waitFor([&] { return frames.size() == 1; })) << c.length;
            EXPECT_EQ(frames[0].size(), int(c.length - 4));
        } else {
            pumpFor(60);
            EXPECT_TRUE(frames.isEmpty()) << c.length;
        }
        // A fresh burst afterwards is framed normally.
        peer.send(frame(words({0xABCD})));
        ASSERT_TRUE(waitFor([&] { return !frames.isEmpty() && frames.last() == words({0xABCD}); })) << c.length;
    }
}

TEST_F(FramingTest, LengthWordOnlyAtWordBoundaryOfBufferedBytes)
{
    // A complete frame followed by one stray byte: nine bytes buffered, so no length word is
    // read yet and nothing is delivered.
    peer.send(frame(words({0x11})) + QByteArray(1, '\x08'));
    pumpFor(80);
    EXPECT_TRUE(frames.isEmpty());
    // Three more bytes make twelve: the first frame goes out, and the stray byte starts the
    // next length word (8), whose payload follows.
    peer.send(QByteArray(3, '\0'));
    ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
    EXPECT_EQ(frames[0], words({0x11}));
    peer.send(words({0x22}));
    ASSERT_TRUE(waitFor([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames[1], words({0x22}));
}

// A frame whose length is off the word grid is taken by its length, alone or with a frame
// behind it in the same read; the frames after it are framed as ever.
TEST_F(FramingTest, AFrameOffTheWordGridIsTakenByItsLength)
{
    for (const quint32 length : {9u, 263u, 265u, 8203u}) {
        for (const bool followedAtOnce : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (followedAtOnce ? " followed at once" : " alone"));
            frames.clear();
            const QByteArray odd = le32(length) + QByteArray(int(length - 4), 'o');
            const QByteArray next = frame(words({0xABCD}));
            if (followedAtOnce) {
                peer.send(odd + next);
            } else {
                peer.send(odd);
                ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
                peer.send(next);
            }
            ASSERT_TRUE(waitFor([&] { return frames.size() == 2; }));
            EXPECT_EQ(frames[0], QByteArray(int(length - 4), 'o'));
            EXPECT_EQ(frames[1], words({0xABCD}));
        }
    }
}

// A device that streams without a pause: a read may end mid-word with many whole frames behind
// it. None of them is lost to the input's bound, however the stream is cut.
TEST_F(FramingTest, AStreamCutOffAWordBoundaryLosesNoFrame)
{
    QByteArray stream;
    for (quint32 k = 0; k < 24; ++k)
        stream += frame(words({k}) + QByteArray(4096, char(k)));
    // The first piece ends one byte into a length word, with more than the bound behind it.
    const int cut = 9 * 4104 + 1;
    ASSERT_GT(cut, DeviceClient::MaxUnread);
    peer.send(stream.left(cut));
    pumpFor(100);
    peer.send(stream.mid(cut));
    ASSERT_TRUE(waitFor([&] { return frames.size() == 24; }));
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(frames[k], words({quint32(k)}) + QByteArray(4096, char(k))) << k;
}

TEST_F(FramingTest, SixtyFifthFrameReusesSlotZeroOnlyAfterItWasHandled)
{
    bool firstIntact = false;
    int seenWhileFirstOpen = 0;
    onFrame = [&](int count) {
        if (count != 1)
            return;
        // Frame 1's handler runs the event loop (as a message box does): frames 2 to 64 are
        // handled meanwhile, but frame 65 must wait for slot 0, which still holds frame 1.
        waitFor([&] { return frames.size() >= 64; });
        pumpFor(60);
        seenWhileFirstOpen = int(frames.size());
        firstIntact = QByteArray(reinterpret_cast<const char*>(addresses[0]), 8) == words({1, 1});
    };
    QByteArray burst;
    for (quint32 i = 1; i <= 65; ++i)
        burst += frame(words({i, i}));
    peer.send(burst);
    ASSERT_TRUE(waitFor([&] { return frames.size() == 65; }));
    EXPECT_TRUE(firstIntact);
    EXPECT_EQ(seenWhileFirstOpen, 64);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(frames[i], words({quint32(i + 1), quint32(i + 1)}));
    EXPECT_EQ(addresses[64], addresses[0]);
    EXPECT_NE(addresses[63], addresses[0]);
}

// Sixteen replies in one read, each awaited on its own as a download awaits its blocks: each wait
// sees the frames up to its own and no further, and the frames reach the waits without an event
// each (every posted event wakes the event loop through the system): the read's own event and
// at most a drain or two, not one per frame.
TEST_F(FramingTest, RepliesOfOneReadReachSuccessiveWaitsWithoutAnEventEach)
{
    class EventCount : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() >= QEvent::User)
                ++posted;
            return false;
        }
        int posted = 0;
    } count;
    QCoreApplication::instance()->installEventFilter(&count);

    ProbeOperation operation(*link);
    operation.expectAnswer();
    operation.arm(10000);
    QByteArray burst;
    for (quint32 i = 1; i <= 16; ++i)
        burst += frame(words({i, i}));
    peer.send(burst);
    for (int k = 1; k <= 16; ++k) {
        operation.awaitCondition([&] { return frames.size() >= k; });
        ASSERT_EQ(frames.size(), k);
        EXPECT_EQ(frames.last(), words({quint32(k), quint32(k)}));
    }
    QCoreApplication::instance()->removeEventFilter(&count);
    EXPECT_GE(count.posted, 1);
    EXPECT_LE(count.posted, 4);
}

}  // namespace

namespace {

// Two frames that come in one read: the operation waiting for the first reply sees it before the
// second is handled, as if they had come one at a time.
TEST(Waiting, EachReplyIsSeenByTheWaitingOperation)
{
    RawPeer peer;
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), peer.port()}, fastTiming(), prompts);
    link.connectAtStart();
    ASSERT_TRUE(peer.accept());

    ProbeOperation operation(link);
    operation.expectAnswer();
    operation.arm(10000);
    peer.send(frame(words({90})) + frame(words({0})));
    operation.awaitCondition([&] { return operation.lastReply() != -1; });
    EXPECT_EQ(operation.lastReply(), 90);
    operation.awaitCondition([&] { return operation.lastReply() != 90; });
    EXPECT_EQ(operation.lastReply(), 0);
}

}  // namespace
