#pragma once

#include "update/Synchronize.h"

#include <QWidget>

class DeviceLink;
class QCheckBox;
class QGroupBox;
class QPushButton;

// The "Update Software" page: the device's state (Synchronize) and the firmware update.
class UpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit UpdatePage(DeviceLink& link, QWidget* parent = nullptr);

    Synchronize& synchronize() { return sync_; }

    QPushButton* B_Sync = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QCheckBox* CB_Boot = nullptr;
    QCheckBox* CB_Konfiguration = nullptr;
    QGroupBox* GB_Download = nullptr;

public slots:
    void B_SyncClick();

private:
    void setUpdateGroupEnabled(bool enabled);

    DeviceLink& link_;
    Synchronize sync_;
};
