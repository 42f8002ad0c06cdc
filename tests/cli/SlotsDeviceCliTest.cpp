/*
 * Runs the slots commands that talk to a device, read, write and clear, against a simulator and
 * compares both ends: the file on disk and the slots the simulator holds. The simulator's controls
 * make one slot silent, refuse a write or double the answers, and they have to be set before the
 * run they are meant for. Its count of writes shows how far a run got before it stopped, which the
 * printed text is then measured against.
 */
#include "sim/DeviceSimulator.h"
#include "sim/SimSlots.h"
#include "slots/DemoSlots.h"
#include "support/CliRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QStringList deviceArgs(quint16 port, const QStringList& more)
{
    // The runner names the host, 127.0.0.1.
    return QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("slots")}
           + more;
}

// Gives a file whose every slot differs from the demo content the simulator starts with, so a
// write that did nothing cannot pass. Byte i is XORed with the low eight bits of i * 7 + 1: 1 for
// the first byte, 8 for the second. Applying it is repeatable, so tests can call it again for the
// expected value.
QByteArray otherSlots()
{
    QByteArray bytes = demoSlotBytes();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(bytes.at(i)) ^ quint8(i * 7 + 1));
    return bytes;
}

TEST(SlotsCli, ReadWritesTheWholeSlotFile)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("read.Mem"));

    const CliRun run = runCli(deviceArgs(sim.port(), {QStringLiteral("read"), QStringLiteral("--out"), out}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Read from QVN34!\n"));
    EXPECT_EQ(contentOf(out), demoSlotBytes());
}

TEST(SlotsCli, AnIncompleteReadWritesNothingUnlessPartial)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    // The file exists beforehand so that the first run can show it is kept; that is also why both
    // runs carry --yes.
    const QString out = writeFile(dir.filePath(QStringLiteral("old.Mem")), QByteArray("old content"));

    sim.feature<SimSlots>().setSilentAt(5);
    CliRun run = runCli(deviceArgs(sim.port(), {QStringLiteral("read"), QStringLiteral("--out"), out, QStringLiteral("--yes")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Not read from QVN34: slots 5"))) << run.out.toStdString();
    EXPECT_EQ(contentOf(out), QByteArray("old content"));

    // The control is set afresh so that both runs meet the same single silent slot and differ only
    // in --partial.
    sim.feature<SimSlots>().clearControls();
    sim.feature<SimSlots>().setSilentAt(5);
    run = runCli(deviceArgs(sim.port(), {QStringLiteral("read"), QStringLiteral("--out"), out, QStringLiteral("--partial"),
                                         QStringLiteral("--yes")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Not read from QVN34: slots 5"))) << run.out.toStdString();
    QByteArray expected = demoSlotBytes();
    // Slot 5 covers bytes 1024 to 1279 and is written as zeros, which keeps the later slots at
    // their places. The exit code stays 1 although a file was written.
    expected.replace(4 * 256, 256, QByteArray(256, '\0'));
    EXPECT_EQ(contentOf(out), expected);
}

TEST(SlotsCli, WriteSendsEverySlotOfTheFile)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("w.Mem")), otherSlots());

    const CliRun run = runCli(deviceArgs(sim.port(), {QStringLiteral("write"), file}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 63 slots of 256 bytes are 16128 bytes.
    EXPECT_EQ(run.out, QStringLiteral("16128  OK!\n"));
    EXPECT_EQ(sim.feature<SimSlots>().content(), otherSlots());
}

TEST(SlotsCli, AWriteRefusedAtSlotFourSaysWhatTheDeviceHolds)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("w.Mem")), otherSlots());
    sim.feature<SimSlots>().setWriteAnswer(4, 85u);

    const CliRun run = runCli(deviceArgs(sim.port(), {QStringLiteral("write"), file}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("Error on saving!\nQVN34 holds slots 1-3 of %1 now; 3 of 63 slots written.\n")
                           .arg(file));
    // The fourth write is the refused one, so the simulator counts 4 while the text reports 3 as
    // written. A fifth would mean that the run went on after the refusal.
    EXPECT_EQ(sim.feature<SimSlots>().snapshot().writes, 4);
}

// A device that answers every write twice and refuses slot 63: its second answer to slot 1 is
// caught, and the run fails saying what the device confirmed, not "16128  OK!".
TEST(SlotsCli, AWriteAnsweredTwiceFailsSayingWhatTheDeviceConfirmed)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("w.Mem")), otherSlots());
    sim.setDoubled(true);
    // If the extra answers went unnoticed, each request would take the next answer in line. The
    // 63rd answer belongs to slot 32, so the refusal of slot 63 would never be read and the run
    // would look successful.
    sim.feature<SimSlots>().setWriteAnswer(63, 6u);

    const CliRun run = runCli(deviceArgs(sim.port(), {QStringLiteral("write"), file}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("Protocol fault: QVN34 sent an answer that no request was waiting for.\n"
                                      "QVN34 confirmed slot 1 (256 bytes).\n"
                                      "QVN34 holds slots 1 of %1 now; 1 of 63 slots written.\n")
                           .arg(file));
    // The run stops before slot 2 is sent, so the count agrees with the one confirmed slot in the
    // text.
    EXPECT_EQ(sim.feature<SimSlots>().snapshot().writes, 1);
}

TEST(SlotsCli, ClearAsksFirst)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());

    CliRun run = runCli(deviceArgs(sim.port(), {QStringLiteral("clear"), QStringLiteral("--no")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Wirklich alle Speicherplätze im QVN34 löschen?")))
        << run.err.toStdString();
    // The count and the content are both checked, because writing the same bytes again would leave
    // the content equal.
    EXPECT_EQ(sim.feature<SimSlots>().snapshot().writes, 0);
    EXPECT_EQ(sim.feature<SimSlots>().content(), demoSlotBytes());

    // Not a terminal and no answer given: No.
    run = runCli(deviceArgs(sim.port(), {QStringLiteral("clear")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(sim.feature<SimSlots>().snapshot().writes, 0);

    run = runCli(deviceArgs(sim.port(), {QStringLiteral("clear"), QStringLiteral("--yes")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("16128  OK!\n"));
    // An empty slot is 256 zero bytes, the same filling that a partial read uses for a slot it did
    // not get.
    EXPECT_EQ(sim.feature<SimSlots>().content(), QByteArray(16128, '\0'));
}

}  // namespace
