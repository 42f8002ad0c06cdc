#include "app/LinkStatusBar.h"
#include "app/LivePage.h"
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "app/RecorderPage.h"
#include "app/SlotPage.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimRecorder.h"
#include "support/TestSupport.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QImage>
#include <QMenuBar>
#include <QtGlobal>
#include <gtest/gtest.h>

// Outside any namespace: the resource initialiser is declared where it is called.
static void registerAppResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QStringList styleWarnings;

void collectStyleWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("style"), Qt::CaseInsensitive))
        styleWarnings.append(message);
}

QString skySheet()
{
    registerAppResources();
    QFile file(QStringLiteral(":/Sky.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(SkyStyleTest, IconTravelsAsResource)
{
    registerAppResources();
    EXPECT_FALSE(QImage(QStringLiteral(":/qvnlink.png")).isNull());
}

// Renders the styled window; with QVN_SCREENSHOT set the picture is also saved there (that is
// how the README's picture is made).
TEST(SkyStyleTest, SheetParsesAndPaintsTheWindowSkyBlue)
{
    const QString sheet = skySheet();
    ASSERT_FALSE(sheet.isEmpty()) << "Sky.qss is not in the resources";

    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    styleWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectStyleWarnings);
    window.setStyleSheet(sheet);
    window.show();
    const QImage picture = window.grab().toImage();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(styleWarnings.isEmpty()) << styleWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.centralWidget()->size(), QSize(1007, 586));
    // An empty spot of the top strip, right of the identity field.
    const QPoint empty = window.centralWidget()->mapTo(&window, QPoint(800, 20));
    EXPECT_EQ(QColor(picture.pixel(empty)), QColor(0xea, 0xf4, 0xfc));

    const QByteArray target = qgetenv("QVN_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(picture.save(QString::fromLocal8Bit(target))) << target.constData();
    }
}

TEST(SkyStyleTest, LiveCaptionIsWholeAndTheLevelButtonsShowTheirSigns)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming(), nullptr, /*servicePages=*/true);
    window.setStyleSheet(skySheet());
    window.pageTabs->setCurrentWidget(window.liveSheet);
    window.show();
    LivePage& live = *window.livePage;
    EXPECT_GE(live.measuringAccuracy->width(), live.measuringAccuracy->sizeHint().width());
    EXPECT_EQ(live.measuringAccuracy->text(), QStringLiteral("Spektrum mit Messgenauigkeit"));
    EXPECT_EQ(live.measuringAccuracy->pos(), QPoint(576, 8));
    for (QPushButton* button : {live.levelDownButton, live.levelUpButton}) {
        EXPECT_EQ(button->size(), QSize(20, 20));
        // The sign is drawn in the text colour somewhere inside the button's border.
        const QImage face = button->grab().toImage();
        int ink = 0;
        for (int y = 3; y < face.height() - 3; ++y)
            for (int x = 3; x < face.width() - 3; ++x)
                ink += qGray(face.pixel(x, y)) < 110;
        EXPECT_GT(ink, 1) << button->objectName().toStdString();
    }
}

// The tooltip shown over `widget` at `at`, drawn into a picture of the window as the screen shows it.
QImage withTooltip(QWidget& window, QWidget* widget, QPoint at, const QString& expected)
{
    QToolTip::showText(widget->mapToGlobal(at), expected, widget);
    QWidget* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("QTipLabel"))
            tip = top;
    }
    QImage picture = window.grab().toImage();
    EXPECT_NE(tip, nullptr);
    if (!tip)
        return picture;
    EXPECT_EQ(qobject_cast<QLabel*>(tip)->text(), expected);
    QPainter painter(&picture);
    painter.drawPixmap(tip->pos() - window.mapToGlobal(QPoint(0, 0)), tip->grab());
    painter.end();
    QToolTip::hideText();
    return picture;
}

// The recorder and slot pages as the user sees them, each with a cell's tooltip; with
// QVN_SCREENSHOT_DIR set they are saved there as recorder.png and slots.png (docs/).
TEST(SkyStyleTest, RecorderAndSlotPagesExplainTheirCells)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    // Made before the clock runs: the window's reply intervals are shortened here.
    SimRecorder::prepareDemoRecordings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecorderPage::setStartFolder(dir.path());
    ScriptedPrompts prompts;
    MainWindow window(prompts, ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), nullptr,
                      /*servicePages=*/true);
    window.setStyleSheet(skySheet());
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.link().linkIndicator(); }));
    RecorderPage::setStartFolder({});

    window.pageTabs->setCurrentIndex(PageRecorder);
    RecorderPage& recorder = *window.recorderPage;
    recorder.loadListButton->click();
    QSignalSpy ready(&recorder.preview(), &RecordingPreview::ready);
    recorder.deviceFiles->setCurrentCell(1, 0);
    recorder.copyFileButton->click();
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }, 60000))
        << recorder.previewFacts->text().toStdString() << " / "
        << (prompts.shown.isEmpty() ? std::string() : prompts.shown.last().text.toStdString());
    QTableWidget* files = recorder.deviceFiles;
    const QRect row = files->visualItemRect(files->item(1, 0));
    const QImage recorderPicture = withTooltip(window, files->viewport(), row.center(), files->item(1, 0)->toolTip());

    window.pageTabs->setCurrentWidget(window.slotSheet);
    SlotPage& slotPage = *window.slotPage;
    slotPage.readButton->click();
    ASSERT_EQ(slotPage.slotByteCounter->text(), QStringLiteral("16128  OK!"));
    QTableWidget* grid = slotPage.slotGrid;
    // In the style's font too, the frequencies and the Ohm texts are not cut.
    for (int column : {2, 7})
        EXPECT_LE(static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(column), grid->columnWidth(column)) << column;
    grid->setCurrentCell(4, 2);
    const QRect cell = grid->visualItemRect(grid->item(4, 2));
    const QImage slotPicture = withTooltip(window, grid->viewport(), cell.center(), grid->item(4, 2)->toolTip());

    const QByteArray target = qgetenv("QVN_SCREENSHOT_DIR");
    if (!target.isEmpty()) {
        const QDir out(QString::fromLocal8Bit(target));
        EXPECT_TRUE(recorderPicture.save(out.filePath(QStringLiteral("recorder.png"))));
        EXPECT_TRUE(slotPicture.save(out.filePath(QStringLiteral("slots.png"))));
    }
}

}

namespace {

// The window on a small and on a large screen, with a recording downloaded and previewed: at
// 1024 x 600 menu and status line stay on the screen (the pages scroll), at 1600 x 1000 the lists,
// the table and the preview take the room. With QVN_SCREENSHOT_DIR set the pictures are saved there
// as window-1024x600.png, window-1600x1000.png and slots-1600x1000.png (docs/).
TEST(SkyStyleTest, TheWindowOnASmallAndOnALargeScreen)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    // Made before the clock runs: the window's reply intervals are shortened here.
    SimRecorder::prepareDemoRecordings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecorderPage::setStartFolder(dir.path());
    ScriptedPrompts prompts;
    MainWindow window(prompts, ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming(), nullptr,
                      /*servicePages=*/true);
    window.setStyleSheet(skySheet());
    window.show();
    ASSERT_TRUE(waitFor([&] { return !window.deviceIdentity->text().isEmpty(); }));
    RecorderPage::setStartFolder({});

    window.pageTabs->setCurrentWidget(window.slotSheet);
    window.slotPage->readButton->click();
    window.pageTabs->setCurrentIndex(PageRecorder);
    RecorderPage& recorder = *window.recorderPage;
    recorder.loadListButton->click();
    QSignalSpy ready(&recorder.preview(), &RecordingPreview::ready);
    recorder.deviceFiles->setCurrentCell(1, 0);
    recorder.copyFileButton->click();
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }, 60000));

    const struct {
        QSize size;
        QWidget* page;
        const char* file;
    } shots[] = {
        {QSize(1024, 600), window.recorderSheet, "window-1024x600.png"},
        {QSize(1600, 1000), window.recorderSheet, "window-1600x1000.png"},
        {QSize(1600, 1000), window.slotSheet, "slots-1600x1000.png"},
    };
    const QByteArray target = qgetenv("QVN_SCREENSHOT_DIR");
    for (const auto& shot : shots) {
        window.pageTabs->setCurrentWidget(shot.page);
        const int before = int(ready.count());
        window.resize(shot.size);
        QCoreApplication::processEvents();
        // A preview of a new size is drawn for it.
        if (shot.page == window.recorderSheet && shot.size.height() > 600) {
            ASSERT_TRUE(waitFor([&] { return ready.count() > before; }, 60000));
        }
        const QImage picture = window.grab().toImage();
        EXPECT_EQ(picture.size(), shot.size);
        // Menu and status line whole on the screen.
        for (QWidget* bar : {static_cast<QWidget*>(window.menuBar()), static_cast<QWidget*>(window.statusLine)})
            EXPECT_TRUE(window.rect().contains(bar->geometry())) << shot.file;
        if (!target.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(target)).filePath(QString::fromLatin1(shot.file))));
        }
    }
}

}  // namespace
