#pragma once

#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>

// A scan of a W x H rectangle whose frames the test hands to the link itself, so that several can
// arrive within one pass of the wait. The simulated device takes the commands and answers nothing.
struct HandedScan {
    HandedScan(int w, int h)
    {
        EXPECT_TRUE(device.start());
        device.setSilent(true);
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), device.port()},
                                            timing, prompts);
        link->StartupConnect();
        link->Timer3.stop();
        EXPECT_TRUE(link->linkIndicator());
        copy.area().setW(w);
        copy.area().setH(h);
        scan = std::make_unique<ColumnScan>(*link, copy);
    }

    // As if the payload had just arrived from the device.
    void deliver(const QByteArray& payload)
    {
        link->HandleDeviceFrame(reinterpret_cast<const quint8*>(payload.constData()), int(payload.size()));
    }

    // A column frame: its index, then every other byte the pixel.
    static QByteArray column(int c, int length, quint8 pixel = 0x1C)
    {
        QByteArray payload(length, char(pixel));
        payload[0] = char(c & 0xFF);
        payload[1] = char(c >> 8);
        return payload;
    }

    // Roomy: the frames come when the test hands them over, never late.
    Timing timing = Timing().scaled(0.5);
    DeviceSimulator device;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    DisplayCopy copy;
    std::unique_ptr<ColumnScan> scan;
};
