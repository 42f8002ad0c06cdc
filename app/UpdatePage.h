#pragma once

#include "update/FileOpenDialog.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"
#include "update/Synchronize.h"

#include <QWidget>

class DeviceLink;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QPushButton;

// The "Update Software" page: the device's state (Synchronize) and the firmware update.
class UpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit UpdatePage(DeviceLink& link, QWidget* parent = nullptr);

    Synchronize& synchronize() { return sync_; }
    FirmwareTransfer& firmwareTransfer() { return transfer_; }
    ImageChoice& imageChoice() { return choice_; }

    QPushButton* B_Sync = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QCheckBox* CB_Boot = nullptr;
    QCheckBox* CB_Konfiguration = nullptr;
    QGroupBox* GB_Download = nullptr;

    QLabel* Label2 = nullptr;
    QListWidget* LB_Applikation = nullptr;
    // Inside GB_Download
    QRadioButton* RB_Kelto = nullptr;
    QRadioButton* RB_LAN = nullptr;
    QRadioButton* RB_KCU = nullptr;
    QPushButton* B_Start = nullptr;
    QProgressBar* PB_Sent = nullptr;
    QLabel* L_Send = nullptr;
    QLabel* L_Bytes = nullptr;

    // The window's one open dialog; other pages that open files share it.
    FileOpenDialog OD_App;

signals:
    // A transfer runs: the window keeps its pages where they are until it has ended.
    void busyChanged(bool busy);

public slots:
    void B_SyncClick();
    void B_StartClick();
    void RB_KeltoClick();
    void RB_LANClick();
    void RB_KCUClick();
    // File > Open while this page is shown: choose the image file.
    void MI_OeffnenClick();

private:
    void setUpdateGroupEnabled(bool enabled);
    void buildFirmwareControls();

    DeviceLink& link_;
    Synchronize sync_;
    ImageChoice choice_{OD_App};
    FirmwareTransfer transfer_;
};
