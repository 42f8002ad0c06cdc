#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Help > Info: the program's name and version. Made once, hidden, when the main window is made,
// and shown modally over it whenever the user asks.
class InfoDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Version = "1.11";

    explicit InfoDialog(QWidget* parent = nullptr);

    QLabel* I_Icon = nullptr;
    QLabel* L_Title = nullptr;
    QLabel* L_Version = nullptr;
    QPushButton* B_OK = nullptr;
};
