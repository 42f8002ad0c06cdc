/*
 * Drives the firmware update page with button clicks against a simulated device, with scripted
 * answers standing in for dialogs and message boxes. A run goes in the order a user follows:
 * Synchronize enables the controls, a target is selected, an image file is chosen for it, and
 * Start sends the image. The tests then compare what the page shows with what the prompts recorded
 * and what the device received. Scripted files and handlers have to be in place before the click
 * that uses them.
 */
#include "app/UpdatePage.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimFirmware.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a test image whose byte at i is (7i + 3) mod 251, so byte 0 is 3, byte 35 is 248 and byte
// 36 wraps to 4. The pattern repeats only every 251 bytes, so blocks of a power-of-two size differ
// from their neighbours and a swapped or repeated block shows up when images are compared.
QByteArray imageOf(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) % 251);
    return image;
}

class UpdatePageTest : public ::testing::Test {
protected:
    // The simulator has to be running before its port is read for the link, and the page needs the
    // finished link. A failed assertion here keeps the test body from running with null pointers.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sim.start());
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()},
                                            fastTiming(), prompts);
        link->connectAtStart();
        page = std::make_unique<UpdatePage>(*link);
        page->show();
    }

    // Puts a file into the test's temporary folder and returns its path, ready to be queued as a
    // dialog answer.
    QString write(const QString& name, const QByteArray& content) { return writeFile(dir.filePath(name), content); }

    // Members are destroyed in reverse order: the page goes before the link it refers to, and the
    // link before the prompts and the simulator it was built on. Keep this order when adding
    // members.
    QTemporaryDir dir;
    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<UpdatePage> page;
};

TEST_F(UpdatePageTest, ControlsAtStart)
{
    EXPECT_EQ(page->fileLabel->text(), QStringLiteral("File"));
    EXPECT_EQ(page->imageFileName->count(), 0);
    const struct {
        QRadioButton* button;
        const char* caption;
    } radios[] = {{page->qvnSoftwareTarget, "QVN Software"},
                  {page->lanDriverTarget, "LAN Driver"},
                  {page->kcuFirmwareTarget, "KCU/KCM Firmware"}};
    for (const auto& r : radios) {
        EXPECT_EQ(r.button->text(), QLatin1String(r.caption));
        EXPECT_FALSE(r.button->isChecked());
        EXPECT_EQ(r.button->parentWidget(), page->firmwareBox);
    }
    EXPECT_EQ(page->startButton->text(), QStringLiteral("Start"));
    EXPECT_EQ(page->sentLabel->text(), QStringLiteral("Bytes sent:"));
    EXPECT_EQ(page->byteCounter->text(), QStringLiteral("0"));
    EXPECT_EQ(page->sentProgress->minimum(), 0);
    EXPECT_EQ(page->sentProgress->maximum(), 100);
    for (QWidget* w :
         std::initializer_list<QWidget*>{page->startButton, page->sentProgress, page->sentLabel, page->byteCounter})
        EXPECT_EQ(w->parentWidget(), page->firmwareBox) << w->objectName().toStdString();
    // Usable only once the device has answered a Synchronize.
    EXPECT_FALSE(page->startButton->isEnabled());
    EXPECT_FALSE(page->lanDriverTarget->isEnabled());
}

TEST_F(UpdatePageTest, OpenChoosesTheFileWithTheTargetsDialog)
{
    page->synchronizeButton->click();
    ASSERT_TRUE(page->kcuFirmwareTarget->isEnabled());
    page->kcuFirmwareTarget->click();
    EXPECT_TRUE(page->kcuFirmwareTarget->isChecked());
    // Answers are used up in order: the first dialog returns this path, the second returns
    // nullopt, which stands for Cancel. The dialog's filter is checked below against the KCU
    // target selected above.
    prompts.files = {QStringLiteral("/images/Kcu_V103.BIN"), std::nullopt};
    page->chooseImageFile();
    ASSERT_EQ(prompts.openDialogs.size(), 1);
    EXPECT_EQ(prompts.openDialogs.at(0).defaultExt, QStringLiteral("*.Bin"));
    EXPECT_EQ(prompts.openDialogs.at(0).filter, QStringLiteral("KCU/KCM Firmware *.Bin|*.Bin"));
    ASSERT_EQ(page->imageFileName->count(), 1);
    EXPECT_EQ(page->imageFileName->item(0)->text(), QStringLiteral("Kcu_V103.BIN"));

    // A cancelled choice keeps the first.
    page->chooseImageFile();
    ASSERT_EQ(page->imageFileName->count(), 1);
    EXPECT_EQ(page->imageFileName->item(0)->text(), QStringLiteral("Kcu_V103.BIN"));
    EXPECT_EQ(page->imageChoice().firmwarePath(), QStringLiteral("/images/Kcu_V103.BIN"));
}

TEST_F(UpdatePageTest, StartSendsTheImageAndShowsTheSteps)
{
    page->synchronizeButton->click();
    ASSERT_TRUE(page->firmwareBox->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !link->identityText().isEmpty(); }));

    const QByteArray image = imageOf(1000);
    page->lanDriverTarget->click();
    prompts.files = {write(QStringLiteral("LanDrv_V103.BIN"), image)};
    page->chooseImageFile();

    // The simulated erase ends only when finishErase() is called, and the handler below calls it
    // on the label "Clearing memory:". The transfer therefore gets past the erase only if it
    // announces that step.
    sim.feature<SimFirmware>().setErase(SimFirmware::EndlessErase);
    QObject::connect(&page->firmwareTransfer(), &FirmwareTransfer::sendLabelChanged, [&](const QString& text) {
        if (text == QStringLiteral("Clearing memory:"))
            sim.feature<SimFirmware>().finishErase();
    });
    // Created after Synchronize, so its count starts with the transfer.
    QSignalSpy busy(page.get(), &UpdatePage::busyChanged);
    bool disabledAtTheBox = false;
    QString labelAtTheBox;
    prompts.onMessage = [&](const ScriptedPrompts::Shown&) {
        // The transfer's own box: the check of what runs afterwards follows it.
        if (busy.count() > 1)
            return;
        // Recorded while the box is up, because the controls are enabled again by the time click()
        // returns.
        disabledAtTheBox = !page->startButton->isEnabled() && !page->synchronizeButton->isEnabled() && busy.count() == 1
                           && busy.at(0).at(0).toBool();
        labelAtTheBox = page->byteCounter->text();
    };

    // Returns only when the transfer and the version check after it have ended, so the
    // expectations below need no waiting.
    page->startButton->click();

    // After the transfer the page asks the device what runs now.
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("File transfer finished successfully!"),
                                            QStringLiteral("LAN driver V03 → V03")}));
    EXPECT_TRUE(disabledAtTheBox);
    // The counter reads 1024 for a 1000-byte image, while the device's copy, compared below,
    // equals the 1000 bytes exactly.
    EXPECT_EQ(labelAtTheBox, QStringLiteral("1024"));
    // Two changes belong to the transfer and two to the check that follows it; the last one
    // reports idle.
    ASSERT_EQ(busy.count(), 4);
    EXPECT_FALSE(busy.at(3).at(0).toBool());
    EXPECT_TRUE(page->startButton->isEnabled());
    EXPECT_TRUE(page->synchronizeButton->isEnabled());
    EXPECT_EQ(page->sentLabel->text(), QStringLiteral("Bytes sent:"));
    EXPECT_EQ(page->sentProgress->value(), 100);
    const SimFirmware::Snapshot device = sim.feature<SimFirmware>().snapshot();
    EXPECT_EQ(device.image, image);
    EXPECT_TRUE(device.faults.isEmpty());
}

}   // namespace

namespace {

// The button beside the file name chooses the image as File > Open does; after a No to a version
// question the bar and the count show that nothing was sent, not the run before.
TEST_F(UpdatePageTest, TheButtonBesideTheNameChoosesTheImageAndANoShowsNothingSent)
{
    // Set before Synchronize, so that the identity read from the device already carries the
    // version the second row is compared with.
    sim.setIdentity(3, 0x000B, 0x109);
    page->synchronizeButton->click();
    ASSERT_TRUE(waitFor([&] { return !link->identityText().isEmpty(); }));

    // The order of the rows matters: the first run leaves 100 and 1024 on the page, so the 0 and
    // "0" of the second prove that they were reset.
    const struct {
        void (UpdatePage::*target)();
        const char* file;
        int progress;
        const char* bytes;
    } rows[] = {
        {&UpdatePage::selectLanDriver, "LanDrv_V103.BIN", 100, "1024"},
        {&UpdatePage::selectQvnSoftware, "Image_V105.VXB", 0, "0"},   // older than V109: answered No
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        (page.get()->*row.target)();
        prompts.files = {write(QString::fromLatin1(row.file), imageOf(1000))};
        // Drops the dialogs and boxes recorded for the row before, so that the counts below
        // concern this row alone. The file queued just above has to survive this call.
        prompts.clear();
        page->chooseFileButton->click();
        ASSERT_EQ(prompts.openDialogs.size(), 1);
        EXPECT_EQ(page->imageFileName->item(0)->text(), QString::fromLatin1(row.file));
        page->startButton->click();
        EXPECT_EQ(page->sentProgress->value(), row.progress);
        EXPECT_EQ(page->byteCounter->text(), QString::fromLatin1(row.bytes));
    }
    // The older-image question names both versions.
    EXPECT_TRUE(prompts.texts().at(0).startsWith(QStringLiteral("The device runs V09; \"Image_V105.VXB\" holds V05. "
                                                                "File contains older firmware")))
        << prompts.texts().join(u'|').toStdString();
    // The question is the only box of the second row; a transfer that had gone ahead would have
    // added its own.
    EXPECT_EQ(prompts.shown.size(), 1);
}

}   // namespace
