#include "app/LivePage.h"
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimSlots.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

void handle(DeviceLink& link, quint32 word)
{
    const QByteArray payload = Wire::wordBytes(word);
    link.HandleDeviceFrame(reinterpret_cast<const quint8*>(payload.constData()), int(payload.size()));
}

TEST(LivePage, ControlsAsDesigned)
{
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    LivePage& page = *window.livePage;
    EXPECT_EQ(page.parentWidget(), window.TS_QVN34);
    const struct {
        QWidget* widget;
        QRect geometry;
    } rows[] = {
        {page.I_Display, QRect(8, 64, 793, 433)},  {page.CB_Mess, QRect(576, 8, 177, 17)},
        {page.SB_Display, QRect(8, 32, 721, 16)},  {page.B_Minus, QRect(741, 29, 20, 20)},
        {page.E_Ebene, QRect(760, 28, 25, 21)},    {page.B_PLus, QRect(784, 29, 20, 20)},
        {page.B_Capture, QRect(816, 24, 75, 25)},  {page.B_End, QRect(896, 24, 75, 25)},
        {page.B_Audio, QRect(856, 88, 75, 25)},    {page.CB_Audio, QRect(816, 136, 153, 21)},
        {page.CB_AOK, QRect(824, 168, 137, 17)},   {page.S_Wheel, QRect(848, 336, 100, 100)},
        {page.S_Grip, QRect(888, 336, 20, 29)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.widget->geometry(), row.geometry) << row.widget->objectName().toStdString();
    EXPECT_EQ(page.L_Sample->pos(), QPoint(136, 8));
    EXPECT_EQ(page.L_Rate->pos(), QPoint(336, 8));
    EXPECT_EQ(page.L_Sample->text(), QStringLiteral("Sample: 0"));
    EXPECT_EQ(page.L_Rate->text(), QStringLiteral("Samplerate: 0"));
    EXPECT_EQ(page.CB_Mess->text(), QStringLiteral("Spektrum mit Messgenauigkeit"));
    EXPECT_EQ(page.SB_Display->maximum(), 64575);
    EXPECT_EQ(page.SB_Display->singleStep(), 10);
    EXPECT_EQ(page.SB_Display->pageStep(), 100);
    EXPECT_EQ(page.E_Ebene->text(), QStringLiteral("*.*"));
    EXPECT_TRUE(page.E_Ebene->isReadOnly());
    EXPECT_EQ(page.B_Capture->text(), QStringLiteral("Capture"));
    EXPECT_EQ(page.B_End->text(), QStringLiteral("Ende"));
    EXPECT_FALSE(page.B_End->isEnabled());
    EXPECT_EQ(itemsOf(page.CB_Audio), QStringList{QStringLiteral("keine Audio-Device")});
    EXPECT_EQ(page.CB_Audio->currentIndex(), 0);
    EXPECT_EQ(page.CB_AOK->text(), QStringLiteral("Verwendung möglich"));
}

TEST(LivePage, LevelButtons)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    LivePage page(link, prompts);

    // The start text is no number: every click shows the conversion error and changes nothing.
    for (QPushButton* button : {page.B_PLus, page.B_Minus, page.B_PLus}) {
        button->click();
        EXPECT_EQ(page.E_Ebene->text(), QStringLiteral("*.*"));
    }
    ASSERT_EQ(prompts.shown.size(), 3);
    for (const auto& shown : prompts.shown) {
        EXPECT_EQ(shown.text, QStringLiteral("'*.*' is not a valid integer value"));
        EXPECT_EQ(shown.icon, Prompts::Icon::Error);
    }
    prompts.clear();

    const struct {
        QString before;
        bool plus;
        QString after;
    } steps[] = {
        {QStringLiteral("5"), true, QStringLiteral("6")},    {QStringLiteral("5"), false, QStringLiteral("4")},
        {QStringLiteral("16"), true, QStringLiteral("16")},  {QStringLiteral("1"), false, QStringLiteral("1")},
        {QStringLiteral("15"), true, QStringLiteral("16")},  {QStringLiteral("2"), false, QStringLiteral("1")},
    };
    for (const auto& step : steps) {
        page.E_Ebene->setText(step.before);
        (step.plus ? page.B_PLus : page.B_Minus)->click();
        EXPECT_EQ(page.E_Ebene->text(), step.after) << step.before.toStdString() << (step.plus ? " +" : " -");
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(LivePage, AudioListFromTheOutputs)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    LivePage page(link, prompts);

    page.setAudioOutputs([] { return QStringList{QStringLiteral("Lautsprecher"), QStringLiteral("Kopfhörer")}; });
    page.B_Audio->click();
    EXPECT_EQ(itemsOf(page.CB_Audio), (QStringList{QStringLiteral("kein Audio-Device"), QStringLiteral("Lautsprecher"),
                                                    QStringLiteral("Kopfhörer")}));
    EXPECT_EQ(page.CB_Audio->currentIndex(), 2);
    EXPECT_FALSE(page.CB_AOK->isChecked());

    page.setAudioOutputs([] { return QStringList(); });
    page.B_Audio->click();
    EXPECT_EQ(itemsOf(page.CB_Audio), QStringList{QStringLiteral("kein Audio-Device")});
    EXPECT_EQ(page.CB_Audio->currentIndex(), 0);

    // The system's own list: whatever it holds, "kein Audio-Device" first and the last one chosen.
    page.setAudioOutputs(LivePage::systemAudioOutputs);
    page.B_Audio->click();
    const QStringList system = LivePage::systemAudioOutputs();
    EXPECT_EQ(itemsOf(page.CB_Audio), QStringList{QStringLiteral("kein Audio-Device")} + system);
    EXPECT_EQ(page.CB_Audio->currentIndex(), system.size());
}

TEST(LivePage, GripMovesRightOnlyInTheRecorderTable)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    LivePage page(link, prompts);

    link.setRoutingTable(RoutingTable::Common);
    handle(link, 2 + 10 * 65536);
    EXPECT_EQ(page.S_Grip->x(), 888);

    link.setRoutingTable(RoutingTable::Recorder);
    link.TransferState = -1;
    handle(link, 2 + 10 * 65536);
    EXPECT_EQ(page.S_Grip->pos(), QPoint(898, 336));
    handle(link, 2 + 65535u * 65536);
    EXPECT_EQ(page.S_Grip->x(), 898 + 65535);
    EXPECT_EQ(link.TransferState, -1);
}

TEST(LivePage, TheDeviceMovesTheGripWhileRecorderIsShown)
{
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming());
    window.link().Timer3.stop();
    ASSERT_TRUE(waitFor([&] { return window.link().linkIndicator(); }));
    window.PC_main->setCurrentIndex(PageRecorder);
    // The client is connected once the system has queued the connection; the device sends only
    // after it has taken it.
    ASSERT_TRUE(sim.waitForClient(std::chrono::seconds(10)));

    sim.feature<SimSlots>().sendGripStep(10);
    EXPECT_TRUE(waitFor([&] { return window.livePage->S_Grip->x() == 898; })) << window.livePage->S_Grip->x();
}

}  // namespace
