#include "app/MainWindow.h"

#include "app/Anchors.h"
#include "app/DisplayPage.h"
#include "app/InfoDialog.h"
#include "app/LivePage.h"
#include "app/LinkStatusBar.h"
#include "app/PageIndex.h"
#include "app/RecorderPage.h"
#include "app/RecordingWorkbench.h"
#include "app/SlotPage.h"
#include "app/UpdatePage.h"
#include "link/DeviceLink.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeySequence>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {
constexpr int ClientWidth = 1007;
constexpr int ClientHeight = 586;

QWidget* makePage(const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    // Page classes are dropped in later; an empty layout lets them fill the page.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}
}

MainWindow::MainWindow(Prompts& prompts, const ConnectionSettings& settings, const Timing& timing,
                       QWidget* parent, bool servicePages)
    : QMainWindow(parent), prompts_(prompts),
      link_(std::make_unique<DeviceLink>(settings, timing, prompts))
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("WLAN Interface to QVN 31/32"));

    clientScroll = new QScrollArea(this);
    clientScroll->setObjectName(QStringLiteral("ClientScroll"));
    clientScroll->setFrameShape(QFrame::NoFrame);
    clientScroll->setWidgetResizable(true);
    // Scrolling is for the mouse and the scroll bars; the keys belong to the pages' controls.
    clientScroll->setFocusPolicy(Qt::NoFocus);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("Client"));
    // The controls sit at fixed places: below this size the area scrolls rather than clip them.
    clientAnchors_ = new Anchors(client, QSize(ClientWidth, ClientHeight));
    clientScroll->setWidget(client);
    // The scroll area would paint the area in the plain window colour over the style's own.
    client->setAutoFillBackground(false);
    clientScroll->viewport()->setAutoFillBackground(false);
    clientArea = client;
    setCentralWidget(clientScroll);
    buildTopStrip(client);
    buildPages(client, servicePages);
    buildMenu();
    if (servicePages)
        buildSlotEditMenu();

    // A moment after the link comes up the window asks the device who it is.
    synchronizeSoon_.setSingleShot(true);
    synchronizeSoon_.setInterval(timing.oneShotMs);
    bindLink();
    statusLine = new LinkStatusBar(*link_, this);
    setStatusBar(statusLine);
    bindStatusLine();

    infoDialog = new InfoDialog(this);

    // The client area has the designed size; the menu bar sits above it, the status line below.
    ensurePolished();
    placeOnScreen();
    buildPageKeys();

    startUp();
}

MainWindow::~MainWindow()
{
    shutDown();
    // The pages refer to the link: they go before it.
    delete takeCentralWidget();
}

void MainWindow::buildTopStrip(QWidget* client)
{
    topBevel = new QFrame(client);
    topBevel->setObjectName(QStringLiteral("Bevel1"));
    topBevel->setFrameShape(QFrame::HLine);
    topBevel->setFrameShadow(QFrame::Sunken);
    topBevel->setGeometry(0, 0, ClientWidth, 2);
    clientAnchors_->tie(topBevel, Anchors::Left | Anchors::Top | Anchors::Right);

    linkIndicatorBox = new QGroupBox(client);
    linkIndicatorBox->setObjectName(QStringLiteral("GroupBox2"));
    linkIndicatorBox->setGeometry(256, 5, 169, 26);
    // The link alone sets the indicator; the user must not be able to click it.
    linkIndicatorBox->setEnabled(false);

    linkIndicator = new QCheckBox(QStringLiteral("WLAN Access to Device:"), linkIndicatorBox);
    linkIndicator->setObjectName(QStringLiteral("CB_WLAN"));
    linkIndicator->setGeometry(9, 4, 152, 17);

    deviceIdentity = new QLineEdit(client);
    deviceIdentity->setObjectName(QStringLiteral("EWLANDevice"));
    deviceIdentity->setGeometry(432, 7, 185, 21);
    deviceIdentity->setReadOnly(true);
    deviceIdentity->setEnabled(false);
}

void MainWindow::buildPages(QWidget* client, bool servicePages)
{
    pageTabs = new QTabWidget(client);
    pageTabs->setObjectName(QStringLiteral("PC_main"));
    pageTabs->setGeometry(11, 40, 985, 536);
    clientAnchors_->tie(pageTabs, Anchors::All);

    updateSheet = makePage("TS_Download");
    displaySheet = makePage("TS_Dispcpy");
    liveSheet = makePage("TS_QVN34");
    slotSheet = makePage("TS_Speicher");
    recorderSheet = makePage("TS_Recorder");

    // Only pages with a tab go into the tab widget, so its index is the page number the rest of
    // the program goes by. The two pages without a tab stay with the window, never shown.
    // The ampersands give each tab its Alt key (U, D, R, Q, S); the menus use F, E, I and H.
    pageTabs->addTab(updateSheet, QStringLiteral("&Update Software"));
    pageTabs->addTab(displaySheet, QStringLiteral("&Display Copy"));
    pageTabs->addTab(recorderSheet, QStringLiteral("&Recorder"));
    if (servicePages) {
        // After "Recorder": the positions the File menu and the routing go by stay the same.
        pageTabs->addTab(liveSheet, QStringLiteral("&QVN15E"));
        pageTabs->addTab(slotSheet, QStringLiteral("&Speicherplätze"));
    } else {
        for (QWidget* hidden : {liveSheet, slotSheet}) {
            hidden->setParent(client);
            hidden->hide();
        }
    }
    recordingSheet = makePage("TS_Recording");
    pageTabs->addTab(recordingSheet, QStringLiteral("Recordin&g"));
    liveSheet->setWindowTitle(QStringLiteral("QVN15E"));
    slotSheet->setWindowTitle(QStringLiteral("Speicherplätze"));

    updatePage = new UpdatePage(*link_, updateSheet);
    updateSheet->layout()->addWidget(updatePage);
    displayPage = new DisplayPage(*link_, displaySheet);
    displaySheet->layout()->addWidget(displayPage);
    displayPage->setSaveDialog(saveDialog);
    recorderPage = new RecorderPage(*link_, displayPage->displayCopy(), recorderSheet);
    recorderSheet->layout()->addWidget(recorderPage);
    slotPage = new SlotPage(*link_, updatePage->openDialog, saveDialog, slotSheet);
    slotSheet->layout()->addWidget(slotPage);
    livePage = new LivePage(*link_, prompts_, liveSheet);
    liveSheet->layout()->addWidget(livePage);
    recordingWorkbench = new RecordingWorkbench(prompts_, recordingSheet);
    recordingSheet->layout()->addWidget(recordingWorkbench);
    connect(recorderPage, &RecorderPage::openRecordingRequested, this, [this](const QString& fileName) {
        pageTabs->setCurrentWidget(recordingSheet);
        recordingWorkbench->openRecording(fileName);
    });
    // One choice of format for what the window writes: a download, a conversion and a cut. A
    // choice equal to the current one changes nothing, so the two never echo each other.
    recordingWorkbench->setFormat(recorderPage->format());
    connect(recorderPage, &RecorderPage::formatChosen, recordingWorkbench, &RecordingWorkbench::setFormat);
    connect(recordingWorkbench, &RecordingWorkbench::formatChosen, recorderPage, &RecorderPage::setFormat);

    pageTabs->setCurrentWidget(updateSheet);
    connect(pageTabs, &QTabWidget::currentChanged, this, &MainWindow::announceSelectedPage);
}

void MainWindow::buildMenu()
{
    mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MM_QVN15"));

    const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                             void (MainWindow::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    fileMenu = mainMenu->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("M_Datei"));
    openAction = item(fileMenu, "MI_Oeffnen", QStringLiteral("&Open"), &MainWindow::requestOpen);
    saveAction = item(fileMenu, "MI_Speichern", QStringLiteral("&Save"), &MainWindow::requestSave);
    openRecordingAction = item(fileMenu, "MI_OpenRecording", QStringLiteral("Open &Recording..."),
                               &MainWindow::openRecording);
    fileMenuSeparator = fileMenu->addSeparator();
    fileMenuSeparator->setObjectName(QStringLiteral("N1"));
    closeAction = item(fileMenu, "MI_Beenden", QStringLiteral("&Close"), &MainWindow::askToClose);

    interfaceMenu = mainMenu->addMenu(QStringLiteral("&Interface"));
    interfaceMenu->setObjectName(QStringLiteral("M_Interface"));
    findConnectionAction = item(interfaceMenu, "MI_WLAN", QStringLiteral("Find &WLAN Connection"),
                                &MainWindow::findConnection);

    helpMenu = mainMenu->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("M_Hilfe"));
    infoAction = item(helpMenu, "MI_Info", QStringLiteral("&Info"), &MainWindow::showInfo);
}

void MainWindow::buildSlotEditMenu()
{
    // Only with the slot page's tab: the window as designed has no Edit menu.
    importAction = new QAction(QStringLiteral("&Import Names and Tags..."), fileMenu);
    importAction->setObjectName(QStringLiteral("MI_Import"));
    fileMenu->insertAction(fileMenuSeparator, importAction);
    connect(importAction, &QAction::triggered, slotPage, &SlotPage::importFromFile);
    exportAction = new QAction(QStringLiteral("&Export..."), fileMenu);
    exportAction->setObjectName(QStringLiteral("MI_Export"));
    fileMenu->insertAction(fileMenuSeparator, exportAction);
    connect(exportAction, &QAction::triggered, slotPage, &SlotPage::exportToFile);

    editMenu = new QMenu(QStringLiteral("&Edit"), mainMenu);
    editMenu->setObjectName(QStringLiteral("M_Edit"));
    mainMenu->insertMenu(interfaceMenu->menuAction(), editMenu);
    const auto item = [this](const char* name, const QString& caption, QKeySequence::StandardKey keys,
                             void (SlotPage::*handler)()) {
        QAction* action = editMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, slotPage, handler);
        return action;
    };
    undoAction = item("MI_Undo", QStringLiteral("&Undo"), QKeySequence::Undo, &SlotPage::undo);
    redoAction = item("MI_Redo", QStringLiteral("&Redo"), QKeySequence::Redo, &SlotPage::redo);
    // Both habits: Ctrl+Y and Ctrl+Shift+Z.
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    editMenu->addSeparator();
    cutAction = item("MI_Cut", QStringLiteral("Cu&t"), QKeySequence::Cut, &SlotPage::cutRow);
    copyAction = item("MI_Copy", QStringLiteral("&Copy"), QKeySequence::Copy, &SlotPage::copyRow);
    pasteAction = item("MI_Paste", QStringLiteral("&Paste"), QKeySequence::Paste, &SlotPage::pasteRow);

    // The shortcuts must not reach into other pages, where the slots are out of sight.
    QUndoStack& stack = slotPage->undoStack();
    connect(pageTabs, &QTabWidget::currentChanged, this, &MainWindow::updateEditMenu);
    connect(&stack, &QUndoStack::indexChanged, this, &MainWindow::updateEditMenu);
    connect(&stack, &QUndoStack::canUndoChanged, this, &MainWindow::updateEditMenu);
    connect(&stack, &QUndoStack::canRedoChanged, this, &MainWindow::updateEditMenu);
    connect(&stack, &QUndoStack::undoTextChanged, this, &MainWindow::updateEditMenu);
    connect(&stack, &QUndoStack::redoTextChanged, this, &MainWindow::updateEditMenu);
    // A cell still being typed in becomes a step of its own once committed: the menu shows the
    // state as it is when it opens.
    connect(editMenu, &QMenu::aboutToShow, this, [this] {
        slotPage->commitPendingEdit();
        updateEditMenu();
    });
    updateEditMenu();
}

void MainWindow::updateEditMenu()
{
    if (!editMenu)
        return;
    QUndoStack& stack = slotPage->undoStack();
    const bool shown = pageTabs->currentWidget() == slotSheet;
    undoAction->setEnabled(shown && stack.canUndo());
    undoAction->setText(stack.canUndo() ? QStringLiteral("&Undo %1").arg(stack.undoText()) : QStringLiteral("&Undo"));
    redoAction->setEnabled(shown && stack.canRedo());
    redoAction->setText(stack.canRedo() ? QStringLiteral("&Redo %1").arg(stack.redoText()) : QStringLiteral("&Redo"));
    for (QAction* action : {cutAction, copyAction, pasteAction, importAction, exportAction})
        action->setEnabled(shown);
}

void MainWindow::buildPageKeys()
{
    // Window-wide actions: a key the focused control has no use for of its own reaches them
    // before the control, so the slot table cannot swallow them.
    const auto pageKey = [this](const char* name, QList<QKeySequence> keys, void (MainWindow::*handler)()) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
        return action;
    };
    nextPageAction = pageKey("A_NextPage",
                             {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
                             &MainWindow::showNextPage);
    previousPageAction = pageKey("A_PreviousPage",
                                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                  QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
                                 &MainWindow::showPreviousPage);
}

void MainWindow::showNextPage()
{
    if (pageTabs->isEnabled() && pageTabs->count() > 0)
        pageTabs->setCurrentIndex((pageTabs->currentIndex() + 1) % pageTabs->count());
}

void MainWindow::showPreviousPage()
{
    if (pageTabs->isEnabled() && pageTabs->count() > 0)
        pageTabs->setCurrentIndex((pageTabs->currentIndex() + pageTabs->count() - 1) % pageTabs->count());
}

void MainWindow::focusFirstControl()
{
    QWidget* page = pageTabs->currentWidget();
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

MainWindow::Placement MainWindow::initialPlacement(QSize designed, const QRect& available)
{
    if (designed.width() > available.width() || designed.height() > available.height())
        return Placement{available, true};
    QRect geometry(QPoint(0, 0), designed);
    geometry.moveCenter(available.center());
    return Placement{geometry, false};
}

void MainWindow::placeOnScreen()
{
    const QSize designed(ClientWidth, ClientHeight + mainMenu->sizeHint().height() + statusLine->sizeHint().height());
    const QScreen* desktop = screen();
    const QRect available = desktop ? desktop->availableGeometry() : QRect(QPoint(0, 0), designed);
    const Placement placement = initialPlacement(designed, available);
    resize(placement.geometry.size());
    move(placement.geometry.topLeft());
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

int MainWindow::selectedPageIndex() const
{
    return pageTabs->currentIndex();
}

void MainWindow::bindLink()
{
    connect(link_.get(), &DeviceLink::linkIndicatorChanged, linkIndicator, &QCheckBox::setChecked);
    connect(link_.get(), &DeviceLink::identityChanged, deviceIdentity, &QLineEdit::setText);
    connect(link_.get(), &DeviceLink::connected, &synchronizeSoon_, qOverload<>(&QTimer::start));
    connect(link_.get(), &DeviceLink::linkIndicatorChanged, &synchronizeSoon_, [this](bool on) {
        if (!on)
            synchronizeSoon_.stop();
    });
    connect(&synchronizeSoon_, &QTimer::timeout, updatePage, [this] {
        if (!link_->linkIndicator())
            return;
        // An operation that already talks to the device keeps its answers; ask once it is done.
        if (link_->replies().conversing()) {
            synchronizeSoon_.start();
            return;
        }
        updatePage->startSynchronize();
    });
    connect(this, &MainWindow::openRequested, updatePage, [this](int page) {
        if (page == PageUpdate)
            updatePage->chooseImageFile();
    });
    connect(this, &MainWindow::saveRequested, displayPage, [this](int page) {
        if (page == PageDisplay)
            displayPage->savePicture();
    });
    // Slot files belong to the "Recorder" position, whether or not the slot page has a tab, and
    // to the slot page itself where it has one.
    const auto slotFiles = [this](int page) { return page == PageRecorder || pageTabs->widget(page) == slotSheet; };
    connect(this, &MainWindow::openRequested, slotPage, [this, slotFiles](int page) {
        if (slotFiles(page))
            slotPage->loadFromFile();
    });
    connect(this, &MainWindow::saveRequested, slotPage, [this, slotFiles](int page) {
        if (slotFiles(page))
            slotPage->saveToFile();
    });
    // Nothing else may start while the firmware goes to the device.
    connect(updatePage, &UpdatePage::busyChanged, pageTabs, [this](bool busy) { pageTabs->setEnabled(!busy); });
    connect(recorderPage, &RecorderPage::busyChanged, pageTabs, [this](bool busy) { pageTabs->setEnabled(!busy); });
    connect(this, &MainWindow::selectedPageChanged, link_.get(),
            [this](int page) { link_->replies().setRoutingTable(routingTableFor(page)); });
}

void MainWindow::bindStatusLine()
{
    connect(recordingWorkbench, &RecordingWorkbench::noteChanged, statusLine, &LinkStatusBar::showNote);
    connect(&updatePage->synchronize(), &DeviceOperation::finished, statusLine, &LinkStatusBar::synchronizeFinished);
    connect(&updatePage->firmwareTransfer(), &FirmwareTransfer::causeNoted, statusLine, &LinkStatusBar::showCause);
    connect(&updatePage->updateCheck(), &DeviceOperation::finished, statusLine,
            [this](const DeviceOperation::Result& result) { statusLine->showCause(result.text); });

    // Each operation under the caption of what starts it.
    const auto named = [](const QString& caption) { return [caption] { return caption; }; };
    statusLine->watch(updatePage->synchronize(), named(QStringLiteral("Synchronize")));
    statusLine->watch(updatePage->firmwareTransfer(), named(QStringLiteral("Update Firmware")));
    statusLine->watch(updatePage->updateCheck(), named(QStringLiteral("Check after the update")));
    statusLine->watch(displayPage->columnScan(), named(QStringLiteral("Scan")));
    statusLine->watch(recorderPage->fileListLoader(), named(QStringLiteral("Load List")));
    statusLine->watch(recorderPage->fileDownload(), named(QStringLiteral("Copy File")));
    statusLine->watch(recorderPage->fileUpload(), named(QStringLiteral("Upload File")));
    statusLine->watch(recorderPage->downloadBatch(), [this] { return recorderPage->batchCaption(); });
    statusLine->watch(slotPage->transfer(), [this] {
        switch (slotPage->transfer().direction()) {
        case SlotTransfer::Direction::Read: return slotPage->readButton->text();
        case SlotTransfer::Direction::Write: return slotPage->writeButton->text();
        case SlotTransfer::Direction::Clear: break;
        }
        return slotPage->clearButton->text();
    });

    operations_ = {&updatePage->synchronize(), &updatePage->firmwareTransfer(), &updatePage->updateCheck(),
                   &displayPage->columnScan(), &recorderPage->fileListLoader(), &recorderPage->fileDownload(),
                   &recorderPage->fileUpload(), &recorderPage->downloadBatch(), &slotPage->transfer()};
    for (DeviceOperation* operation : operations_) {
        connect(operation, &DeviceOperation::busyChanged, this, [this](bool busy) {
            // Queued: the operation's run() has still to return through the stack it ran in.
            if (!busy && closeWhenStopped_ && !operationRunning())
                QTimer::singleShot(0, this, [this] {
                    closeDecided_ = true;
                    close();
                });
        });
    }
    // What needs no decision goes to the status line; a box is kept for failures and questions.
    for (DeviceOperation* operation : {static_cast<DeviceOperation*>(&displayPage->columnScan()),
                                       static_cast<DeviceOperation*>(&recorderPage->fileListLoader()),
                                       static_cast<DeviceOperation*>(&recorderPage->fileDownload()),
                                       static_cast<DeviceOperation*>(&recorderPage->fileUpload())}) {
        operation->setSuccessBoxShown(false);
        connect(operation, &DeviceOperation::finished, statusLine, [this](const DeviceOperation::Result& result) {
            if (result.outcome == DeviceOperation::Outcome::Done && !result.text.isEmpty())
                statusLine->showNote(result.text);
        });
    }
    // A page's note concerns that page: another page starts with a clean line.
    connect(pageTabs, &QTabWidget::currentChanged, statusLine, [this] { statusLine->showNote(QString()); });

    connect(displayPage, &DisplayPage::noted, statusLine, &LinkStatusBar::showNote);
    connect(recorderPage, &RecorderPage::noted, statusLine, &LinkStatusBar::showNote);
    connect(slotPage, &SlotPage::noted, statusLine, &LinkStatusBar::showNote);
}

void MainWindow::startUp()
{
    // The link object (and with it the reply window) exists since construction; connect now.
    link_->connectAtStart();
    statusLine->connectAttempted(QStringLiteral("start-up connect"));
    displayPage->displayCopy().fillFrame();
}

void MainWindow::prepareClose()
{
    link_->close();
}

void MainWindow::shutDown()
{
    link_->shutdown();
}

const QString MainWindow::UnsavedSlotsQuestion =
    QStringLiteral("The memory slots have changes that are not saved in a slot file. Save them before closing?");

QString MainWindow::stopQuestion(const QString& running)
{
    return QStringLiteral("\"%1\" is still running. Stop it and close the window?").arg(running);
}

bool MainWindow::operationRunning() const
{
    for (const DeviceOperation* operation : operations_) {
        if (operation->busy())
            return true;
    }
    return false;
}

bool MainWindow::stopOperationsBeforeClose()
{
    if (closeWhenStopped_)
        return true;   // already stopping: the window closes when the last one has ended
    if (!prompts_.ask(stopQuestion(statusLine->runningName()), Prompts::Icon::Warning))
        return false;
    closeWhenStopped_ = true;
    // Closing the link ends each wait at once; the operations unwind from there, remove what they
    // had begun to write and show no box. The close itself waits until the last has returned.
    link_->close();
    for (DeviceOperation* operation : operations_) {
        if (operation->busy())
            operation->giveUpWaiting();
    }
    return true;
}

bool MainWindow::keepUnsavedSlots()
{
    slotPage->commitPendingEdit();
    if (!slotPage->hasUnsavedEdits())
        return false;
    switch (prompts_.message(UnsavedSlotsQuestion, Prompts::Icon::Warning, Prompts::Buttons::SaveDiscardCancel)) {
    case Prompts::Answer::Save:
        return !slotPage->saveToFile();
    case Prompts::Answer::Discard:
        return false;
    default:
        return true;
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // At start the first control of the page in front has the focus.
    if (!shownOnce_) {
        shownOnce_ = true;
        focusFirstControl();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Every close takes the same steps: a running operation is stopped first (the close then
    // comes again once it has ended), then unsaved slot edits are offered for saving.
    if (!closeDecided_) {
        if (operationRunning()) {
            event->ignore();
            stopOperationsBeforeClose();
            return;
        }
        if (keepUnsavedSlots()) {
            event->ignore();
            return;
        }
    }
    closeDecided_ = true;
    prepareClose();
    event->accept();
}

void MainWindow::announceSelectedPage(int index)
{
    emit selectedPageChanged(index);
}

void MainWindow::requestOpen()
{
    emit openRequested(selectedPageIndex());
}

void MainWindow::requestSave()
{
    emit saveRequested(selectedPageIndex());
}

void MainWindow::askToClose()
{
    if (prompts_.ask(QStringLiteral("Close application?")))
        close();
}

void MainWindow::findConnection()
{
    link_->findConnection();
    statusLine->connectAttempted(QStringLiteral("Find WLAN Connection"));
}

void MainWindow::showInfo()
{
    infoDialog->exec();
}

void MainWindow::openRecording()
{
    const Prompts::FileDialog dialog{
        {},
        QStringLiteral("Recordings|*.wav;*.WAV;*.hex;*.HEX;*.sigmf-meta|All files|*"),
        {},
        {}};
    if (const std::optional<QString> fileName = prompts_.openFile(dialog)) {
        pageTabs->setCurrentWidget(recordingSheet);
        recordingWorkbench->openRecording(*fileName);
    }
}
