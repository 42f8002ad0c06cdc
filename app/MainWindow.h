#pragma once

#include <QMainWindow>
#include <QTimer>

#include <memory>

#include "link/ConnectionSettings.h"
#include "link/Prompts.h"
#include "link/Timing.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTabWidget;
class DeviceLink;
class DisplayPage;
class LinkStatusBar;
class RecorderPage;
class LivePage;
class SlotPage;
class InfoDialog;
class UpdatePage;

// The main window: menu, connection strip and the pages. All work of the program happens here;
// the pages are filled by their own classes, the link by DeviceLink.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `servicePages`: the two pages without a tab get tabs after "Recorder" (positions 3 and 4),
    // so that they can be used; the positions 0 to 2 and the File menu stay as they are.
    MainWindow(Prompts& prompts, const ConnectionSettings& settings, const Timing& timing,
               QWidget* parent = nullptr, bool servicePages = false);
    ~MainWindow() override;

    // The selected page counted among the pages whose tabs are shown:
    // 0 "Update Software", 1 "Display Copy", 2 "Recorder".
    int selectedPageIndex() const;

    DeviceLink& link() { return *link_; }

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

    // Reply timer, erase ticker and the one-shot after a connect; the link runs them.
    QTimer* Timer = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    UpdatePage* updatePage = nullptr;
    DisplayPage* displayPage = nullptr;
    RecorderPage* recorderPage = nullptr;
    SlotPage* slotPage = nullptr;
    LivePage* livePage = nullptr;
    // Under the pages, outside the designed client area.
    LinkStatusBar* statusLine = nullptr;

    // One save dialog for the display copy and the slot files.
    Prompts::FileDialog SD_Datei{QStringLiteral("*.BMP"),
                                 QStringLiteral("Bitmap *.BMP|*.BMP|Speicherplatz-Datei *.Mem|*.Mem"), {}, {}};

    InfoDialog* DLG_Info = nullptr;

signals:
    void selectedPageChanged(int page);
    void openRequested(int page);
    void saveRequested(int page);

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
    void buildPages(QWidget* client, bool servicePages);
    void buildMenu();
    void bindLink();
    void FormCreate();
    void FormCloseQuery();
    void FormDestroy();

    Prompts& prompts_;
    std::unique_ptr<DeviceLink> link_;
};
