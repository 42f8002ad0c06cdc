#pragma once

#include <QMainWindow>
#include <QTimer>

#include <atomic>

#include "link/Prompts.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTabWidget;
class TDLG_Info;

// The main window: menu, connection strip and the pages. All work of the program happens here;
// the pages are filled by their own classes, the link by DeviceLink.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(Prompts& prompts, QWidget* parent = nullptr);
    ~TFMain() override;

    // The selected page counted among the pages whose tabs are shown:
    // 0 "Update Software", 1 "Display Copy", 2 "Recorder".
    int selectedPageIndex() const;

    // Read by the receiver thread once the link runs.
    std::atomic<bool> ShuttingDown{false};

    // Top strip
    QFrame* Bevel1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CB_WLAN = nullptr;
    QLineEdit* EWLANDevice = nullptr;

    // Pages. "QVN15E" and "Speicherplätze" have no tab and can never be selected.
    QTabWidget* PC_main = nullptr;
    QWidget* TS_Download = nullptr;
    QWidget* TS_Dispcpy = nullptr;
    QWidget* TS_QVN34 = nullptr;
    QWidget* TS_Speicher = nullptr;
    QWidget* TS_Recorder = nullptr;

    // Menu
    QMenuBar* MM_QVN15 = nullptr;
    QMenu* M_Datei = nullptr;
    QAction* MI_Oeffnen = nullptr;
    QAction* MI_Speichern = nullptr;
    QAction* N1 = nullptr;
    QAction* MI_Beenden = nullptr;
    QMenu* M_Interface = nullptr;
    QAction* MI_WLAN = nullptr;
    QMenu* M_Hilfe = nullptr;
    QAction* MI_Info = nullptr;

    // Reply timer, erase ticker and the one-shot after a connect.
    QTimer Timer;
    QTimer Timer2;
    QTimer Timer3;

    TDLG_Info* DLG_Info = nullptr;

signals:
    void selectedPageChanged(int page);
    void openRequested(int page);
    void saveRequested(int page);
    void findConnectionRequested();

public slots:
    void MI_OeffnenClick();
    void MI_SpeichernClick();
    void MI_BeendenClick();
    void MI_WLANClick();
    void MI_InfoClick();
    void PC_mainChange(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopStrip(QWidget* client);
    void buildPages(QWidget* client);
    void buildMenu();
    void FormCreate();
    void FormCloseQuery();
    void FormDestroy();

    Prompts& prompts_;
};
