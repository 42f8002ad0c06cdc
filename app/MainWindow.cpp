#include "app/MainWindow.h"

#include "app/DisplayPage.h"
#include "app/InfoDialog.h"
#include "app/LivePage.h"
#include "app/LinkStatusBar.h"
#include "app/PageIndex.h"
#include "app/RecorderPage.h"
#include "app/SlotPage.h"
#include "app/UpdatePage.h"
#include "link/DeviceLink.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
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

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(client);
    buildTopStrip(client);
    buildPages(client, servicePages);
    buildMenu();

    Timer = &link_->Timer;
    Timer2 = &link_->Timer2;
    Timer3 = &link_->Timer3;
    bindLink();
    statusLine = new LinkStatusBar(*link_, this);
    setStatusBar(statusLine);
    connect(&updatePage->synchronize(), &DeviceOperation::finished, statusLine, &LinkStatusBar::synchronizeFinished);
    connect(&updatePage->firmwareTransfer(), &FirmwareTransfer::causeNoted, statusLine, &LinkStatusBar::showCause);

    DLG_Info = new InfoDialog(this);

    // The client area has the designed size; the menu bar sits above it. The controls sit at
    // fixed places, so a smaller client area would clip them.
    centralWidget()->setMinimumSize(ClientWidth, ClientHeight);
    ensurePolished();
    resize(ClientWidth, ClientHeight + MM_QVN15->sizeHint().height() + statusLine->sizeHint().height());
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());

    FormCreate();
}

MainWindow::~MainWindow()
{
    FormDestroy();
    // The pages refer to the link: they go before it.
    delete takeCentralWidget();
}

void MainWindow::buildTopStrip(QWidget* client)
{
    Bevel1 = new QFrame(client);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, ClientWidth, 2);
    client->installEventFilter(this);   // keeps Bevel1 at full width

    GroupBox2 = new QGroupBox(client);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(256, 5, 169, 26);
    // The link alone sets the indicator; the user must not be able to click it.
    GroupBox2->setEnabled(false);

    CB_WLAN = new QCheckBox(QStringLiteral("WLAN Access to Device:"), GroupBox2);
    CB_WLAN->setObjectName(QStringLiteral("CB_WLAN"));
    CB_WLAN->setGeometry(9, 4, 152, 17);

    EWLANDevice = new QLineEdit(client);
    EWLANDevice->setObjectName(QStringLiteral("EWLANDevice"));
    EWLANDevice->setGeometry(432, 7, 185, 21);
    EWLANDevice->setReadOnly(true);
    EWLANDevice->setEnabled(false);
}

void MainWindow::buildPages(QWidget* client, bool servicePages)
{
    PC_main = new QTabWidget(client);
    PC_main->setObjectName(QStringLiteral("PC_main"));
    PC_main->setGeometry(11, 40, 985, 536);

    TS_Download = makePage("TS_Download");
    TS_Dispcpy = makePage("TS_Dispcpy");
    TS_QVN34 = makePage("TS_QVN34");
    TS_Speicher = makePage("TS_Speicher");
    TS_Recorder = makePage("TS_Recorder");

    // Only pages with a tab go into the tab widget, so its index is the page number the rest of
    // the program goes by. The two pages without a tab stay with the window, never shown.
    PC_main->addTab(TS_Download, QStringLiteral("Update Software"));
    PC_main->addTab(TS_Dispcpy, QStringLiteral("Display Copy"));
    PC_main->addTab(TS_Recorder, QStringLiteral("Recorder"));
    if (servicePages) {
        // After "Recorder": the positions the File menu and the routing go by stay the same.
        PC_main->addTab(TS_QVN34, QStringLiteral("QVN15E"));
        PC_main->addTab(TS_Speicher, QStringLiteral("Speicherplätze"));
    } else {
        for (QWidget* hidden : {TS_QVN34, TS_Speicher}) {
            hidden->setParent(client);
            hidden->hide();
        }
    }
    TS_QVN34->setWindowTitle(QStringLiteral("QVN15E"));
    TS_Speicher->setWindowTitle(QStringLiteral("Speicherplätze"));

    updatePage = new UpdatePage(*link_, TS_Download);
    TS_Download->layout()->addWidget(updatePage);
    displayPage = new DisplayPage(*link_, TS_Dispcpy);
    TS_Dispcpy->layout()->addWidget(displayPage);
    displayPage->setSaveDialog(SD_Datei);
    recorderPage = new RecorderPage(*link_, displayPage->displayCopy(), TS_Recorder);
    TS_Recorder->layout()->addWidget(recorderPage);
    slotPage = new SlotPage(*link_, updatePage->OD_App, SD_Datei, TS_Speicher);
    TS_Speicher->layout()->addWidget(slotPage);
    livePage = new LivePage(*link_, prompts_, TS_QVN34);
    TS_QVN34->layout()->addWidget(livePage);

    PC_main->setCurrentWidget(TS_Download);
    connect(PC_main, &QTabWidget::currentChanged, this, &MainWindow::PC_mainChange);
}

void MainWindow::buildMenu()
{
    MM_QVN15 = menuBar();
    MM_QVN15->setObjectName(QStringLiteral("MM_QVN15"));

    const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                             void (MainWindow::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    M_Datei = MM_QVN15->addMenu(QStringLiteral("&File"));
    M_Datei->setObjectName(QStringLiteral("M_Datei"));
    MI_Oeffnen = item(M_Datei, "MI_Oeffnen", QStringLiteral("&Open"), &MainWindow::MI_OeffnenClick);
    MI_Speichern = item(M_Datei, "MI_Speichern", QStringLiteral("&Save"), &MainWindow::MI_SpeichernClick);
    N1 = M_Datei->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MI_Beenden = item(M_Datei, "MI_Beenden", QStringLiteral("&Close"), &MainWindow::MI_BeendenClick);

    M_Interface = MM_QVN15->addMenu(QStringLiteral("&Interface"));
    M_Interface->setObjectName(QStringLiteral("M_Interface"));
    MI_WLAN = item(M_Interface, "MI_WLAN", QStringLiteral("Find &WLAN Connection"),
                   &MainWindow::MI_WLANClick);

    M_Hilfe = MM_QVN15->addMenu(QStringLiteral("&Help"));
    M_Hilfe->setObjectName(QStringLiteral("M_Hilfe"));
    MI_Info = item(M_Hilfe, "MI_Info", QStringLiteral("&Info"), &MainWindow::MI_InfoClick);
}

int MainWindow::selectedPageIndex() const
{
    return PC_main->currentIndex();
}

void MainWindow::bindLink()
{
    connect(link_.get(), &DeviceLink::linkIndicatorChanged, CB_WLAN, &QCheckBox::setChecked);
    connect(link_.get(), &DeviceLink::identityChanged, EWLANDevice, &QLineEdit::setText);
    connect(link_.get(), &DeviceLink::synchronizeRequested, updatePage, &UpdatePage::B_SyncClick);
    connect(this, &MainWindow::openRequested, updatePage, [this](int page) {
        if (page == PageUpdate)
            updatePage->MI_OeffnenClick();
    });
    connect(this, &MainWindow::saveRequested, displayPage, [this](int page) {
        if (page == PageDisplay)
            displayPage->MI_SpeichernClick();
    });
    // Slot files belong to the "Recorder" position, whether or not the slot page has a tab.
    connect(this, &MainWindow::openRequested, slotPage, [this](int page) {
        if (page == PageRecorder)
            slotPage->MI_OeffnenClick();
    });
    connect(this, &MainWindow::saveRequested, slotPage, [this](int page) {
        if (page == PageRecorder)
            slotPage->MI_SpeichernClick();
    });
    // Nothing else may start while the firmware goes to the device.
    connect(updatePage, &UpdatePage::busyChanged, PC_main, [this](bool busy) { PC_main->setEnabled(!busy); });
    connect(recorderPage, &RecorderPage::busyChanged, PC_main, [this](bool busy) { PC_main->setEnabled(!busy); });
    connect(this, &MainWindow::selectedPageChanged, link_.get(),
            [this](int page) { link_->setRoutingTable(routingTableFor(page)); });
}

void MainWindow::FormCreate()
{
    // The link object (and with it the reply window) exists since construction; connect now.
    link_->StartupConnect();
    statusLine->connectAttempted(QStringLiteral("start-up connect"));
    displayPage->displayCopy().fillFrame();
}

void MainWindow::FormCloseQuery()
{
    link_->CloseQuery();
}

void MainWindow::FormDestroy()
{
    link_->Shutdown();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        Bevel1->setFixedWidth(centralWidget()->width());
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::PC_mainChange(int index)
{
    emit selectedPageChanged(index);
}

void MainWindow::MI_OeffnenClick()
{
    emit openRequested(selectedPageIndex());
}

void MainWindow::MI_SpeichernClick()
{
    emit saveRequested(selectedPageIndex());
}

void MainWindow::MI_BeendenClick()
{
    if (prompts_.ask(QStringLiteral("Close application?")))
        close();
}

void MainWindow::MI_WLANClick()
{
    link_->FindConnection();
    statusLine->connectAttempted(QStringLiteral("Find WLAN Connection"));
}

void MainWindow::MI_InfoClick()
{
    DLG_Info->exec();
}
