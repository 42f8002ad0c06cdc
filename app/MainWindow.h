#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QTimer>

#include <memory>

#include "link/ConnectionSettings.h"
#include "link/Prompts.h"
#include "link/Timing.h"

class Anchors;
class DeviceOperation;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTabWidget;
class DeviceLink;
class DisplayPage;
class LinkStatusBar;
class RecorderPage;
class RecordingWorkbench;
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

    // Where the window opens: at its designed size in the centre of the screen's available area,
    // or, when that area is smaller than the designed window, over the whole area (maximized), so
    // that menu, pages and status line are all on the screen.
    struct Placement {
        QRect geometry;
        bool maximized = false;
    };
    static Placement initialPlacement(QSize designed, const QRect& available);

    // The operations that talk to the device; one that runs holds up a close until it is stopped.
    const QList<DeviceOperation*>& operations() const { return operations_; }
    bool operationRunning() const;
    // The question before a close stops what runs.
    static QString stopQuestion(const QString& running);
    // The standard question before unsaved slot edits would be lost.
    static const QString UnsavedSlotsQuestion;

    // The designed client area (1007 x 586, controls at fixed places) inside a scroll area, so that
    // the window fits a smaller screen: there the area scrolls instead of being cut.
    QScrollArea* clientScroll = nullptr;
    QWidget* clientArea = nullptr;

    // Top strip
    QFrame* topBevel = nullptr;
    QGroupBox* linkIndicatorBox = nullptr;
    QCheckBox* linkIndicator = nullptr;
    QLineEdit* deviceIdentity = nullptr;

    // Pages. "QVN15E" and "Speicherplätze" have no tab and can never be selected.
    QTabWidget* pageTabs = nullptr;
    QWidget* updateSheet = nullptr;
    QWidget* displaySheet = nullptr;
    QWidget* liveSheet = nullptr;
    QWidget* slotSheet = nullptr;
    QWidget* recorderSheet = nullptr;
    // "Recording", the last tab: one recording on the PC examined.
    QWidget* recordingSheet = nullptr;

    // Menu
    QMenuBar* mainMenu = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* openRecordingAction = nullptr;
    QAction* fileMenuSeparator = nullptr;
    QAction* closeAction = nullptr;
    QMenu* interfaceMenu = nullptr;
    QAction* findConnectionAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* infoAction = nullptr;
    // Where the slot page has a tab: File > Import, File > Export and an Edit menu for the slots,
    // active while that page is shown. Null otherwise.
    QAction* importAction = nullptr;
    QAction* exportAction = nullptr;
    QMenu* editMenu = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    // Ctrl+Tab, Ctrl+PgDn: the next page; Ctrl+Shift+Tab, Ctrl+PgUp: the one before. From anywhere
    // in the window, the slot table included.
    QAction* nextPageAction = nullptr;
    QAction* previousPageAction = nullptr;

    // Reply timer, erase ticker and the one-shot after a connect; the link runs them.
    const QTimer& synchronizeTimer() const { return synchronizeSoon_; }

    UpdatePage* updatePage = nullptr;
    DisplayPage* displayPage = nullptr;
    RecorderPage* recorderPage = nullptr;
    RecordingWorkbench* recordingWorkbench = nullptr;
    SlotPage* slotPage = nullptr;
    LivePage* livePage = nullptr;
    // Under the pages, outside the designed client area.
    LinkStatusBar* statusLine = nullptr;

    // One save dialog for the display copy and the slot files.
    Prompts::FileDialog saveDialog{QStringLiteral("*.BMP"),
                                   QStringLiteral("Bitmap *.BMP|*.BMP|Speicherplatz-Datei *.Mem|*.Mem"), {}, {}};

    InfoDialog* infoDialog = nullptr;

signals:
    void selectedPageChanged(int page);
    void openRequested(int page);
    void saveRequested(int page);

public slots:
    void requestOpen();
    void requestSave();
    void askToClose();
    void findConnection();
    void showInfo();
    void openRecording();
    void announceSelectedPage(int index);
    void showNextPage();
    void showPreviousPage();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QTimer synchronizeSoon_;
    void buildTopStrip(QWidget* client);
    void buildPages(QWidget* client, bool servicePages);
    void buildMenu();
    void buildPageKeys();
    void placeOnScreen();
    void updateEditMenu();
    void focusFirstControl();
    // Close requested while an operation runs: after a Yes the link is closed, which ends every
    // operation where it stands (temporary files removed); the window closes once none runs.
    bool stopOperationsBeforeClose();
    // Unsaved slot edits: Save (and close only if saved), Discard, or Cancel.
    bool keepUnsavedSlots();
    void buildSlotEditMenu();
    void bindLink();
    void bindStatusLine();
    void startUp();
    void prepareClose();
    void shutDown();

    Prompts& prompts_;
    std::unique_ptr<DeviceLink> link_;
    Anchors* clientAnchors_ = nullptr;
    QList<DeviceOperation*> operations_;
    bool closeWhenStopped_ = false;
    bool closeDecided_ = false;
    bool shownOnce_ = false;
};
