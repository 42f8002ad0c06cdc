#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Help > Info: the program's name and version. Made once, hidden, when the main window is made,
// and shown modally over it whenever the user asks.
class InfoDialog : public QDialog {
    Q_OBJECT
public:
    // The project's version as the build states it, so the dialog, --version and the
    // application object never disagree.
    static constexpr const char* Version = QVN_VERSION;

    explicit InfoDialog(QWidget* parent = nullptr);

    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QPushButton* okButton = nullptr;
};
