/*
 * Runs a status request, a display scan and a firmware update against peers that break the
 * protocol in different ways. Each operation goes through runOperation, which reduces its result
 * to the text the user gets and a success flag. The test then compares that text with the known
 * messages and bounds the elapsed time and the growth of resident memory. Success is a failure
 * here, because none of these peers completes an exchange.
 */
#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "support/MisbehavingPeer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "update/FirmwareTransfer.h"
#include "update/NackMessages.h"
#include "update/Synchronize.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <memory>
#include <string>

namespace {

using Behaviour = MisbehavingPeer::Behaviour;

const QString Timeout = QStringLiteral("Timeout: Device doesn't respond!");
const QString NotFound = QStringLiteral("Access Point QVN3x not found!");
const QString NoConnection = QStringLiteral("No connection available!");
const QString NoAnswer = QStringLiteral("Device doesn't respond!");
const QString NotLoaded = QStringLiteral("File cannot be loaded into QVN!");
const QString ScanComplete = QStringLiteral("All data received!");
const QString UpdateDone = QStringLiteral("File transfer finished successfully!");

enum class Operation { Info, Scan, Update };

// The length word matters to the LengthWord behaviour; the other rows pass 0.
struct Row {
    const char* name;
    Behaviour behaviour;
    quint32 lengthWord;
};

// The length words lie on both sides of the accepted range, 8 to 8204: 0 to 3 are too short, and
// 8205 is the first value too long.
const Row Rows[] = {
    {"random bytes", Behaviour::RandomBytes, 0},
    {"length word 0", Behaviour::LengthWord, 0},
    {"length word 1", Behaviour::LengthWord, 1},
    {"length word 2", Behaviour::LengthWord, 2},
    {"length word 3", Behaviour::LengthWord, 3},
    {"length word 8205", Behaviour::LengthWord, 8205},
    {"length word 65535", Behaviour::LengthWord, 65535},
    {"close in the middle of a frame", Behaviour::CloseMidFrame, 0},
    {"reset in the middle of a frame", Behaviour::ResetMidFrame, 0},
    {"one byte every few milliseconds", Behaviour::Trickle, 0},
    {"flood of unsolicited frames", Behaviour::Flood, 0},
    {"accept and close at once", Behaviour::AcceptAndClose, 0},
};

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // From a line such as "VmRSS:   5120 kB" the tag's six characters are cut off, the blanks
    // trimmed and the first field taken, which gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct Outcome {
    QString text;     // what the user is told
    bool success;     // the operation claims it went through
};

// The three operations report differently, so each case gathers its text in its own way: from the
// prompts, from the last reply code or from the result itself.
Outcome runOperation(Operation op, DeviceLink& link, ScriptedPrompts& prompts)
{
    switch (op) {
    case Operation::Info: {
        Synchronize sync(link);
        sync.run();
        const bool known = sync.running() != Synchronize::Running::None;
        // What the terminal prints when the status reply does not come (the window says nothing).
        QString text;
        // A prompt takes precedence. Without one, 5 is what a timeout leaves as the last reply and
        // -1 means that no word came, so both read as a timeout; other codes are named in the
        // text.
        if (!prompts.shown.isEmpty())
            text = prompts.shown.last().text;
        else if (sync.lastReply() == 5 || sync.lastReply() == -1)
            text = Timeout;
        else
            text = QStringLiteral("The device answered the status request with code %1.").arg(sync.lastReply());
        return Outcome{text, known};
    }
    case Operation::Scan: {
        // The scan claims whole frames, and a claim is passed over while the recorder table is
        // active.
        link.replies().setRoutingTable(RoutingTable::Common);
        DisplayCopy copy;
        copy.area().setW(40);
        copy.area().setH(30);
        ColumnScan scan(link, copy);
        const DeviceOperation::Result result = scan.run();
        return Outcome{result.text, result.outcome == DeviceOperation::Outcome::Done};
    }
    case Operation::Update: {
        FirmwareTransfer transfer(link);
        const auto result = transfer.transfer(UpdateTarget::LanDriver, QByteArray(1000, '\x5A'),
                                              QStringLiteral("LanDrv_V103.BIN"));
        // The result supplies only the outcome here; the text is the last prompt shown, or empty
        // if there was none.
        const QString text = prompts.shown.isEmpty() ? QString() : prompts.shown.last().text;
        return Outcome{text, result.outcome == DeviceOperation::Outcome::Done};
    }
    }
    return {};
}

class MisbehavingDevice : public ::testing::TestWithParam<Operation> {};

// For every kind of misbehaviour: a clear message, an end within the reply interval, memory that
// stays bounded, and no result that claims to be complete.
TEST_P(MisbehavingDevice, EndsClearlyInTimeWithBoundedMemory)
{
    const Operation op = GetParam();
    Timing timing = fastTiming();
    timing.replyMs = 1500;
    QStringList clear{Timeout, NotFound, NoConnection, NoAnswer, NotLoaded};
    // Stray bytes can be read as a refusal code, so the messages for codes 1 to 255 count as clear
    // too.
    for (int code = 1; code < 256; ++code)
        clear.append(firmwareNackMessage(code));
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.name);
        // Peer, prompts and link are made anew for each row, so no reply, prompt or half-read
        // frame carries over. The peer is declared before the link and therefore outlives it.
        MisbehavingPeer peer(row.behaviour, row.lengthWord);
        ScriptedPrompts prompts;
        DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), peer.port()}, timing, prompts);
        link.connectAtStart();
        // Read after the connect, so that the cost of setting up the link is not counted as
        // growth.
        const long before = residentKiB();
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runOperation(op, link, prompts);
        const qint64 elapsed = clock.elapsed();
        const long grown = residentKiB() - before;

        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(clear.contains(outcome.text) || outcome.text.startsWith(QStringLiteral("Data incomplete"))
                    || outcome.text.startsWith(QStringLiteral("The device answered")))
            << outcome.text.toStdString();
        // The scan's status wait may follow a send and one more interval; nothing waits longer.
        EXPECT_LT(elapsed, 2 * timing.replyMs + 2000);
        // Both readings are in KiB, so the limit is 64 MiB.
        EXPECT_LT(grown, 64 * 1024) << "KiB";
        link.close();
        link.shutdown();
    }
}

// The names become part of the test names, which GoogleTest restricts to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Operations, MisbehavingDevice,
                         ::testing::Values(Operation::Info, Operation::Scan, Operation::Update),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             switch (info.param) {
                             case Operation::Info: return std::string("Info");
                             case Operation::Scan: return std::string("Scan");
                             case Operation::Update: return std::string("Update");
                             }
                             return std::string();
                         });

}  // namespace
