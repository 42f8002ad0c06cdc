/*
 * Asks a simulated device after an update what it now runs and checks the outcome and the text
 * shown to the user. CheckRig connects a link to the simulator, and the test then sets the
 * identity and program the device will report. check() hands the target, image name and earlier
 * identity to an UpdateCheck and runs it. A device that does not give both status and identity is
 * asked until restartWaitMs is over. The last test covers the functions that read versions from
 * file names and identity texts.
 */
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>

namespace {

using Outcome = DeviceOperation::Outcome;
using Program = DeviceSimulator::Program;

// The identity from before the update; the left side of each arrow in the expected texts comes
// from it.
const QString Before = QStringLiteral("LAN V03; QVN000B V108");

// A device that is already back after the update, and the check that asks it.
class CheckRig {
public:
    explicit CheckRig(Timing timing)
    {
        started = sim.start();
        // Created only after start(), because the link's settings need the port the simulator
        // listens on.
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, timing,
                                            prompts);
        link->connectAtStart();
    }
    // To be asserted before check(): a rig whose simulator or link failed would make the check
    // fail for the wrong reason.
    bool ready() const { return started && link->linkIndicator(); }

    DeviceOperation::Result check(UpdateTarget target, const QString& image)
    {
        // Each call uses a new UpdateCheck, so nothing is carried over from an earlier check.
        UpdateCheck check(*link);
        check.setUpdate(target, image, Before);
        return check.run();
    }

    DeviceSimulator sim;
    ScriptedPrompts prompts;
    // Declared after the simulator and the prompts, so it is destroyed before them.
    std::unique_ptr<DeviceLink> link;
    bool started = false;
};

// The whole wait is short: a check that fails asks until it is over.
Timing checkTiming()
{
    Timing timing = fastTiming();
    // Must leave time for a status and an identity exchange on loopback, yet a case without an
    // answer spends all of it.
    timing.restartWaitMs = 400;
    return timing;
}

// The device software must run (status 85), in the whole version the image's name carries, or
// where it carries none, in the two digits the version check reads.
TEST(UpdateCheck, DeviceSoftwareMustRunTheImagesVersion)
{
    const QString factory = QStringLiteral(": the device runs its factory image, not the device software.");
    // The rows pair versions that one way of comparing would confuse. V109 and 0x209 share the
    // digits 09, so only the whole version tells them apart. V101 against 0x0A1 is the same: the
    // two-digit reading takes the A as 0 and gets 01 from both. With X109 in the name there is no
    // whole version, so 0x209 passes on its 09. The LAN driver row succeeds although the name says
    // V109 and the device V03, since that target's version is not compared.
    const struct {
        const char* name;
        UpdateTarget target;
        const char* image;
        Program program;
        // Signed, so that a device reporting -1 can be tested; it is shown as V-001.
        qint16 version;
        Outcome outcome;
        QString text;
    } cases[] = {
        {"runs the image", UpdateTarget::QvnSoftware, "Kelto_V109.VXB", Program::DeviceSoftware, 0x109, Outcome::Done,
         QStringLiteral("QVN software V108 → V109")},
        {"folder and lower-case v", UpdateTarget::QvnSoftware, "/tmp/Kelto_v10A.VXB", Program::DeviceSoftware, 0x10A,
         Outcome::Done, QStringLiteral("QVN software V108 → V10A")},
        {"another hundreds digit", UpdateTarget::QvnSoftware, "Image_V109.VXB", Program::DeviceSoftware, 0x209,
         Outcome::Failed, QStringLiteral("QVN software V108 → V209: the device does not run the image's version V109.")},
        {"a letter for a digit", UpdateTarget::QvnSoftware, "Image_V101.VXB", Program::DeviceSoftware, 0x0A1,
         Outcome::Failed, QStringLiteral("QVN software V108 → V0A1: the device does not run the image's version V101.")},
        {"factory image in the version", UpdateTarget::QvnSoftware, "Image_V109.VXB", Program::FactoryImage, 0x109,
         Outcome::Failed, QStringLiteral("QVN software V108 → V109") + factory},
        {"factory image V0A1", UpdateTarget::QvnSoftware, "Image_V101.VXB", Program::FactoryImage, 0x0A1,
         Outcome::Failed, QStringLiteral("QVN software V108 → V0A1") + factory},
        {"negative version", UpdateTarget::QvnSoftware, "Kelto_V109.VXB", Program::DeviceSoftware, -1, Outcome::Failed,
         QStringLiteral("QVN software V108 → V-001: the device does not run the image's version V109.")},
        // No V and three digits in the name: the two digits of the version check decide.
        {"two digits agree", UpdateTarget::QvnSoftware, "Kelto_X109.VXB", Program::DeviceSoftware, 0x209,
         Outcome::Done, QStringLiteral("QVN software V108 → V209")},
        {"two digits differ", UpdateTarget::QvnSoftware, "Kelto_X109.VXB", Program::DeviceSoftware, 0x108,
         Outcome::Failed, QStringLiteral("QVN software V108 → V108: the device does not run the image's version 09.")},
        // Only the device software says which version runs.
        {"LAN driver", UpdateTarget::LanDriver, "LanDrv_V109.BIN", Program::FactoryImage, 0x0A1, Outcome::Done,
         QStringLiteral("LAN driver V03 → V03")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRig rig(checkTiming());
        // Can be set although the link is already up, because connecting does not ask for the
        // identity; the check does.
        rig.sim.setIdentity(0x03, 0x000B, c.version);
        rig.sim.setProgram(c.program);
        ASSERT_TRUE(rig.ready());
        const DeviceOperation::Result result = rig.check(c.target, QString::fromLatin1(c.image));
        EXPECT_EQ(result.outcome, c.outcome);
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(result.text.toStdString(), c.text.toStdString());
    }
}

// A device that says which program runs but never who it is has not answered: what runs is
// unknown, for every target.
TEST(UpdateCheck, AStatusWithoutIdentityIsNoAnswer)
{
    const struct {
        UpdateTarget target;
        const char* image;
        // The part of Before that belongs to the target. KCU firmware has no version of its own in
        // the identity, so the whole identity is shown.
        QString before;
    } cases[] = {
        {UpdateTarget::QvnSoftware, "Kelto_V109.VXB", QStringLiteral("QVN software V108")},
        {UpdateTarget::LanDriver, "LanDrv_V103.BIN", QStringLiteral("LAN driver V03")},
        {UpdateTarget::KcuFirmware, "kcu_v103.bin", QStringLiteral("Device LAN V03; QVN000B V108")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        CheckRig rig(checkTiming());
        // Replaces the identity command with a handler that sends nothing, while the status
        // command is still answered.
        rig.sim.addCommand(Wire::Command::Identity, 1, [](const QByteArray&) {});
        ASSERT_TRUE(rig.ready());
        const DeviceOperation::Result result = rig.check(c.target, QString::fromLatin1(c.image));
        EXPECT_EQ(result.outcome, Outcome::Failed);
        // The wait of 400 ms appears as 1 s in the text.
        EXPECT_EQ(result.text,
                  QStringLiteral("The device did not answer within 1 s after the update (%1 before it).").arg(c.before));
        // Shows that the device was really asked, so the failure does not come from a check that
        // sent nothing.
        EXPECT_GE(rig.sim.commands().count(QByteArray(1, char(Wire::Command::Status))), 1);
    }
}

// The wait is the whole interval, not one interval per try: a try that would wait for its reply
// longer ends with the interval.
TEST(UpdateCheck, NoStepWaitsPastTheInterval)
{
    Timing timing = fastTiming();
    timing.restartWaitMs = 300;
    // Both single waits are far longer than the 300 ms allowed in total, so a step that used its
    // own timeout in full would be noticed.
    timing.replyMs = 8000;
    timing.findConnectionMs = 8000;
    CheckRig rig(timing);
    rig.sim.setSilent(true);
    ASSERT_TRUE(rig.ready());
    QElapsedTimer clock;
    clock.start();
    const DeviceOperation::Result result = rig.check(UpdateTarget::QvnSoftware, QStringLiteral("Kelto_V109.VXB"));
    // The limit of 4000 ms leaves a slow machine ample room above 300 ms, but is still half of one
    // full reply wait.
    EXPECT_LT(clock.elapsed(), timing.replyMs / 2);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.text,
              QStringLiteral("The device did not answer within 1 s after the update (QVN software V108 before it)."));
}

TEST(UpdateCheck, VersionsReadFromNameAndIdentity)
{
    // A whole version is a V or v followed by three hex digits: V109 gives 0x109 and vFFF gives
    // 0xFFF. G is no hex digit, and a sign or a blank does not count as one either, even where a
    // number conversion might accept it. A name that ends after V1 has too few digits.
    const struct {
        const char* name;
        std::optional<int> whole;
    } names[] = {
        {"Kelto_V109.VXB", 0x109}, {"dir/Kelto_vFFF.VXB", 0xFFF}, {"Kelto_X109.VXB", std::nullopt},
        {"Kelto_V1G9.VXB", std::nullopt}, {"Kelto_V-19.VXB", std::nullopt}, {"Kelto_V 19.VXB", std::nullopt},
        {"Kelto_V1", std::nullopt},
    };
    for (const auto& n : names)
        EXPECT_EQ(UpdateCheck::imageWholeVersion(UpdateTarget::QvnSoftware, QString::fromLatin1(n.name)), n.whole)
            << n.name;
    // The LAN driver has no whole version even if its name has the right form, so its name is not
    // held against the device software's version.
    EXPECT_EQ(UpdateCheck::imageWholeVersion(UpdateTarget::LanDriver, QStringLiteral("LanDrv_V103.BIN")), std::nullopt);

    // Eight digits are a negative number in 32-bit two's complement: FFFFFFFF is -1 and FFFF8000
    // is -0x8000. The text shows the sign and at least three hex digits, hence V-001 and V-8000.
    // Fewer than three digits or other letters give no version and the word unknown.
    const struct {
        const char* identity;
        std::optional<qint32> version;
        const char* running;
    } identities[] = {
        {"LAN V03; QVN000B V109", 0x109, "QVN software V109"},
        {"LAN V00; QVN0000 VFFFFFFFF", -1, "QVN software V-001"},
        {"LAN V10; QVN1234 VFFFF8000", -0x8000, "QVN software V-8000"},
        {"LAN V03; QVN000B V7FFF", 0x7FFF, "QVN software V7FFF"},
        {"LAN V03; QVN000B V10", std::nullopt, "QVN software unknown"},
        {"LAN V03; QVN000B VXYZ", std::nullopt, "QVN software unknown"},
        {"", std::nullopt, "QVN software unknown"},
    };
    for (const auto& i : identities) {
        const QString identity = QString::fromLatin1(i.identity);
        EXPECT_EQ(UpdateCheck::identityVersion(identity), i.version) << i.identity;
        EXPECT_EQ(UpdateCheck::runningText(UpdateTarget::QvnSoftware, identity), QString::fromLatin1(i.running))
            << i.identity;
    }
}

} // namespace
