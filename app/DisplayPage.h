#pragma once

#include "display/ColumnScan.h"
#include "display/DisplayCopy.h"
#include "link/Prompts.h"

#include <QWidget>

class DeviceLink;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The "Display Copy" page: the scan rectangle with its presets and frame colour, the picture,
// the scan with its counter and bar, and the way out to the clipboard. File > Save reaches it
// through MI_SpeichernClick.
class DisplayPage : public QWidget {
    Q_OBJECT
public:
    explicit DisplayPage(DeviceLink& link, QWidget* parent = nullptr);

    DisplayCopy& displayCopy() { return copy_; }
    ColumnScan& columnScan() { return scan_; }

    // The save dialog `SD_Datei` is one dialog shared with the slot-file save; the window hands
    // its settings here. Until then the page keeps its own.
    void setSaveDialog(Prompts::FileDialog& dialog) { saveDialog_ = &dialog; }
    Prompts::FileDialog& saveDialog() { return *saveDialog_; }

    QLabel* I_Scan = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* L_X = nullptr;
    QLabel* L_Y = nullptr;
    QLabel* L_B = nullptr;
    QLabel* L_H = nullptr;
    QSpinBox* SE_X = nullptr;
    QSpinBox* SE_Y = nullptr;
    QSpinBox* SE_B = nullptr;
    QSpinBox* SE_H = nullptr;
    QRadioButton* RB_GVGA = nullptr;
    QRadioButton* RB_GWVGA = nullptr;
    QRadioButton* RB_DVGA = nullptr;
    QRadioButton* RB_DWVGA = nullptr;
    QLabel* L_Rahmen = nullptr;
    QFrame* S_Rahmen = nullptr;
    QPushButton* B_Dispcpy = nullptr;
    QLabel* L_Spaltet = nullptr;
    QLabel* L_Spalte = nullptr;
    QProgressBar* PB_Scan = nullptr;
    QPushButton* B_Abort = nullptr;
    QPushButton* B_Clip = nullptr;

public slots:
    void B_DispcpyClick();
    void B_ClipClick();
    // File > Save while this page is shown.
    void MI_SpeichernClick();
    void S_RahmenMouseUp();
    void SE_XChange();
    void SE_YChange();
    void SE_BChange();
    void SE_HChange();
    void RB_GVGAClick();
    void RB_GWVGAClick();
    void RB_DVGAClick();
    void RB_DWVGAClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildArea();
    void buildScan();
    void presetClick(ScanArea::Preset preset);
    // Shows the rectangle as the model holds it and sizes the box to it.
    void showArea();
    void showPicture();
    void showFrameColor(QRgb color);

    DeviceLink& link_;
    DisplayCopy copy_;
    ColumnScan scan_;
    Prompts::FileDialog ownSaveDialog_;
    Prompts::FileDialog* saveDialog_ = &ownSaveDialog_;
};
