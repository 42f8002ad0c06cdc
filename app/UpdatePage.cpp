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
    : QWidget(parent), link_(link), sync_(link), transfer_(link)
{
    setObjectName(QStringLiteral("UpdatePage"));

    B_Sync = new QPushButton(QStringLiteral("Synchronize"), this);
    B_Sync->setObjectName(QStringLiteral("B_Sync"));
    B_Sync->setGeometry(24, 24, 121, 28);

    // Display only: the device's answer, never the user's choice.
    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(160, 14, 201, 52);
    GroupBox3->setEnabled(false);
    CB_Boot = new QCheckBox(QStringLiteral("Factory Image active"), GroupBox3);
    CB_Boot->setObjectName(QStringLiteral("CB_Boot"));
    CB_Boot->setGeometry(10, 6, 180, 19);
    CB_Konfiguration = new QCheckBox(QStringLiteral("QVN Software active"), GroupBox3);
    CB_Konfiguration->setObjectName(QStringLiteral("CB_Konfiguration"));
    CB_Konfiguration->setGeometry(10, 27, 180, 19);

    GB_Download = new QGroupBox(QStringLiteral("Update Firmware"), this);
    GB_Download->setObjectName(QStringLiteral("GB_Download"));
    GB_Download->setGeometry(24, 130, 505, 250);
    setUpdateGroupEnabled(false);
    buildFirmwareControls();

    connect(B_Sync, &QPushButton::clicked, this, &UpdatePage::B_SyncClick);
    connect(&sync_, &Synchronize::busyChanged, B_Sync, [this](bool busy) { B_Sync->setEnabled(!busy); });
    connect(&sync_, &Synchronize::updateGroupEnabledChanged, this, &UpdatePage::setUpdateGroupEnabled);
    connect(&sync_, &Synchronize::runningChanged, this, [this](Synchronize::Running running) {
        CB_Boot->setChecked(running == Synchronize::Running::FactoryImage);
        CB_Konfiguration->setChecked(running == Synchronize::Running::DeviceSoftware);
    });
}

void UpdatePage::B_SyncClick()
{
    sync_.run();
}

void UpdatePage::buildFirmwareControls()
{
    Label2 = new QLabel(QStringLiteral("File"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 78, 121, 16);
    LB_Applikation = new QListWidget(this);
    LB_Applikation->setObjectName(QStringLiteral("LB_Applikation"));
    LB_Applikation->setGeometry(24, 96, 505, 22);
    LB_Applikation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LB_Applikation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const auto radio = [this](const char* name, const QString& caption, int y) {
        auto* button = new QRadioButton(caption, GB_Download);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(16, y, 170, 19);
        return button;
    };
    RB_Kelto = radio("RB_Kelto", targetCaption(UpdateTarget::QvnSoftware), 28);
    RB_LAN = radio("RB_LAN", targetCaption(UpdateTarget::LanDriver), 52);
    RB_KCU = radio("RB_KCU", targetCaption(UpdateTarget::KcuFirmware), 76);

    B_Start = new QPushButton(QStringLiteral("Start"), GB_Download);
    B_Start->setObjectName(QStringLiteral("B_Start"));
    B_Start->setGeometry(16, 112, 121, 28);

    L_Send = new QLabel(QStringLiteral("Bytes sent:"), GB_Download);
    L_Send->setObjectName(QStringLiteral("L_Send"));
    L_Send->setGeometry(16, 160, 121, 16);
    L_Bytes = new QLabel(QStringLiteral("0"), GB_Download);
    L_Bytes->setObjectName(QStringLiteral("L_Bytes"));
    L_Bytes->setGeometry(144, 160, 121, 16);

    PB_Sent = new QProgressBar(GB_Download);
    PB_Sent->setObjectName(QStringLiteral("PB_Sent"));
    PB_Sent->setGeometry(16, 192, 473, 20);
    PB_Sent->setRange(0, 100);
    PB_Sent->setValue(0);

    connect(RB_Kelto, &QRadioButton::clicked, this, &UpdatePage::RB_KeltoClick);
    connect(RB_LAN, &QRadioButton::clicked, this, &UpdatePage::RB_LANClick);
    connect(RB_KCU, &QRadioButton::clicked, this, &UpdatePage::RB_KCUClick);
    connect(B_Start, &QPushButton::clicked, this, &UpdatePage::B_StartClick);

    connect(&transfer_, &FirmwareTransfer::sendLabelChanged, L_Send, &QLabel::setText);
    connect(&transfer_, &FirmwareTransfer::bytesLabelChanged, L_Bytes, &QLabel::setText);
    connect(&transfer_, &FirmwareTransfer::progressChanged, PB_Sent,
            [this](const DeviceOperation::Progress& progress) { PB_Sent->setValue(progress.percent); });
    // "Start", "Synchronize" and the window's pages are unusable from the begin command until the
    // final box is closed.
    connect(&transfer_, &FirmwareTransfer::busyChanged, this, [this](bool busy) {
        B_Start->setEnabled(!busy);
        B_Sync->setEnabled(!busy);
        emit busyChanged(busy);
    });
    transfer_.setImageChoice(&choice_);
}

void UpdatePage::RB_KeltoClick()
{
    choice_.selectTarget(UpdateTarget::QvnSoftware);
}

void UpdatePage::RB_LANClick()
{
    choice_.selectTarget(UpdateTarget::LanDriver);
}

void UpdatePage::RB_KCUClick()
{
    choice_.selectTarget(UpdateTarget::KcuFirmware);
}

void UpdatePage::MI_OeffnenClick()
{
    if (!choice_.chooseFile(link_.prompts()))
        return;
    LB_Applikation->clear();
    LB_Applikation->addItem(choice_.listedName());
}

void UpdatePage::B_StartClick()
{
    transfer_.run();
}

void UpdatePage::setUpdateGroupEnabled(bool enabled)
{
    GB_Download->setEnabled(enabled);
    // Grey (128, 128, 128) while the device has not answered, black once it has.
    GB_Download->setStyleSheet(enabled ? QStringLiteral("QGroupBox::title { color: rgb(0, 0, 0); }")
                                       : QStringLiteral("QGroupBox::title { color: rgb(128, 128, 128); }"));
}
