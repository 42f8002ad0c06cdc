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
// through savePicture.
class DisplayPage : public QWidget {
    Q_OBJECT
public:
    explicit DisplayPage(DeviceLink& link, QWidget* parent = nullptr);

    DisplayCopy& displayCopy() { return copy_; }
    ColumnScan& columnScan() { return scan_; }

    // The window's one save dialog, shared with the slot-file save; the window hands its settings
    // here. Until then the page keeps its own.
    void setSaveDialog(Prompts::FileDialog& dialog) { saveDialog_ = &dialog; }
    Prompts::FileDialog& saveDialog() { return *saveDialog_; }

    QLabel* pictureBox = nullptr;
    QGroupBox* areaBox = nullptr;
    QLabel* xLabel = nullptr;
    QLabel* yLabel = nullptr;
    QLabel* widthLabel = nullptr;
    QLabel* heightLabel = nullptr;
    QSpinBox* xEdit = nullptr;
    QSpinBox* yEdit = nullptr;
    QSpinBox* widthEdit = nullptr;
    QSpinBox* heightEdit = nullptr;
    QRadioButton* fullVgaPreset = nullptr;
    QRadioButton* fullWvgaPreset = nullptr;
    QRadioButton* diagramVgaPreset = nullptr;
    QRadioButton* diagramWvgaPreset = nullptr;
    QLabel* frameLabel = nullptr;
    QFrame* frameSwatch = nullptr;
    QPushButton* scanButton = nullptr;
    QLabel* columnLabel = nullptr;
    QLabel* columnCounter = nullptr;
    QProgressBar* scanProgress = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* clipboardButton = nullptr;

    // What "To Clipboard" says it copied.
    static QString copiedText(const QSize& size);

signals:
    // A line for the status bar about what was just done.
    void noted(const QString& text);

public slots:
    void copyDisplay();
    void copyToClipboard();
    // File > Save while this page is shown.
    void savePicture();
    void chooseFrameColor();
    void applyX();
    void applyY();
    void applyWidth();
    void applyHeight();
    void applyFullVga();
    void applyFullWvga();
    void applyDiagramVga();
    void applyDiagramWvga();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildArea();
    void buildScan();
    void applyPreset(ScanArea::Preset preset);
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
