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

    QLabel* I_Display = nullptr;
    QLabel* L_Sample = nullptr;
    QLabel* L_Rate = nullptr;
    QCheckBox* CB_Mess = nullptr;
    QScrollBar* SB_Display = nullptr;
    QPushButton* B_Minus = nullptr;
    QLineEdit* E_Ebene = nullptr;
    QPushButton* B_PLus = nullptr;
    QPushButton* B_Capture = nullptr;
    QPushButton* B_End = nullptr;
    QPushButton* B_Audio = nullptr;
    QComboBox* CB_Audio = nullptr;
    QCheckBox* CB_AOK = nullptr;
    QFrame* S_Wheel = nullptr;
    QFrame* S_Grip = nullptr;

public slots:
    void B_MinusClick();
    void B_PLusClick();
    void B_AudioClick();
    void SB_DisplayChange();
    void E_EbeneChange();

private:
    // The level as a number, or the conversion error shown and nothing.
    std::optional<int> level();
    void moveGrip(const quint8* reply, int available);

    Prompts& prompts_;
    ReplyRoutes::Registration grip_;
    std::function<QStringList()> audioOutputs_ = systemAudioOutputs;
};
