#include "app/UpdatePage.h"

#include "link/DeviceLink.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

UpdatePage::UpdatePage(DeviceLink& link, QWidget* parent)
    : QWidget(parent), link_(link), sync_(link)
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

    connect(B_Sync, &QPushButton::clicked, this, &UpdatePage::B_SyncClick);
    connect(&sync_, &Synchronize::syncEnabledChanged, B_Sync, &QWidget::setEnabled);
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

void UpdatePage::setUpdateGroupEnabled(bool enabled)
{
    GB_Download->setEnabled(enabled);
    // Grey (128, 128, 128) while the device has not answered, black once it has.
    GB_Download->setStyleSheet(enabled ? QStringLiteral("QGroupBox::title { color: rgb(0, 0, 0); }")
                                       : QStringLiteral("QGroupBox::title { color: rgb(128, 128, 128); }"));
}
