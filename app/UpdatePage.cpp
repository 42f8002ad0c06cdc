/*
 * Builds the page that asks the device what it is running, sends it a chosen image and then checks
 * the result. The synchronize, transfer and check steps share one device link, and their signals
 * drive the labels, the progress bar and the enabled states. The radio buttons and the file button
 * record into one choice object, to which the transfer holds a pointer. The firmware group starts
 * disabled and follows the synchronize step, and the check runs only after a transfer that ended
 * as Done.
 */
#include "app/UpdatePage.h"

#include "link/DeviceLink.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

UpdatePage::UpdatePage(DeviceLink& link, QWidget* parent)
    : QWidget(parent), link_(link), sync_(link), transfer_(link), check_(link)
{
    setObjectName(QStringLiteral("UpdatePage"));

    synchronizeButton = new QPushButton(QStringLiteral("Synchronize"), this);
    synchronizeButton->setObjectName(QStringLiteral("B_Sync"));
    synchronizeButton->setGeometry(24, 24, 121, 28);

    // Display only: the device's answer, never the user's choice.
    runningBox = new QGroupBox(this);
    runningBox->setObjectName(QStringLiteral("GroupBox3"));
    runningBox->setGeometry(160, 14, 201, 52);
    runningBox->setEnabled(false);
    factoryImageActive = new QCheckBox(QStringLiteral("Factory Image active"), runningBox);
    factoryImageActive->setObjectName(QStringLiteral("CB_Boot"));
    factoryImageActive->setGeometry(10, 6, 180, 19);
    softwareActive = new QCheckBox(QStringLiteral("QVN Software active"), runningBox);
    softwareActive->setObjectName(QStringLiteral("CB_Konfiguration"));
    softwareActive->setGeometry(10, 27, 180, 19);

    firmwareBox = new QGroupBox(QStringLiteral("Update Firmware"), this);
    firmwareBox->setObjectName(QStringLiteral("GB_Download"));
    firmwareBox->setGeometry(24, 130, 505, 250);
    // Needs firmwareBox to exist. Children created in a disabled box are disabled with it, so the
    // radio buttons and Start stay unusable until the synchronize step enables the group.
    setUpdateGroupEnabled(false);
    buildFirmwareControls();

    connect(synchronizeButton, &QPushButton::clicked, this, &UpdatePage::startSynchronize);
    connect(&sync_, &Synchronize::busyChanged, synchronizeButton,
            [this](bool busy) { synchronizeButton->setEnabled(!busy); });
    connect(&sync_, &Synchronize::updateGroupEnabledChanged, this, &UpdatePage::setUpdateGroupEnabled);
    // Both boxes are set from the same value each time, so at most one is ticked: going from
    // FactoryImage to DeviceSoftware clears the first and ticks the second.
    connect(&sync_, &Synchronize::runningChanged, this, [this](Synchronize::Running running) {
        factoryImageActive->setChecked(running == Synchronize::Running::FactoryImage);
        softwareActive->setChecked(running == Synchronize::Running::DeviceSoftware);
    });
}

void UpdatePage::startSynchronize()
{
    // The answer arrives through the signals connected in the constructor, so nothing is taken
    // from the call itself.
    sync_.run();
}

void UpdatePage::buildFirmwareControls()
{
    // The file row belongs to the page, not to firmwareBox, so a file can be chosen while the
    // group is still disabled.
    fileLabel = new QLabel(QStringLiteral("File"), this);
    fileLabel->setObjectName(QStringLiteral("Label2"));
    fileLabel->setGeometry(24, 78, 121, 16);
    imageFileName = new QListWidget(this);
    imageFileName->setObjectName(QStringLiteral("LB_Applikation"));
    imageFileName->setGeometry(24, 96, 505, 22);
    imageFileName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    imageFileName->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The same choice as File > Open, where the file's name is shown.
    chooseFileButton = new QPushButton(QStringLiteral("&Choose File..."), this);
    chooseFileButton->setObjectName(QStringLiteral("B_ChooseFile"));
    chooseFileButton->setGeometry(537, 95, 121, 24);
    connect(chooseFileButton, &QPushButton::clicked, this, &UpdatePage::chooseImageFile);

    // The shared parent firmwareBox makes the radio buttons exclusive: checking one unchecks the
    // others without further code.
    const auto radio = [this](const char* name, const QString& caption, int y) {
        auto* button = new QRadioButton(caption, firmwareBox);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(16, y, 170, 19);
        return button;
    };
    qvnSoftwareTarget = radio("RB_Kelto", targetCaption(UpdateTarget::QvnSoftware), 28);
    lanDriverTarget = radio("RB_LAN", targetCaption(UpdateTarget::LanDriver), 52);
    kcuFirmwareTarget = radio("RB_KCU", targetCaption(UpdateTarget::KcuFirmware), 76);

    startButton = new QPushButton(QStringLiteral("Start"), firmwareBox);
    startButton->setObjectName(QStringLiteral("B_Start"));
    startButton->setGeometry(16, 112, 121, 28);

    sentLabel = new QLabel(QStringLiteral("Bytes sent:"), firmwareBox);
    sentLabel->setObjectName(QStringLiteral("L_Send"));
    sentLabel->setGeometry(16, 160, 121, 16);
    byteCounter = new QLabel(QStringLiteral("0"), firmwareBox);
    byteCounter->setObjectName(QStringLiteral("L_Bytes"));
    byteCounter->setGeometry(144, 160, 121, 16);

    sentProgress = new QProgressBar(firmwareBox);
    sentProgress->setObjectName(QStringLiteral("PB_Sent"));
    sentProgress->setGeometry(16, 192, 473, 20);
    sentProgress->setRange(0, 100);
    sentProgress->setValue(0);

    // clicked comes from the user's action only; a setChecked() in code would move the mark
    // without updating choice_.
    connect(qvnSoftwareTarget, &QRadioButton::clicked, this, &UpdatePage::selectQvnSoftware);
    connect(lanDriverTarget, &QRadioButton::clicked, this, &UpdatePage::selectLanDriver);
    connect(kcuFirmwareTarget, &QRadioButton::clicked, this, &UpdatePage::selectKcuFirmware);
    connect(startButton, &QPushButton::clicked, this, &UpdatePage::startFirmwareTransfer);

    connect(&transfer_, &FirmwareTransfer::sendLabelChanged, sentLabel, &QLabel::setText);
    connect(&transfer_, &FirmwareTransfer::bytesLabelChanged, byteCounter, &QLabel::setText);
    connect(&transfer_, &FirmwareTransfer::progressChanged, sentProgress,
            [this](const DeviceOperation::Progress& progress) { sentProgress->setValue(progress.percent); });
    // "Start", "Synchronize" and the window's pages are unusable from the begin command until the
    // final box is closed.
    for (DeviceOperation* operation : {static_cast<DeviceOperation*>(&transfer_), static_cast<DeviceOperation*>(&check_)}) {
        // No count of busy operations is kept, the last signal decides. That relies on transfer
        // and check running one after the other, as startFirmwareTransfer() does. Enabling Start
        // here has no visible effect while firmwareBox itself is disabled.
        connect(operation, &DeviceOperation::busyChanged, this, [this](bool busy) {
            startButton->setEnabled(!busy);
            synchronizeButton->setEnabled(!busy);
            emit busyChanged(busy);
        });
    }
    // Handed over once: run() takes no arguments, so later picks of target and file reach the
    // transfer through this pointer.
    transfer_.setImageChoice(&choice_);
    // Which of "No connection or file available!" it was is said in the box itself.
    transfer_.setCauseInBox(true);
}

// Like the two slots below, this only records the target; nothing is sent before Start.
void UpdatePage::selectQvnSoftware()
{
    choice_.selectTarget(UpdateTarget::QvnSoftware);
}

void UpdatePage::selectLanDriver()
{
    choice_.selectTarget(UpdateTarget::LanDriver);
}

void UpdatePage::selectKcuFirmware()
{
    choice_.selectTarget(UpdateTarget::KcuFirmware);
}

void UpdatePage::chooseImageFile()
{
    // A false result leaves the list showing the earlier file. Otherwise the list is cleared
    // first, so it holds one entry at most.
    if (!choice_.chooseFile(link_.prompts()))
        return;
    imageFileName->clear();
    imageFileName->addItem(choice_.listedName());
}

void UpdatePage::startFirmwareTransfer()
{
    // Identity, target and path are taken before run(), so the check compares against the state
    // before the update and is told what was selected at the start, even if the selection changes
    // meanwhile.
    const QString before = link_.identityText();
    const std::optional<UpdateTarget> target = choice_.target();
    const QString image = choice_.firmwarePath();
    const DeviceOperation::Outcome outcome = transfer_.run().outcome;
    if (outcome == DeviceOperation::Outcome::Refused) {
        // Nothing was sent this time: the last run's figures do not stand for this one.
        sentProgress->setValue(0);
        byteCounter->setText(QStringLiteral("0"));
    }
    // A refused run also leaves here, after its figures were reset; other unfinished runs keep
    // theirs on show. The test of target guards the dereference below.
    if (outcome != DeviceOperation::Outcome::Done || !target)
        return;
    // A flashing tool is trusted when it shows what runs afterwards.
    check_.setUpdate(*target, image, before);
    check_.run();
}

void UpdatePage::setUpdateGroupEnabled(bool enabled)
{
    // Disabling the box also disables its children. The title colour needs the style sheet, which
    // is replaced as a whole on each call.
    firmwareBox->setEnabled(enabled);
    // Grey (128, 128, 128) while the device has not answered, black once it has.
    firmwareBox->setStyleSheet(enabled ? QStringLiteral("QGroupBox::title { color: rgb(0, 0, 0); }")
                                       : QStringLiteral("QGroupBox::title { color: rgb(128, 128, 128); }"));
}
