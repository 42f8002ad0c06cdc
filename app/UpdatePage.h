#pragma once

#include "update/FileOpenDialog.h"
#include "update/FirmwareTransfer.h"
#include "update/ImageChoice.h"
#include "update/UpdateCheck.h"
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
    // Runs after every transfer that went through: what runs now beside what ran before.
    UpdateCheck& updateCheck() { return check_; }
    ImageChoice& imageChoice() { return choice_; }

    QPushButton* synchronizeButton = nullptr;
    QGroupBox* runningBox = nullptr;
    QCheckBox* factoryImageActive = nullptr;
    QCheckBox* softwareActive = nullptr;
    QGroupBox* firmwareBox = nullptr;

    QLabel* fileLabel = nullptr;
    QListWidget* imageFileName = nullptr;
    QPushButton* chooseFileButton = nullptr;
    // Inside firmwareBox
    QRadioButton* qvnSoftwareTarget = nullptr;
    QRadioButton* lanDriverTarget = nullptr;
    QRadioButton* kcuFirmwareTarget = nullptr;
    QPushButton* startButton = nullptr;
    QProgressBar* sentProgress = nullptr;
    QLabel* sentLabel = nullptr;
    QLabel* byteCounter = nullptr;

    // The window's one open dialog; other pages that open files share it.
    FileOpenDialog openDialog;

signals:
    // A transfer runs: the window keeps its pages where they are until it has ended.
    void busyChanged(bool busy);

public slots:
    void startSynchronize();
    void startFirmwareTransfer();
    void selectQvnSoftware();
    void selectLanDriver();
    void selectKcuFirmware();
    // File > Open while this page is shown: choose the image file.
    void chooseImageFile();

private:
    void setUpdateGroupEnabled(bool enabled);
    void buildFirmwareControls();

    DeviceLink& link_;
    Synchronize sync_;
    ImageChoice choice_{openDialog};
    FirmwareTransfer transfer_;
    UpdateCheck check_;
};
