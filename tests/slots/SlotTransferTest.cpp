/*
 * Runs slot reads, writes and clears against a simulated device and checks what reaches the
 * device, the image and the user. A Rig starts the simulator, connects a link to it and records
 * what the transfer signals. A test then sets a fault on the device or loads the image, calls
 * run() and compares what was left behind. The transfer has ended when run() returns, so results
 * can be checked straight away. Slots count from 1 and a record is 256 bytes, which makes a full
 * image 63 * 256 = 16128 bytes.
 */
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimSlots.h"
#include "slots/DemoSlots.h"
#include "slots/SlotImage.h"
#include "slots/SlotProtocol.h"
#include "slots/SlotTransfer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include "SlotTestPrinters.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Outcome = DeviceOperation::Outcome;

// Slot contents that differ from the device's demo slots in every record.
QByteArray otherSlots()
{
    QByteArray bytes = demoSlotBytes();
    // The mask is i * 13 + 5 cut to 8 bits. As 13 is odd, it takes every value once in 256 steps,
    // so just one byte of a record stays as it was: the one at offset 39, where 39 * 13 + 5 = 512
    // leaves a mask of 0. The other 255 differ, so a leftover demo record cannot pass for one of
    // these.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(bytes.at(i)) ^ quint8(i * 13 + 5));
    return bytes;
}

// The slot counts from 1: slot 4 is the 256 bytes from offset 768 on, slot 5 those from 1024 on.
QByteArray recordOf(const QByteArray& image, int slot)
{
    return image.mid(SlotImage::recordOffset(slot), SlotImage::RecordSize);
}

// A device, the link to it, the image and a transfer, with everything the transfer shows recorded.
class Rig {
public:
    explicit Rig(Timing timing = fastTiming())
    {
        // The link is given the simulator's port and connects at once, so the simulator has to be
        // running first.
        started = sim.start();
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()},
                                            timing, prompts);
        // ready() is asked right after construction, with no waiting in between, so the link has
        // to be up when this call returns.
        link->connectAtStart();
        transfer = std::make_unique<SlotTransfer>(*link, image);
        QObject::connect(transfer.get(), &SlotTransfer::statusChanged,
                         [this](const QString& text) { status.append(text); });
        QObject::connect(transfer.get(), &SlotTransfer::bytesChanged,
                         [this](const QString& text) { bytes.append(text); });
        // Receivers run in the order they were connected. A test that connects its own handler to
        // this signal later therefore finds the new row already in rows.
        QObject::connect(transfer.get(), &SlotTransfer::recordArrived, [this](int slot, const SlotRecord& record) {
            rows.append(slot);
            records.append(record.bytes());
        });
    }

    // Asserted before a transfer starts: without the link run() is refused, and the checks behind
    // it would fail for the wrong reason.
    bool ready() const { return started && link->linkIndicator(); }
    SimSlots& device() { return sim.feature<SimSlots>(); }

    DeviceOperation::Result run(SlotTransfer::Direction direction)
    {
        // One transfer object serves all three directions, so the direction has to be set before
        // run().
        transfer->setDirection(direction);
        return transfer->run();
    }

    // Members are destroyed in reverse order: the transfer goes before the image and the link it
    // works on, the link before the prompts and the simulator. Keep that order when adding a
    // member.
    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    SlotImage image;
    std::unique_ptr<SlotTransfer> transfer;
    QStringList status;
    QStringList bytes;
    // Slot numbers in order of arrival, repeats included; records holds the bytes of the same
    // arrival at the same index.
    QList<int> rows;
    QList<QByteArray> records;
    bool started = false;
};

TEST(SlotRead, AllSlotsInOrderFillTheImage)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    const auto result = rig.run(SlotTransfer::Direction::Read);

    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(rig.image.bytes(), demoSlotBytes());
    EXPECT_TRUE(rig.image.missingSlots().isEmpty());
    EXPECT_EQ(rig.status, (QStringList{QStringLiteral("Try to read out..."), QStringLiteral("Read from QVN34!")}));
    // The byte display starts at 0 before any record and then grows by 256 with each one, so entry
    // 5 reads 5 * 256 = 1280 and the last 63 * 256 = 16128.
    EXPECT_EQ(rig.bytes.constFirst(), QStringLiteral("0"));
    EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("16128  OK!"));
    EXPECT_EQ(rig.bytes.at(5), QStringLiteral("1280"));
    QList<int> expectedRows;
    for (int slot = 1; slot <= 63; ++slot)
        expectedRows.append(slot);
    EXPECT_EQ(rig.rows, expectedRows);
    EXPECT_TRUE(rig.prompts.shown.isEmpty()) << rig.prompts.texts().join(QLatin1Char('|')).toStdString();
    // Every request is the command byte alone.
    const QList<QByteArray> sent = rig.sim.commands();
    // A request names no slot, so the device decides which record comes next, and the number
    // inside the reply tells the transfer where to store it.
    ASSERT_EQ(sent.size(), 63);
    for (const QByteArray& command : sent)
        EXPECT_EQ(command, QByteArray(1, '\x10'));
    EXPECT_FALSE(rig.transfer->busy());
}

TEST(SlotRead, AReplyForAnotherSlotIsStoredWhereItsNumberSays)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    // The fourth request brings a record labelled slot 5; the fifth brings slot 5 itself.
    rig.device().setReplySlotAt(4, 5);
    // Copied while the read is still running, because the fifth reply overwrites the same 256
    // bytes.
    QByteArray storedAfterFourth;
    QObject::connect(rig.transfer.get(), &SlotTransfer::recordArrived, [&](int, const SlotRecord&) {
        if (rig.rows.size() == 4)
            storedAfterFourth = rig.image.bytes().mid(1024, 256);
    });
    const auto result = rig.run(SlotTransfer::Direction::Read);

    ASSERT_GE(rig.rows.size(), 5);
    EXPECT_EQ(rig.rows.mid(0, 5), (QList<int>{1, 2, 3, 5, 5}));
    // The wait for slot 4 ended with that reply: the read went straight on.
    EXPECT_EQ(rig.device().snapshot().readRequests, 63);
    // The record of slot 4 came under the label 5, so it first landed at (5 - 1) * 256 = 1024; the
    // real slot 5 then replaced it.
    EXPECT_EQ(storedAfterFourth, recordOf(demoSlotBytes(), 4));
    EXPECT_EQ(rig.image.bytes().mid(1024, 256), recordOf(demoSlotBytes(), 5));
    // Slot 4 never came: the list box keeps its text, the box after it says so.
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_FALSE(rig.image.holdsSlot(4));
    // The gap at (4 - 1) * 256 = 768 is filled with zeros so that the later slots keep their
    // offsets.
    EXPECT_EQ(rig.image.bytes().mid(768, 256), QByteArray(256, '\0'));
    EXPECT_EQ(rig.status.constLast(), QStringLiteral("Read from QVN34!"));
    EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("Not read from QVN34: slots 4")});
    EXPECT_EQ(rig.transfer->slotsNotRead(), QList<int>{4});
}

TEST(SlotRead, RepliesOfAnotherLengthStoreNothing)
{
    // 259 and 261 make frames of 263 and 265 bytes, off the word grid: taken by their length,
    // they hold up no reply behind them.
    for (const int length : {256, 260, 268, 8, 259, 261}) {
        // A proper reply is 264 bytes: the code word, the slot number word and the 256 record
        // bytes, as SlotReply below builds it. 260 and 268 miss that by one word, 259 and 261 are
        // not even multiples of four.
        SCOPED_TRACE(length);
        Rig rig;
        ASSERT_TRUE(rig.ready());
        rig.device().setReplyLengthAt(7, length);
        const auto result = rig.run(SlotTransfer::Direction::Read);

        EXPECT_EQ(result.outcome, Outcome::Failed);
        // Two boxes: one for the bad reply itself, one at the end that names the slots still
        // missing.
        EXPECT_EQ(rig.prompts.texts(), (QStringList{QStringLiteral("Error on reading!"),
                                                     QStringLiteral("Not read from QVN34: slots 7")}));
        EXPECT_FALSE(rig.rows.contains(7));
        EXPECT_FALSE(rig.image.holdsSlot(7));
        EXPECT_EQ(rig.image.bytes().mid(6 * 256, 256), QByteArray(256, '\0'));
        // That reply answered the request; the read went on with the next slot.
        EXPECT_EQ(rig.device().snapshot().readRequests, 63);
        EXPECT_TRUE(rig.image.holdsSlot(8));
    }
}

TEST(SlotRead, SlotNumbersOutsideTheTableAreIgnored)
{
    // 0 and 64 lie just outside 1 to 63. 0x10000001 would look like slot 1 if just its low byte
    // were read, so the number has to be judged at its full width.
    for (const quint32 number : {0u, 64u, 0x10000001u}) {
        SCOPED_TRACE(number);
        Rig rig;
        ASSERT_TRUE(rig.ready());
        rig.device().setReplySlotAt(3, number);
        const auto result = rig.run(SlotTransfer::Direction::Read);

        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_FALSE(rig.rows.contains(int(number)));
        // A number taken as an offset without a check would make the image grow: slot 64 would end
        // at 64 * 256 = 16384.
        EXPECT_EQ(rig.image.size(), 16128);
        EXPECT_EQ(rig.image.missingSlots(), QList<int>{3});
        // Unlike a reply of the wrong length, a wrong number brings no "Error on reading!", just
        // the list of missing slots.
        EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("Not read from QVN34: slots 3")});
        EXPECT_NE(rig.bytes.constLast(), QStringLiteral("768"));
    }
}

TEST(SlotRead, ASilentSlotCostsOneReplyInterval)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.device().setSilentAt(9);
    const auto result = rig.run(SlotTransfer::Direction::Read);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // One silent slot does not end the read: slot 10 is still asked for and answers, and so do the
    // rest.
    EXPECT_EQ(rig.device().snapshot().readRequests, 63);
    EXPECT_EQ(rig.transfer->slotsNotRead(), QList<int>{9});
    EXPECT_EQ(rig.status.constLast(), QStringLiteral("Read from QVN34!"));
}

// A device that stops answering after slot 40 is not asked for the 22 slots after the next:
// one reply interval for slot 41, the shorter probe for slot 42, and the read ends.
TEST(SlotRead, ADeviceThatFallsSilentIsAskedNoMore)
{
    Timing timing = fastTiming();
    // The two intervals are set far apart so that the clock can tell them from each other: 1000 +
    // 250 = 1250 ms stays below the limit of 2000 ms, while two full reply intervals would reach
    // it.
    timing.replyMs = 1000;
    timing.silenceProbeMs = 250;
    Rig rig(timing);
    ASSERT_TRUE(rig.ready());
    for (int k = 41; k <= 63; ++k)
        rig.device().setSilentAt(k);
    // Started when slot 40 arrives, so connecting and the forty good replies do not count towards
    // the limit.
    QElapsedTimer clock;
    QObject::connect(rig.transfer.get(), &SlotTransfer::recordArrived, [&clock](int slot, const SlotRecord&) {
        if (slot == 40)
            clock.start();
    });
    const auto result = rig.run(SlotTransfer::Direction::Read);

    ASSERT_TRUE(clock.isValid());
    EXPECT_LT(clock.elapsed(), 2 * timing.replyMs);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // Forty answered requests, then slot 41 and the probe for slot 42.
    EXPECT_EQ(rig.device().snapshot().readRequests, 42);
    QList<int> missing;
    for (int slot = 41; slot <= 63; ++slot)
        missing.append(slot);
    EXPECT_EQ(rig.transfer->slotsNotRead(), missing);
    // The timeout and the missing slots share one box, as two lines of it.
    EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("Timeout: Device doesn't respond!\n"
                                                              "Not read from QVN34: slots 41-63")});
    EXPECT_EQ(rig.status.constLast(), QStringLiteral("Read from QVN34!"));
    EXPECT_FALSE(rig.transfer->busy());
}

// A device that answers every command twice: the second answer meets no request and ends the
// transfer, saying what the device confirmed, instead of passing for the next slot's answer.
TEST(SlotTransferFaults, AnAnswerNoRequestWaitsForEndsTheTransfer)
{
    const QString fault = QStringLiteral("Protocol fault: QVN34 sent an answer that no request was waiting for.\n");
    // The first of the two answers is a valid one, so slot 1 counts as confirmed before its twin
    // ends the transfer.
    const QString first = fault + QStringLiteral("QVN34 confirmed slot 1 (256 bytes).");
    const QString all = fault + QStringLiteral("QVN34 confirmed slots 1-63 (16128 bytes).");
    // In the rows with a refused slot, 40 or 63, the transfer ends after its first command and
    // does not get that far, so the expected text is the same as without the refusal.
    const struct {
        const char* name;
        SlotTransfer::Direction direction;
        int refusedSlot;   // also refused there, as the last thing the device does wrong; 0: none
        int doubledSlot;   // only the answer to this slot comes twice; 0: every answer
        QString text;
        // Commands the device has received by the end: 1 when the very first answer is doubled, 63
        // when the last one is.
        int commands;
    } cases[] = {
        {"read", SlotTransfer::Direction::Read, 0, 0, fault + QStringLiteral("Not read from QVN34: slots 2-63"), 1},
        {"write", SlotTransfer::Direction::Write, 0, 0, first, 1},
        {"write, slot 63 refused", SlotTransfer::Direction::Write, 63, 0, first, 1},
        {"write, slot 40 refused", SlotTransfer::Direction::Write, 40, 0, first, 1},
        {"clear", SlotTransfer::Direction::Clear, 0, 0, first, 1},
        // No request follows the last one: its second answer must still be seen.
        {"write, the last slot's answer doubled", SlotTransfer::Direction::Write, 0, 63, all, 63},
        {"clear, the last slot's answer doubled", SlotTransfer::Direction::Clear, 0, 63, all, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.ready());
        // A write needs a full image or it is refused. The read starts from the same full image
        // and still has to report slots 2-63: what the image held before does not count as read.
        rig.image.replaceContent(otherSlots());
        // Answers the question a clear asks before it sends anything.
        rig.prompts.answers = {Prompts::Answer::Yes};
        if (c.doubledSlot > 0)
            rig.device().setDoubledWriteAnswer(c.doubledSlot);
        else
            rig.sim.setDoubled(true);
        if (c.refusedSlot > 0)
            rig.device().setWriteAnswer(c.refusedSlot, 6u);
        const auto result = rig.run(c.direction);

        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.text, c.text);
        ASSERT_FALSE(rig.prompts.texts().isEmpty());
        // Just the last box is compared, because a clear has shown its question before.
        EXPECT_EQ(rig.prompts.texts().constLast(), c.text);
        EXPECT_EQ(rig.sim.commands().size(), c.commands);
        if (c.direction != SlotTransfer::Direction::Read) {
            // Every command sent in these cases was confirmed once, so both counts agree; the
            // second answer must not be counted as another slot.
            EXPECT_EQ(rig.transfer->confirmedSlots(), c.commands);
        }
        // With all 63 slots confirmed the display may already have reached its final text, so this
        // holds for the shorter transfers alone.
        if (c.commands < SlotImage::SlotCount) {
            EXPECT_NE(rig.bytes.constLast(), QStringLiteral("16128  OK!"));
        }
        EXPECT_FALSE(rig.transfer->busy());
    }
}

TEST(SlotRead, ALostDeviceEndsTheReadWithinTheReplyInterval)
{
    Timing timing = fastTiming();
    // Long enough to make waiting visible: 54 slots at 3000 ms would take 162 s, while the limit
    // below is 6 s.
    timing.replyMs = 3000;
    Rig rig(timing);
    ASSERT_TRUE(rig.ready());
    // The device goes away for good after slot 9: the link drops and cannot come back.
    QObject::connect(rig.transfer.get(), &SlotTransfer::recordArrived, [&rig](int slot, const SlotRecord&) {
        if (slot == 9)
            rig.sim.stop();
    });
    QElapsedTimer clock;
    clock.start();
    const auto result = rig.run(SlotTransfer::Direction::Read);

    // Fifty-four more slots at one reply interval each would take minutes.
    EXPECT_LT(clock.elapsed(), 2 * timing.replyMs);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    QList<int> missing;
    for (int slot = 10; slot <= 63; ++slot)
        missing.append(slot);
    EXPECT_EQ(rig.transfer->slotsNotRead(), missing);
    // Searched for among the boxes instead of compared with the whole list, since the lost link
    // may bring boxes of its own.
    EXPECT_TRUE(rig.prompts.texts().contains(QStringLiteral("Not read from QVN34: slots 10-63")))
        << rig.prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rig.status.constLast(), QStringLiteral("Read from QVN34!"));
    EXPECT_FALSE(rig.transfer->busy());
}

TEST(SlotRead, WithoutTheLinkNothingHappens)
{
    // Built by hand because a Rig connects its link in the constructor.
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    SlotImage image;
    SlotTransfer transfer(link, image);
    QStringList status;
    QObject::connect(&transfer, &SlotTransfer::statusChanged, [&](const QString& text) { status.append(text); });
    for (const auto direction : {SlotTransfer::Direction::Read, SlotTransfer::Direction::Write}) {
        transfer.setDirection(direction);
        EXPECT_EQ(transfer.run().outcome, Outcome::Refused);
    }
    // The refusal comes before any status text, any box and any change to the image.
    EXPECT_TRUE(status.isEmpty());
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(image.isEmpty());
}

TEST(SlotWrite, EverySlotGoesOutAndIsConfirmed)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.image.replaceContent(otherSlots());
    const auto result = rig.run(SlotTransfer::Direction::Write);

    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(rig.device().content(), otherSlots());
    EXPECT_EQ(rig.transfer->confirmedSlots(), 63);
    EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("16128  OK!"));
    EXPECT_TRUE(rig.prompts.shown.isEmpty());
    const QList<QByteArray> sent = rig.sim.commands();
    ASSERT_EQ(sent.size(), 63);
    // Entry 4 is slot 5: the command byte 0x11, the slot number with its low byte first, then the
    // record from offset 4 * 256 = 1024. The explicit length 4 is needed because the literal
    // contains zero bytes.
    EXPECT_EQ(sent.at(4), QByteArray("\x11\x05\x00\x00", 4) + otherSlots().mid(1024, 256));
    EXPECT_EQ(rig.image.bytes(), otherSlots());
}

TEST(SlotWrite, ARefusalOrSilenceAtSlotFourEndsTheWrite)
{
    // Two different refusal codes and, as nullopt, no answer at all: the write has to end the same
    // way for all three. The trace shows the silent case as -1.
    const std::vector<std::optional<quint32>> answers = {85u, 6u, std::nullopt};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer ? int(*answer) : -1);
        Rig rig;
        ASSERT_TRUE(rig.ready());
        rig.image.replaceContent(otherSlots());
        rig.device().setWriteAnswer(4, answer);
        const auto result = rig.run(SlotTransfer::Direction::Write);

        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(rig.prompts.texts(), QStringList{QStringLiteral("Error on saving!")});
        // Stays at the three confirmed slots, 3 * 256 = 768; the slot that was refused is not
        // added.
        EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("768"));
        EXPECT_EQ(rig.transfer->confirmedSlots(), 3);
        // The fourth write did reach the device and was turned down there; no fifth one followed.
        EXPECT_EQ(rig.device().snapshot().writes, 4);
        EXPECT_EQ(rig.sim.commands().size(), 4);
        EXPECT_EQ(rig.device().content().left(768), otherSlots().left(768));
        EXPECT_EQ(rig.device().content().mid(768), demoSlotBytes().mid(768));
    }
}

TEST(SlotWrite, NeverSendsASlotThatWasNotRead)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    // A short file: slots 1 to 4 and half of slot 5.
    rig.image.replaceContent(otherSlots().left(4 * 256 + 100));
    const auto result = rig.run(SlotTransfer::Direction::Write);

    // Slots 1 to 4 are complete and could be sent, but one missing slot refuses the whole write,
    // so the device is not left with a mix. Slot 5 with 100 of its 256 bytes counts as missing.
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_EQ(rig.prompts.texts(),
              QStringList{QStringLiteral("Nothing sent: slots 5-63 were read neither from a file nor from QVN34")});
    EXPECT_EQ(rig.sim.commands().size(), 0);
    EXPECT_EQ(rig.device().content(), demoSlotBytes());
}

TEST(SlotClear, NoSendsNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.prompts.answers = {Prompts::Answer::No};
    const auto result = rig.run(SlotTransfer::Direction::Clear);

    EXPECT_EQ(result.outcome, Outcome::Refused);
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_EQ(rig.prompts.shown.at(0).text, QStringLiteral("Wirklich alle Speicherplätze im QVN34 löschen?"));
    EXPECT_EQ(rig.prompts.shown.at(0).buttons, Prompts::Buttons::YesNo);
    // Lets the event loop run for a while, so that a command sent by mistake would reach the
    // simulator before the count is checked.
    pumpFor(50);
    EXPECT_EQ(rig.sim.commands().size(), 0);
    EXPECT_EQ(rig.device().content(), demoSlotBytes());
}

TEST(SlotClear, YesClearsTheDeviceAndLeavesTheImage)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.image.replaceContent(otherSlots());
    rig.prompts.answers = {Prompts::Answer::Yes};
    const auto result = rig.run(SlotTransfer::Direction::Clear);

    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(rig.device().content(), QByteArray(16128, '\0'));
    // A clear sends zero records of its own and does not take them from the image, which stays
    // available for a later write.
    EXPECT_EQ(rig.image.bytes(), otherSlots());
    // Entry 62 is slot 63, 0x3f, followed by a record of 256 zero bytes.
    EXPECT_EQ(rig.sim.commands().at(62), QByteArray("\x11\x3f\x00\x00", 4) + QByteArray(256, '\0'));
    EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("16128  OK!"));
}

TEST(SlotClear, ARefusalShowsTheClearsOwnText)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.prompts.answers = {Prompts::Answer::Yes};
    rig.device().setWriteAnswer(2, 85u);
    const auto result = rig.run(SlotTransfer::Direction::Clear);

    EXPECT_EQ(result.outcome, Outcome::Failed);
    // The same refusal that gives "Error on saving!" in a write; here the question comes first and
    // the text is the clear's own.
    EXPECT_EQ(rig.prompts.texts(), (QStringList{QStringLiteral("Wirklich alle Speicherplätze im QVN34 löschen?"),
                                                 QStringLiteral("Fehler beim Speichern!")}));
    // Slot 1 was cleared before slot 2 was refused, and it stays cleared: nothing is rolled back.
    EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("256"));
    EXPECT_EQ(rig.device().content().left(256), QByteArray(256, '\0'));
    EXPECT_EQ(rig.device().content().mid(256), demoSlotBytes().mid(256));
}

TEST(SlotReply, OnlyInTheCommonTable)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    // While the recorder table applies, code 16 is nobody's: it stores nothing.
    rig.link->replies().setRoutingTable(RoutingTable::Recorder);
    // Code 16, slot number 2 and a record, handed straight to the reply handler, so no request and
    // no device take part.
    QByteArray item = Wire::wordBytes(16) + Wire::wordBytes(2) + otherSlots().mid(256, 256);
    rig.link->replies().handleFrame(reinterpret_cast<const quint8*>(item.constData()), int(item.size()));
    EXPECT_TRUE(rig.rows.isEmpty());
    EXPECT_FALSE(rig.image.holdsSlot(2));

    rig.link->replies().setRoutingTable(RoutingTable::Common);
    // Still -1 after the first frame: under the other table the transfer did not see it at all.
    // The same bytes must then count as soon as the table changes.
    ASSERT_EQ(rig.transfer->lastReply(), -1);
    rig.link->replies().handleFrame(reinterpret_cast<const quint8*>(item.constData()), int(item.size()));
    EXPECT_EQ(rig.rows, QList<int>{2});
    EXPECT_EQ(rig.transfer->lastReply(), 0);
    // The image reaches to the end of slot 2, 2 * 256 = 512, although slot 1 never came.
    EXPECT_EQ(rig.image.size(), 512);
    EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("512"));
}

}  // namespace
