#pragma once

#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>

// A scan against the simulated device over loopback.
struct ScanRig {
    explicit ScanRig(const Timing& timing = Timing().scaled(0.5)) : timing(timing)
    {
        EXPECT_TRUE(sim.start());
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()},
                                            timing, prompts);
        link->connectAtStart();
        link->replies().setRoutingTable(RoutingTable::Common);
        EXPECT_TRUE(link->linkIndicator());
        scan = std::make_unique<ColumnScan>(*link, copy);
    }

    // Sends a probe and waits until the device has it: everything sent before it has arrived.
    void settle()
    {
        link->send(QByteArray(1, '\x55'));
        EXPECT_TRUE(waitFor([&] {
            const QList<QByteArray> received = sim.commands();
            return !received.isEmpty() && received.last() == QByteArray(1, '\x55');
        }));
    }

    Timing timing;
    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    DisplayCopy copy;
    std::unique_ptr<ColumnScan> scan;
};

// A scan of a W x H rectangle whose frames the test hands to the link itself, so that several can
// arrive within one pass of the wait. The simulated device takes the commands and answers nothing.
struct HandedScan : ScanRig {
    HandedScan(int w, int h)
    {
        sim.setSilent(true);
        copy.area().setW(w);
        copy.area().setH(h);
    }

    // As if the payload had just arrived from the device.
    void deliver(const QByteArray& payload)
    {
        link->replies().handleFrame(reinterpret_cast<const quint8*>(payload.constData()), int(payload.size()));
    }

    // A column frame: its index, then every other byte the pixel.
    static QByteArray column(int c, int length, quint8 pixel = 0x1C)
    {
        QByteArray payload(length, char(pixel));
        payload[0] = char(c & 0xFF);
        payload[1] = char(c >> 8);
        return payload;
    }
};
