#pragma once

#include "link/ReplyRoutes.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DeviceLink;
class Prompts;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The "QVN15E" page: a live display with audio output, laid out in full. Only three things act:
// the level buttons, the audio-device list and the knob's grip, which the device moves with its
// 2-messages while the recorder table applies.
class LivePage : public QWidget {
    Q_OBJECT
public:
    LivePage(DeviceLink& link, Prompts& prompts, QWidget* parent = nullptr);

    // Where the names of the audio outputs come from; Qt Multimedia's list unless a test says.
    void setAudioOutputs(std::function<QStringList()> outputs) { audioOutputs_ = std::move(outputs); }
    static QStringList systemAudioOutputs();
    // The text the level buttons show for a level that is not a whole number.
    static QString conversionErrorText(const QString& text);

    QLabel* displayPicture = nullptr;
    QLabel* sampleLabel = nullptr;
    QLabel* rateLabel = nullptr;
    QCheckBox* measuringAccuracy = nullptr;
    QScrollBar* displayScroll = nullptr;
    QPushButton* levelDownButton = nullptr;
    QLineEdit* levelEdit = nullptr;
    QPushButton* levelUpButton = nullptr;
    QPushButton* captureButton = nullptr;
    QPushButton* endButton = nullptr;
    QPushButton* audioButton = nullptr;
    QComboBox* audioDevices = nullptr;
    QCheckBox* audioUsable = nullptr;
    QFrame* knob = nullptr;
    QFrame* knobGrip = nullptr;

public slots:
    void lowerLevel();
    void raiseLevel();
    void listAudioOutputs();
    void displayScrolled();
    void levelEdited();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitCaptions();
    // The level as a number, or the conversion error shown and nothing.
    std::optional<int> level();
    void moveGrip(const quint8* reply, int available);

    Prompts& prompts_;
    ReplyRoutes::Registration grip_;
    std::function<QStringList()> audioOutputs_ = systemAudioOutputs;
};
