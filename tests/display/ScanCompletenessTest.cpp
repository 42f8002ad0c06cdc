#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "support/ScanRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

namespace {

const QString Complete = QStringLiteral("All data received!");

// The last column ends the scan, but only a picture with every column drawn is reported complete.
TEST(ScanCompleteness, LastColumnAloneIsNoSuccess)
{
    const struct {
        const char* name;
        QList<int> columns;   // as the device sends them after the accepting status
        QString text;
        int state;
    } cases[] = {
        {"only the last", {4}, QStringLiteral("Data incomplete: 1 of 5 columns received!"), 6},
        {"one missing", {0, 1, 3, 4}, QStringLiteral("Data incomplete: 4 of 5 columns received!"), 6},
        {"one twice, one missing", {0, 1, 1, 3, 4}, QStringLiteral("Data incomplete: 4 of 5 columns received!"), 6},
        {"every column", {0, 1, 2, 3, 4}, Complete, 0},
    };
    for (const auto& c : cases) {
        HandedScan rig(5, 6);   // E = 8
        QTimer::singleShot(0, [&] {
            rig.deliver(QByteArray(4, '\0'));
            for (int k : c.columns)
                rig.deliver(HandedScan::column(k, 8));
        });
        EXPECT_EQ(rig.scan->run().text, c.text) << c.name;
        EXPECT_EQ(rig.scan->lastReply(), c.state) << c.name;
        EXPECT_EQ(rig.prompts.texts(), QStringList{c.text}) << c.name;
        EXPECT_FALSE(rig.link->replies().framesClaimed()) << c.name;
    }
}

// With H of 0 to 2 a column frame is as long as the status frame; the status is told apart by
// being the first frame after the command.
class LowScans : public ::testing::TestWithParam<int> {};

TEST_P(LowScans, SucceedAgainstTheDevice)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    sim.feature<SimDisplay>().setColumnWindow(2);
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, Timing().scaled(0.5), prompts);
    link.connectAtStart();
    link.replies().setRoutingTable(RoutingTable::Common);
    ASSERT_TRUE(link.linkIndicator());
    DisplayCopy copy;
    copy.area().setW(5);
    copy.area().setH(GetParam());
    ColumnScan scan(link, copy);
    EXPECT_EQ(scan.run().text, Complete);
    EXPECT_EQ(scan.lastReply(), 0);
    EXPECT_EQ(scan.columnCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(H, LowScans, ::testing::Values(0, 1, 2));

// A second four-byte frame later in a scan of a taller rectangle is a column of the wrong length.
TEST(ScanCompleteness, StatusOnlyFirst)
{
    HandedScan rig(3, 6);   // E = 8
    QTimer::singleShot(0, [&] {
        rig.deliver(QByteArray(4, '\0'));
        rig.deliver(HandedScan::column(0, 8));
        rig.deliver(QByteArray(4, '\0'));
    });
    rig.scan->run();
    EXPECT_EQ(rig.scan->lastReply(), 6);
    EXPECT_EQ(rig.scan->columnCount(), 1);
}

}  // namespace
