/*
 * Runs a firmware transfer with a zero-byte file for each update target and expects a refusal with
 * one error box and no traffic. One simulator, link and prompt script serve all the targets, so
 * the boxes are cleared per case while the device's record builds up to the end.
 */
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "update/FileOpenDialog.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

struct EmptyCase {
    const char* name;
    UpdateTarget target;
    const char* file;
};

TEST(EmptyImage, IsRefusedBeforeAnythingIsSent)
{
    const EmptyCase cases[] = {
        {"LanDriver", UpdateTarget::LanDriver, "LanDrv_V103.BIN"},
        {"KcuFirmware", UpdateTarget::KcuFirmware, "Kelto_V105.BIN"},
        {"QvnSoftware", UpdateTarget::QvnSoftware, "QVN_V105.VXB"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DeviceSimulator sim;
    sim.setIdentity(0x03, 0x000B, 0x109);
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    DeviceLink link(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), prompts);
    link.connectAtStart();
    // The link has to be up, or the silence checked at the end would prove nothing.
    ASSERT_TRUE(link.linkIndicator());

    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir.filePath(QString::fromLatin1(c.file)), QByteArray());
        FileOpenDialog dialog;
        ImageChoice choice(dialog);
        choice.selectTarget(c.target);
        choice.setFile(path);
        FirmwareTransfer transfer(link);
        transfer.setImageChoice(&choice);
        // Drops the previous target's box, so that the count below is for this run alone.
        prompts.shown.clear();

        const DeviceOperation::Result result = transfer.run();
        EXPECT_EQ(result.outcome, DeviceOperation::Outcome::Refused);
        EXPECT_EQ(result.text, FirmwareTransfer::emptyFileText(path));
        // The line above takes its expected text from FirmwareTransfer itself; this one pins part
        // of the wording independently.
        EXPECT_TRUE(result.text.contains(QStringLiteral("is empty"))) << result.text.toStdString();
        // Fatal on purpose, because first() below needs an entry in the list.
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown.first().icon, Prompts::Icon::Error);
        EXPECT_NE(prompts.shown.first().text, FirmwareTransfer::successText());
    }
    // Checked after the loop, so a command sent for any of the three targets would show here.
    EXPECT_EQ(sim.feature<SimFirmware>().snapshot().beginCommands, 0);
    EXPECT_TRUE(sim.commands().isEmpty()) << "nothing at all goes to the device";
}

}   // namespace
