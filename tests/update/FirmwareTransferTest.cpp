/*
 * Runs firmware transfers against a simulated device on the local machine and checks what the
 * program shows, what goes over the wire and what image the device ends up with. A rig starts the
 * simulator, links to it and records the labels and percentages that the transfer reports, while
 * scripted prompts stand in for the user. The device tests set up the device's behaviour first,
 * then make one blocking call that returns the outcome. Handlers on the label signals steer the
 * device while that call is still running, so the tests depend on the order of events rather than
 * on delays. The last test needs no device and covers only the choice of a file and the dialog
 * settings it shares.
 */
#include "link/DeviceConnection.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"
#include "support/ReplyProbe.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "update/FileOpenDialog.h"
#include "update/FirmwareBlocks.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Outcome = DeviceOperation::Outcome;

constexpr auto Qvn = UpdateTarget::QvnSoftware;
constexpr auto Lan = UpdateTarget::LanDriver;
constexpr auto Kcu = UpdateTarget::KcuFirmware;

// The tests compare these texts as whole strings, so a changed word or punctuation mark in the
// program has to be changed here too.
const QString Success = QStringLiteral("File transfer finished successfully!");
const QString NotLoaded = QStringLiteral("File cannot be loaded into QVN!");
const QString Timeout = QStringLiteral("Timeout: Device doesn't respond!");
const QString NotSaved = QStringLiteral("NACK_RX_Queue: Configuration can not be saved!");
const QString DriverException = QStringLiteral("Exception caused by device driver!");
const QString NotFound = QStringLiteral("Access Point QVN3x not found!");
// Also the trigger for the handlers that end an endless erase or answer during it. If the
// program's label stops matching this text, those handlers do not fire and the erase goes on
// without them.
const QString ClearingMemory = QStringLiteral("Clearing memory:");
const QString BytesSent = QStringLiteral("Bytes sent:");

// Bytes that differ from the filler and from their neighbours.
QByteArray imageOf(int size)
{
    // The pattern repeats every 251 bytes, which does not line up with 256-byte blocks. Block 0
    // starts with 3, while block 1 starts with (256 * 7 + 3) % 251 = 38, so swapped or repeated
    // blocks make the comparison fail.
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    return image;
}

// Both ends are included. With to below from the list is empty, which a caller relies on when no
// erase tick was shown: numbers(1, 0) has no entries.
QStringList numbers(int from, int to)
{
    QStringList list;
    for (int n = from; n <= to; ++n)
        list.append(QString::number(n));
    return list;
}

// A device, the link to it and a transfer, with everything the transfer reports recorded.
class Rig {
public:
    // A constructor cannot use the ASSERT macros, so a failed start is only remembered here. Tests
    // have to assert ready() before they touch the device or the transfer.
    explicit Rig(Timing timing = fastTiming())
    {
        // The simulator has to start first, because the link's settings on the next line ask it
        // for its port.
        started = sim.start();
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()},
                                            timing, prompts);
        link->connectAtStart();
        transfer = std::make_unique<FirmwareTransfer>(*link);
        // Connected without a receiver object, so the recorders run directly inside the emit. They
        // are connected before any handler a test adds, so such a handler finds its text already
        // recorded.
        QObject::connect(transfer.get(), &FirmwareTransfer::bytesLabelChanged,
                         [this](const QString& text) { bytes.append(text); });
        QObject::connect(transfer.get(), &FirmwareTransfer::sendLabelChanged,
                         [this](const QString& text) { sendLabels.append(text); });
        QObject::connect(transfer.get(), &FirmwareTransfer::progressChanged,
                         [this](const DeviceOperation::Progress& value) { progress.append(value.percent); });
    }

    // Needs both halves: a simulator that started and a link whose connection attempt has switched
    // the indicator on.
    bool ready() const { return started && link->linkIndicator(); }
    SimFirmware& device() { return sim.feature<SimFirmware>(); }

    // The erase ends the moment the program shows that it has begun: the go-ahead is handled
    // before the 0 can arrive, however slow the machine is.
    void finishEraseOnceItBegins()
    {
        // Meant to go with EndlessErase, which leaves it to the test to end the erase. The
        // connection stays for the life of the transfer object and fires on every showing of the
        // label.
        QObject::connect(transfer.get(), &FirmwareTransfer::sendLabelChanged, [this](const QString& text) {
            if (text == ClearingMemory)
                device().finishErase();
        });
    }

    // Calls act once when `L_Bytes` shows text, before the program goes on.
    void whenBytesShow(const QString& text, std::function<void()> act)
    {
        // Shared because the flag has to outlive this call and be writable from the handler, whose
        // captures are const. It guards against texts that come twice: "0", for instance, is shown
        // at the begin and again after the erase.
        auto done = std::make_shared<bool>(false);
        QObject::connect(transfer.get(), &FirmwareTransfer::bytesLabelChanged,
                         [text, act = std::move(act), done](const QString& shown) {
                             // The flag is set before act runs, so act may itself cause the same
                             // text to be shown without being called a second time.
                             if (shown == text && !*done) {
                                 *done = true;
                                 act();
                             }
                         });
    }

    // Everything sent since the link came up, made visible by a marker sent after it: the
    // connection keeps the order, and the device records a command before it answers it, so once
    // the marker's answer is in, nothing sent before is missing and nothing is still being added.
    QList<QByteArray> sentSoFar()
    {
        const QByteArray marker(1, '\x55');
        // The probe has to exist before the marker is sent, or it could miss the answer. Its last
        // value stays -1 until a reply arrives, and the marker 0x55 is expected to come back as
        // 85.
        ReplyProbe probe(*link);
        link->send(marker);
        if (!waitFor([&] { return probe.last != -1; }) || probe.last != 85)
            ADD_FAILURE() << "the marker was not answered";
        // The marker is taken off again, so callers count and compare only what was sent before
        // it. ADD_FAILURE is used because the ASSERT macros need a function that returns void.
        QList<QByteArray> sent = sim.commands();
        if (!sent.isEmpty() && sent.constLast() == marker)
            sent.removeLast();
        else
            ADD_FAILURE() << "the marker did not arrive last";
        return sent;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the transfer
    // goes before the link it was built on, and the link before the prompts and the simulator it
    // was given.
    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<FirmwareTransfer> transfer;
    QStringList bytes;
    QStringList sendLabels;
    QList<int> progress;
    bool started = false;
};

// ---------------------------------------------------------------------------------------------
// Whole transfers

struct WholeCase {
    // Becomes the last part of the test's name, so it has to be unique in its list and made of
    // letters and digits.
    const char* name;
    UpdateTarget target;
    int size;
    // Lan and Kcu need the image size divided by the block size, rounded up: 3000 Kcu bytes at
    // 1435 a block make 3. Qvn sends 3 more than its image needs: 300 bytes fill 2 blocks of 256,
    // so 5 are expected.
    qint64 blocks;   // after the begin command
};

class WholeTransfer : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeTransfer, ImageArrivesWholeAndEqual)
{
    const WholeCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.ready());
    // The erase is endless until the handler on the next line ends it, so the result does not
    // depend on how long a simulated erase would last.
    rig.device().setErase(SimFirmware::EndlessErase);
    rig.finishEraseOnceItBegins();

    const QByteArray image = imageOf(c.size);
    const QString name = QStringLiteral("Kelto_V109.VXB");
    EXPECT_EQ(rig.transfer->transfer(c.target, image, name).outcome, Outcome::Done);

    EXPECT_EQ(rig.prompts.texts(), QStringList{Success});
    const SimFirmware::Snapshot device = rig.device().snapshot();
    // The device keeps its own list of what it found wrong. Checking it first puts its wording in
    // the output before the plain comparisons below fail.
    EXPECT_TRUE(device.faults.isEmpty()) << device.faults.join('\n').toStdString();
    EXPECT_TRUE(device.complete);
    EXPECT_EQ(device.target, c.target);
    EXPECT_EQ(device.announcedSize, quint32(c.size));
    EXPECT_EQ(device.blocksReceived, c.blocks);
    EXPECT_EQ(device.image, image);
    if (c.target == Qvn) {
        // The length is given because the text begins with two zero bytes, at which a plain C
        // string would end. Those 2 and the 10 characters of the name without its extension make
        // up the 12.
        EXPECT_EQ(device.nameField, QByteArray("\0\0Kelto_V109", 12));
    }

    // `L_Bytes` ends with the bytes of the whole blocks, the bar full (an empty image shows 0).
    const qint64 whole = c.size == 0 ? 0 : (c.size + imageBytesPerBlock(c.target) - 1)
                                               / imageBytesPerBlock(c.target) * imageBytesPerBlock(c.target);
    // Whole blocks are counted, not image bytes: 1000 Lan bytes fill 4 blocks of 256, so the label
    // ends at 1024. An exact fit adds nothing: 2870 Kcu bytes are 2 blocks and end at 2870.
    ASSERT_FALSE(rig.bytes.isEmpty());
    EXPECT_EQ(rig.bytes.constLast(), QString::number(whole));
    ASSERT_FALSE(rig.progress.isEmpty());
    EXPECT_EQ(rig.progress.constLast(), c.size == 0 ? 0 : 100);
    // A finished transfer must leave nothing pending. A timer still running could fire later and
    // report a timeout for a transfer that has already succeeded.
    EXPECT_FALSE(rig.transfer->awaitingAnswer());
    EXPECT_FALSE(rig.transfer->replyTimer().isActive());
    EXPECT_FALSE(rig.transfer->eraseTicker().isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WholeTransfer,
    ::testing::Values(WholeCase{"Lan1000", Lan, 1000, 4},
                      // 130 blocks: the sequence byte wraps from 0xFF to 0x80.
                      WholeCase{"LanSequenceWraps", Lan, 130 * 256, 130},
                      WholeCase{"LanEmpty", Lan, 0, 0},
                      WholeCase{"Qvn300", Qvn, 300, 3 + 2},
                      WholeCase{"Qvn1001", Qvn, 1001, 3 + 4},
                      WholeCase{"Qvn10k", Qvn, 10000, 3 + 40},
                      WholeCase{"Kcu3000", Kcu, 3000, 3},
                      WholeCase{"KcuWholeBlocks", Kcu, 2 * 1435, 2}),
    [](const ::testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

// Follows one transfer through its whole sequence of labels, percentages, busy signals and wire
// blocks, where the parameterized test above looks mainly at the end state.
TEST(FirmwareTransfer, LanDriverOf1000BytesShowsEveryStep)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    rig.finishEraseOnceItBegins();

    // Busy: "Start", "Synchronize" and the page control unusable.
    QSignalSpy busy(rig.transfer.get(), &FirmwareTransfer::busyChanged);
    // Sampled while the box is being shown, since afterwards both signals have arrived and the
    // order is lost. Exactly one signal, carrying true, means the controls have not been released
    // yet.
    bool disabledAtTheBox = false;
    rig.prompts.onMessage = [&](const ScriptedPrompts::Shown&) {
        disabledAtTheBox = busy.count() == 1 && busy.at(0).at(0).toBool();
    };

    EXPECT_EQ(rig.transfer->transfer(Lan, imageOf(1000), QStringLiteral("LanDrv_V103.BIN")).outcome, Outcome::Done);

    // "0" at the begin; erase ticks may show before the go-ahead's acknowledgement; then B.
    ASSERT_GE(rig.bytes.size(), 6);
    EXPECT_EQ(rig.bytes.first(), QStringLiteral("0"));
    // What is left after taking off the first "0" and the last five entries are the erase ticks.
    // With 9 entries that gives 3 ticks, which must read 1, 2, 3; with 6 entries there are none
    // and both lists are empty.
    const QStringList ticks = rig.bytes.mid(1, rig.bytes.size() - 6);
    EXPECT_EQ(ticks, numbers(1, int(ticks.size())));
    EXPECT_EQ(rig.bytes.mid(rig.bytes.size() - 5),
              (QStringList{"0", "256", "512", "768", "1024"}));
    // Percentages are cut, not rounded: 256 of 1000 is 25.6 and shows 25, 768 shows 76. The last
    // block would give 102 and is held at 100. Erase ticks add no entries, so the list is the same
    // however many there were.
    EXPECT_EQ(rig.progress, (QList<int>{0, 0, 25, 51, 76, 100}));
    // "Bytes sent:" is shown again from the second block on.
    EXPECT_EQ(rig.sendLabels, (QStringList{ClearingMemory, BytesSent, BytesSent, BytesSent}));

    EXPECT_TRUE(disabledAtTheBox) << "Start, Synchronize and the pages stay disabled until the box";
    // Only now, after the call has returned, is the second signal expected: busy goes on once and
    // off once.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());

    // The blocks on the wire, byte for byte.
    const QList<QByteArray> sent = rig.sentSoFar();
    // The begin command has index 0, so the index of a data block is also its number. Block k
    // starts at image offset 256 * (k - 1); the fourth starts at 768 and has only 232 image bytes
    // left to carry.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent.at(0), FirmwareBlocks::beginCommand(Lan, 1000));
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(sent.at(k), FirmwareBlocks::lanDataBlock(imageOf(1000), 256 * (k - 1), k)) << "block " << k;
}

// Checks both sides of the limit. 256 bytes fit one image block, so the label has no reason to
// change; byte 257 needs a second block, and with it "Bytes sent:" appears.
TEST(FirmwareTransfer, QvnSoftwareKeepsClearingMemoryUpTo256Bytes)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    rig.finishEraseOnceItBegins();
    EXPECT_EQ(rig.transfer->transfer(Qvn, imageOf(256), QStringLiteral("Kelto_V109.VXB")).outcome, Outcome::Done);
    EXPECT_EQ(rig.sendLabels, QStringList{ClearingMemory});

    // A fresh rig, so that the labels recorded for the first transfer do not mix with these.
    Rig second;
    ASSERT_TRUE(second.ready());
    second.device().setErase(SimFirmware::EndlessErase);
    second.finishEraseOnceItBegins();
    EXPECT_EQ(second.transfer->transfer(Qvn, imageOf(257), QStringLiteral("Kelto_V109.VXB")).outcome, Outcome::Done);
    EXPECT_EQ(second.sendLabels, (QStringList{ClearingMemory, BytesSent}));
}

// ---------------------------------------------------------------------------------------------
// The erase

TEST(FirmwareTransfer, EraseWithRepliesStillErasing)
{
    // No ticks here: each 85 alone moves `L_Bytes`.
    Timing timing = fastTiming();
    timing.eraseTickMs = 60000;
    Rig rig(timing);
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    // Starts a chain in which each answer triggers the next: the label brings the first 85, which
    // shows "1", that brings the second, and so on until "3" ends the erase. Then "0" is shown
    // again and the two blocks of the 300-byte image follow.
    QObject::connect(rig.transfer.get(), &FirmwareTransfer::sendLabelChanged, [&](const QString& text) {
        if (text == ClearingMemory)
            rig.device().sayStillErasing();
    });
    bool tickerStopped = false;
    rig.whenBytesShow(QStringLiteral("1"), [&] {
        // Looked at as soon as the first 85 has been counted, because the ticker has to be off
        // from then on, not merely at the end of the transfer.
        tickerStopped = !rig.transfer->eraseTicker().isActive();
        rig.device().sayStillErasing();
    });
    rig.whenBytesShow(QStringLiteral("2"), [&] { rig.device().sayStillErasing(); });
    rig.whenBytesShow(QStringLiteral("3"), [&] { rig.device().finishErase(); });
    EXPECT_EQ(rig.transfer->transfer(Lan, imageOf(300), QStringLiteral("LanDrv_V103.BIN")).outcome, Outcome::Done);
    EXPECT_EQ(rig.bytes, (QStringList{"0", "1", "2", "3", "0", "256", "512"}));
    EXPECT_TRUE(tickerStopped);
    EXPECT_EQ(rig.device().snapshot().image, imageOf(300));
    EXPECT_EQ(rig.prompts.texts(), QStringList{Success});
}

// After an 85 no erase tick keeps the wait going; the reply timer still ends it.
TEST(FirmwareTransfer, SilenceAfterStillErasingEndsWithTimeout)
{
    Timing timing = fastTiming();
    // A tick a minute away cannot come into play, so the "1" expected below can only be the count
    // of the single 85.
    timing.eraseTickMs = 60000;
    Rig rig(timing);
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    QObject::connect(rig.transfer.get(), &FirmwareTransfer::sendLabelChanged, [&](const QString& text) {
        if (text == ClearingMemory)
            rig.device().sayStillErasing();
    });
    // The device says 85 once and then nothing, and no handler ends the erase. The wait therefore
    // has to run out with the timeout text and without a single block sent.
    EXPECT_EQ(rig.transfer->transfer(Lan, imageOf(300), QStringLiteral("LanDrv_V103.BIN")).outcome, Outcome::Failed);
    EXPECT_EQ(rig.prompts.texts(), QStringList{Timeout});
    EXPECT_EQ(rig.bytes, (QStringList{"0", "1"}));
    EXPECT_EQ(rig.device().snapshot().blocksReceived, 0);
}

TEST(FirmwareTransfer, EraseRunningOutAfter120Ticks)
{
    Timing timing = fastTiming();
    // Short ticks keep the test quick: 120 of them take about 0.6 seconds. No handler ends the
    // erase here, so the transfer has to give up by itself.
    timing.eraseTickMs = 5;
    Rig rig(timing);
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    // Collects the result over all ticks, so one wrong interval anywhere makes it false for good.
    // "0" and "1" are left out, because no earlier tick has restarted the timer by then.
    bool keptAlive = true;
    QObject::connect(rig.transfer.get(), &FirmwareTransfer::bytesLabelChanged, [&](const QString& text) {
        // The tick shows its number before it restarts the reply timer; the previous tick's
        // restart is what must hold now.
        if (text.toInt() >= 2)
            keptAlive = keptAlive && rig.transfer->replyTimer().interval() == timing.eraseKeepAliveMs;
    });

    EXPECT_EQ(rig.transfer->transfer(Kcu, imageOf(3000), QStringLiteral("Kcu_V1.BIN")).outcome, Outcome::Failed);
    EXPECT_EQ(rig.bytes, QStringList{"0"} + numbers(1, 120));
    // The text tells the two endings apart. Ticks keep the reply timer from expiring, so running
    // out of ticks gives "cannot be loaded" and not the timeout text.
    EXPECT_EQ(rig.prompts.texts(), QStringList{NotLoaded});
    EXPECT_TRUE(keptAlive);
    EXPECT_FALSE(rig.transfer->eraseTicker().isActive());
    EXPECT_FALSE(rig.transfer->replyTimer().isActive());
    EXPECT_EQ(rig.sentSoFar(), QList<QByteArray>{FirmwareBlocks::beginCommand(Kcu, 3000)});
}

// ---------------------------------------------------------------------------------------------
// Endings other than success

struct FaultCase {
    const char* name;
    // Left empty, the device gives its usual go-ahead and the erase begins.
    std::optional<quint32> beginAnswer;   // instead of 90
    // 0 stands for the answer that asks for the first block after the erase; n from 1 up is the
    // answer to data block n.
    qint64 block;                         // the block whose answer is replaced (-1: none)
    std::optional<quint32> answer;        // nullopt: silence
    QString text;
    // Counts acknowledged blocks only. When the answer to block 2 is a refusal, one block has been
    // acknowledged and the label stays at "256", although two were sent. A second 90 at the same
    // place puts it back to "0".
    QString lastBytes;                    // `L_Bytes` at the end
    qint64 blocksSent;
};

class TransferFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TransferFaults, EndWithTheirTexts)
{
    const FaultCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    rig.finishEraseOnceItBegins();
    if (c.beginAnswer)
        rig.device().setBeginAnswer(*c.beginAnswer);
    // With -1 the answer field is not looked at, so the empty value in those cases does not mean
    // silence.
    if (c.block >= 0)
        rig.device().setAnswerAt(c.block, c.answer);

    EXPECT_EQ(rig.transfer->transfer(Lan, imageOf(1000), QStringLiteral("LanDrv_V103.BIN")).outcome, Outcome::Failed);
    EXPECT_EQ(rig.prompts.texts(), QStringList{c.text});
    ASSERT_FALSE(rig.bytes.isEmpty());
    EXPECT_EQ(rig.bytes.constLast(), c.lastBytes);
    EXPECT_FALSE(rig.transfer->awaitingAnswer());
    EXPECT_FALSE(rig.transfer->replyTimer().isActive());
    EXPECT_FALSE(rig.transfer->eraseTicker().isActive());
    // Nothing more goes out once the transfer has ended.
    EXPECT_EQ(rig.sentSoFar().size(), 1 + c.blocksSent);
    // Compares the device's own count with the wire. The begin command is not a block, which is
    // why the check above adds 1 and this one does not.
    EXPECT_EQ(rig.device().snapshot().blocksReceived, c.blocksSent);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TransferFaults,
    ::testing::Values(
        FaultCase{"BeginAnsweredWith0", 0u, -1, {}, NotSaved, "0", 0},
        FaultCase{"BeginAnsweredWith85", 85u, -1, {}, NotSaved, "0", 0},
        FaultCase{"BeginRefusedByTheDevice", 3u, -1, {}, NotLoaded, "0", 0},
        FaultCase{"SecondGoAheadInsteadOfTheFirstRequest", std::nullopt, 0, 90u, DriverException, "0", 0},
        FaultCase{"SecondGoAheadMidway", std::nullopt, 2, 90u, DriverException, "0", 2},
        FaultCase{"Nack1Midway", std::nullopt, 2, 1u, NotLoaded, "256", 2},
        FaultCase{"Nack5Midway", std::nullopt, 2, 5u, NotLoaded, "256", 2},
        FaultCase{"Nack6OnTheLastBlock", std::nullopt, 4, 6u, NotLoaded, "768", 4},
        FaultCase{"SilenceMidway", std::nullopt, 3, std::nullopt, Timeout, "512", 3}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Without a go-ahead the transfer gets no further than the "0" shown at the begin. The missing
// "Clearing memory:" label shows that it waits for the device's answer and not just for the
// command to be sent.
TEST(FirmwareTransfer, NoGoAheadWhenTheDeviceIsSilent)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.sim.setSilent(true);
    EXPECT_EQ(rig.transfer->transfer(Qvn, imageOf(100), QStringLiteral("Kelto_V109.VXB")).outcome, Outcome::Failed);
    EXPECT_EQ(rig.prompts.texts(), QStringList{Timeout});
    EXPECT_EQ(rig.bytes, QStringList{"0"});
    EXPECT_TRUE(rig.sendLabels.isEmpty());
}

TEST(FirmwareTransfer, FailedSendReportsOnce)
{
    Rig rig;
    ASSERT_TRUE(rig.ready());
    rig.device().setErase(SimFirmware::EndlessErase);
    rig.finishEraseOnceItBegins();
    // The device goes away for good while the program handles the first block's acknowledgement,
    // so the second block finds no connection. No events run meanwhile: the program still sees
    // its indicator on and really tries to write.
    rig.whenBytesShow(QStringLiteral("256"), [&] {
        rig.sim.stop();
        // Sleeps instead of running events, so the program cannot learn of the loss before it
        // writes. The limit of 10 seconds keeps the test from hanging if the connection does not
        // drop.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (rig.link->connection().isConnected() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_EQ(rig.transfer->transfer(Lan, imageOf(1000), QStringLiteral("LanDrv_V103.BIN")).outcome, Outcome::Failed);
    // Two messages for one failure, in this order: first that the access point is not found, then
    // that the file cannot be loaded. The failed send leaves 5 as the last reply, a value that
    // gives the same second text when the device sends it.
    EXPECT_EQ(rig.prompts.texts(), (QStringList{NotFound, NotLoaded}));
    EXPECT_FALSE(rig.link->linkIndicator());
    EXPECT_EQ(rig.transfer->lastReply(), 5);
    EXPECT_EQ(rig.bytes.constLast(), QStringLiteral("256"));
    // Lets events that are still waiting run, such as a late notice of the lost connection, to
    // show that they do not bring up the first message again.
    pumpFor(50);
    EXPECT_EQ(rig.prompts.count(NotFound), 1);
}

// ---------------------------------------------------------------------------------------------
// "Start": the checks before anything is sent

class StartChecks : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests below can use the
    // rig and the folder without asking ready() again.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(rig.ready());
        rig.device().setErase(SimFirmware::EndlessErase);
        rig.finishEraseOnceItBegins();
    }

    QString write(const QString& name, const QByteArray& content) { return writeFile(dir.filePath(name), content); }

    // The dialog has to be declared before the choice, which is built on it.
    QTemporaryDir dir;
    Rig rig;
    FileOpenDialog dialog;
    ImageChoice choice{dialog};
};

TEST_F(StartChecks, NoFileGoneFileOrNoLinkSendNothing)
{
    const QString noFile = QStringLiteral("No connection or file available!");
    choice.selectTarget(Lan);
    EXPECT_EQ(rig.transfer->start(choice).outcome, Outcome::Refused);

    // The file is removed after it was chosen, so the check has to look at the disk when "Start"
    // is pressed and not only when the path is set.
    const QString path = write(QStringLiteral("LanDrv_V103.BIN"), imageOf(100));
    choice.setFile(path);
    QFile::remove(path);
    EXPECT_EQ(rig.transfer->start(choice).outcome, Outcome::Refused);

    choice.setFile(dir.path());   // a folder is no file
    EXPECT_EQ(rig.transfer->start(choice).outcome, Outcome::Refused);

    // A good file again, so that the missing link is the only thing left to refuse.
    choice.setFile(write(QStringLiteral("LanDrv_V103.BIN"), imageOf(100)));
    rig.link->setLinkIndicator(false);
    EXPECT_EQ(rig.transfer->start(choice).outcome, Outcome::Refused);

    EXPECT_EQ(rig.prompts.texts(), (QStringList{noFile, noFile, noFile, noFile}));
    // Switched back on before the next line, because sentSoFar() sends its marker over this link
    // and waits for the answer.
    rig.link->setLinkIndicator(true);
    EXPECT_TRUE(rig.sentSoFar().isEmpty());
}

TEST_F(StartChecks, UnreadableFileShowsTheSystemsReason)
{
    // Exists as a regular file and opens, but reading it fails, whoever runs the test.
    choice.selectTarget(Lan);
    choice.setFile(QStringLiteral("/proc/self/mem"));
    EXPECT_EQ(rig.transfer->start(choice).outcome, Outcome::Refused);
    // Stops here if no box was shown, since the lines below take the first entry.
    ASSERT_EQ(rig.prompts.shown.size(), 1);
    EXPECT_EQ(rig.prompts.shown.at(0).icon, Prompts::Icon::Error);
    const QString text = rig.prompts.shown.at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot read file \"/proc/self/mem\": "))) << text.toStdString();
    // The system's wording is not fixed here. The text only has to be longer than our own
    // beginning, which means that some reason follows it.
    EXPECT_GT(text.size(), QStringLiteral("Cannot read file \"/proc/self/mem\": ").size());
    EXPECT_TRUE(rig.sentSoFar().isEmpty());
}

struct CheckCase {
    const char* name;
    // Empty leaves the choice without a target, as it is before the user picks one.
    std::optional<UpdateTarget> target;
    const char* fileName;
    const char* identity;
    // One entry for each question, used in order. A case that is stopped by the first question
    // lists only that answer.
    std::vector<Prompts::Answer> answers;
    QStringList shown;   // in order; a leading "~" marks a part of one of our own texts
    Outcome outcome;
};

class StartCheckCases : public StartChecks, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StartCheckCases, AskOrRefuseInOrder)
{
    const CheckCase& c = GetParam();
    if (c.target)
        choice.selectTarget(*c.target);
    choice.setFile(write(QLatin1String(c.fileName), imageOf(700)));
    rig.link->replies().setIdentityText(QLatin1String(c.identity));
    for (Prompts::Answer a : c.answers)
        rig.prompts.answers.push_back(a);

    EXPECT_EQ(rig.transfer->start(choice).outcome, c.outcome);
    const QStringList texts = rig.prompts.texts();
    // Has to stop the test on a mismatch, because the loop reads both lists with the same index.
    // The failure prints all the texts that were shown.
    ASSERT_EQ(texts.size(), c.shown.size()) << texts.join(" | ").toStdString();
    for (int i = 0; i < texts.size(); ++i) {
        if (c.shown.at(i).startsWith(QLatin1Char('~')))
            EXPECT_TRUE(texts.at(i).contains(c.shown.at(i).mid(1))) << texts.at(i).toStdString();
        else
            EXPECT_EQ(texts.at(i), c.shown.at(i));
    }
    // A transfer that was agreed to must deliver the file's content; a refused one must not have
    // sent even the begin command.
    if (c.outcome == Outcome::Done) {
        EXPECT_EQ(rig.device().snapshot().image, imageOf(700));
    } else {
        EXPECT_TRUE(rig.sentSoFar().isEmpty());
        if (c.outcome == Outcome::Refused && !c.target) {
            EXPECT_EQ(rig.transfer->result().text, QStringLiteral("No Target selected!"));
        }
    }
}

// After the two versions compared: "The device runs V09; \"Kelto_V105.VXB\" holds V05. File ...".
const QString Older = QStringLiteral("The device runs V09; \"Kelto_V105.VXB\" holds V05. File contains older firmware "
                                     "than installed, do you really want to install the old version (could drive the "
                                     "Kelto unaccessible)?");
// File V105 counts as 05 and the device's V109 as 09. 05 is below the installed version and also
// below 09, so with LAN V03 both questions come, this one second. V109 is neither, and goes
// through without a question.
const QString OldFirmware = QStringLiteral("File contains old firmware not compatible with newer LAN driver, "
                                           "please install firmware Vx09 or higher! Continue?");
// Asked on its own in its case: LAN V02 is below V03, while file V110, counted as 10, is newer
// than the device's 08 and not below 09, so neither of the other two questions applies.
const QString OldLanDriver = QStringLiteral("Firmware is not compatible with old LAN driver, please install "
                                            "LAN driver V03 or higher first! Continue?");
constexpr auto Yes = Prompts::Answer::Yes;
constexpr auto No = Prompts::Answer::No;

// An extension passes in all capitals or all small letters, but not mixed: "vxb" is accepted and
// "Vxb" refused. The small-letter Kcu case also has an empty identity and still finishes, so the
// version checks do not hold up that target, whereas Qvn is refused without an identity.
INSTANTIATE_TEST_SUITE_P(
    Checks, StartCheckCases,
    ::testing::Values(
        CheckCase{"NoTarget", std::nullopt, "LanDrv_V103.BIN", "LAN V03; QVN000B V109", {},
                  {"No Target selected!"}, Outcome::Refused},
        CheckCase{"MixedCaseVxb", Qvn, "Kelto_V109.Vxb", "LAN V03; QVN000B V109", {},
                  {"No  *.VXB File!"}, Outcome::Refused},
        CheckCase{"BinForTheDeviceSoftware", Qvn, "Kelto_V109.BIN", "LAN V03; QVN000B V109", {},
                  {"No  *.VXB File!"}, Outcome::Refused},
        CheckCase{"VxbForTheLanDriver", Lan, "LanDrv_V103.VXB", "LAN V03; QVN000B V109", {},
                  {"No  *.BIN File!"}, Outcome::Refused},
        CheckCase{"MixedCaseBinForKcu", Kcu, "Kcu_V103.Bin", "LAN V03; QVN000B V109", {},
                  {"No  *.BIN File!"}, Outcome::Refused},
        CheckCase{"LowerCaseBinGoesWithoutQuestions", Kcu, "kcu_v103.bin", "", {}, {Success}, Outcome::Done},
        CheckCase{"NoIdentityYet", Qvn, "Kelto_V109.VXB", "", {}, {"~Synchronize"}, Outcome::Refused},
        CheckCase{"NameTooShort", Qvn, "K_V9.VXB", "LAN V03; QVN000B V109", {}, {"~too short"}, Outcome::Refused},
        CheckCase{"NoDigitsInTheName", Qvn, "Kelto_Vxyz.VXB", "LAN V03; QVN000B V109", {},
                  {"~no version digits"}, Outcome::Refused},
        CheckCase{"NoQuestion", Qvn, "Kelto_V109.vxb", "LAN V03; QVN000B V109", {}, {Success}, Outcome::Done},
        CheckCase{"TwoQuestionsBothYes", Qvn, "Kelto_V105.VXB", "LAN V03; QVN000B V109", {Yes, Yes},
                  {Older, OldFirmware, Success}, Outcome::Done},
        CheckCase{"FirstQuestionNo", Qvn, "Kelto_V105.VXB", "LAN V03; QVN000B V109", {No},
                  {Older}, Outcome::Refused},
        CheckCase{"SecondQuestionNo", Qvn, "Kelto_V105.VXB", "LAN V03; QVN000B V109", {Yes, No},
                  {Older, OldFirmware}, Outcome::Refused},
        CheckCase{"OldLanDriverYes", Qvn, "Kelto_V110.VXB", "LAN V02; QVN000B V108", {Yes},
                  {OldLanDriver, Success}, Outcome::Done}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(StartChecks, QuestionsComeAsYesNoAndTheNameTravels)
{
    choice.selectTarget(Qvn);
    choice.setFile(write(QStringLiteral("Kelto_V105.VXB"), imageOf(600)));
    rig.link->replies().setIdentityText(QStringLiteral("LAN V03; QVN000B V109"));
    rig.prompts.answers = {Yes, Yes};
    EXPECT_EQ(rig.transfer->start(choice).outcome, Outcome::Done);
    // Two questions and the closing message. The table above compares only texts; this test adds
    // the buttons and the icon.
    ASSERT_EQ(rig.prompts.shown.size(), 3);
    EXPECT_EQ(rig.prompts.shown.at(0).buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(rig.prompts.shown.at(1).buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(rig.prompts.shown.at(2).buttons, Prompts::Buttons::Ok);
    EXPECT_EQ(rig.prompts.shown.at(2).icon, Prompts::Icon::Information);
    const SimFirmware::Snapshot device = rig.device().snapshot();
    // The file was chosen by its full path, yet only the bare name without folder and extension
    // reaches the device.
    EXPECT_EQ(device.nameField, QByteArray("\0\0Kelto_V105", 12));
    EXPECT_EQ(device.image, imageOf(600));
}

// ---------------------------------------------------------------------------------------------
// The chosen file and the shared open dialog

TEST(ImageChoice, TargetsSetTheSharedDialogAndCancelKeepsTheFile)
{
    ScriptedPrompts prompts;
    FileOpenDialog dialog;
    // The dialog has these settings before any choice is built on it; selecting a target then
    // replaces both.
    EXPECT_EQ(dialog.defaultExt(), QStringLiteral("*.VXB"));
    EXPECT_EQ(dialog.filter(), QStringLiteral("Kelto Software *.VXB|*.VXB|LAN Driver *.BIN|*.BIN"));

    ImageChoice choice(dialog);
    EXPECT_FALSE(choice.target());
    choice.selectTarget(Kcu);
    EXPECT_EQ(choice.target(), Kcu);
    EXPECT_EQ(dialog.defaultExt(), QStringLiteral("*.Bin"));
    EXPECT_EQ(dialog.filter(), QStringLiteral("KCU/KCM Firmware *.Bin|*.Bin"));

    // Answers for two showings of the dialog: a path first, then nullopt, which is a cancel. The
    // path does not exist, and choosing it still succeeds, since its existence only matters at
    // "Start".
    prompts.files = {QStringLiteral("/images/first/Kcu_V103.BIN"), std::nullopt};
    EXPECT_TRUE(choice.chooseFile(prompts));
    EXPECT_EQ(choice.firmwarePath(), QStringLiteral("/images/first/Kcu_V103.BIN"));
    EXPECT_EQ(choice.listedName(), QStringLiteral("Kcu_V103.BIN"));

    // Someone else (the slot files) sets the dialog; the next showing keeps their settings.
    dialog.setDefaultExt(QStringLiteral("*.Mem"));
    dialog.setFilter(QStringLiteral("Memory file *.Mem|*.Mem"));
    EXPECT_FALSE(choice.chooseFile(prompts));
    EXPECT_EQ(choice.firmwarePath(), QStringLiteral("/images/first/Kcu_V103.BIN"));
    EXPECT_EQ(choice.listedName(), QStringLiteral("Kcu_V103.BIN"));

    // What each showing was handed, recorded by the prompts. The second has the other user's
    // filter and extension but opens in the folder of the file chosen before, so the folder is
    // kept apart from those two settings.
    ASSERT_EQ(prompts.openDialogs.size(), 2);
    EXPECT_EQ(prompts.openDialogs.at(0).filter, QStringLiteral("KCU/KCM Firmware *.Bin|*.Bin"));
    EXPECT_EQ(prompts.openDialogs.at(1).filter, QStringLiteral("Memory file *.Mem|*.Mem"));
    EXPECT_EQ(prompts.openDialogs.at(1).defaultExt, QStringLiteral("*.Mem"));
    EXPECT_EQ(prompts.openDialogs.at(1).directory, QStringLiteral("/images/first"));
}

}   // namespace
