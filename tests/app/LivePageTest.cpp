/*
 * Checks the live page's layout and start values, its level buttons, its audio list and the grip
 * that the device can move. The layout test builds a whole MainWindow, and most others create the
 * page alone on a DeviceLink. User input is played with click() and setText(). Device input is a
 * 32-bit word put straight into the link's reply handler or, in the last test, sent by a simulator
 * over a local connection. Results are read from the widgets, and error messages from
 * ScriptedPrompts.
 */
#include "app/LivePage.h"
#include "app/MainWindow.h"
#include "app/PageIndex.h"
#include "link/DeviceLink.h"
#include "link/Wire.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimSlots.h"
#include "support/ReplyProbe.h"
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

#include <algorithm>

namespace {

// Keeps the row order, so a comparison with the result checks order and number of entries as well
// as their texts.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Feeds one device word to the reply handler without a socket. The handler has run when this
// returns, so callers can check the page at once without waiting.
void handle(DeviceLink& link, quint32 word)
{
    const QByteArray payload = Wire::wordBytes(word);
    link.replies().handleFrame(reinterpret_cast<const quint8*>(payload.constData()), int(payload.size()));
}

TEST(LivePage, ControlsAsDesigned)
{
    // Declared before the window so that it is destroyed after it; the window reports through this
    // object.
    ScriptedPrompts prompts;
    MainWindow window(prompts, offline(), fastTiming());
    LivePage& page = *window.livePage;
    EXPECT_EQ(page.parentWidget(), window.liveSheet);
    const struct {
        QWidget* widget;
        QRect geometry;
    } rows[] = {
        {page.displayPicture, QRect(8, 64, 793, 433)},
        {page.displayScroll, QRect(8, 32, 721, 16)},  {page.levelDownButton, QRect(741, 29, 20, 20)},
        {page.levelEdit, QRect(760, 28, 25, 21)},    {page.levelUpButton, QRect(784, 29, 20, 20)},
        {page.captureButton, QRect(816, 24, 75, 25)},  {page.endButton, QRect(896, 24, 75, 25)},
        {page.audioButton, QRect(856, 88, 75, 25)},    {page.audioDevices, QRect(816, 136, 153, 21)},
        {page.knob, QRect(848, 336, 100, 100)},
        {page.knobGrip, QRect(888, 336, 20, 29)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.widget->geometry(), row.geometry) << row.widget->objectName().toStdString();
    // The check box sits at its designed place, 177 x 17 or as much larger as its caption needs,
    // clear of the level buttons below it.
    EXPECT_EQ(page.measuringAccuracy->pos(), QPoint(576, 8));
    // So does "Verwendung möglich": 137 x 17 at (824, 168), or wider as its caption needs.
    EXPECT_EQ(page.audioUsable->pos(), QPoint(824, 168));
    // The height is fixed, but the width may exceed 137 because the caption's size depends on the
    // font.
    EXPECT_EQ(page.audioUsable->height(), 17);
    EXPECT_GE(page.audioUsable->width(), std::max(137, page.audioUsable->sizeHint().width()));
    EXPECT_GE(page.measuringAccuracy->width(), std::max(177, page.measuringAccuracy->sizeHint().width()));
    EXPECT_GE(page.measuringAccuracy->height(), 17);
    // QRect::bottom() is y + height - 1. From y = 8 the designed 17 pixels end at 24, and a height
    // of up to 21 would still end above the buttons at y = 29.
    EXPECT_LT(page.measuringAccuracy->geometry().bottom(), page.levelDownButton->y());
    EXPECT_EQ(page.sampleLabel->pos(), QPoint(136, 8));
    EXPECT_EQ(page.rateLabel->pos(), QPoint(336, 8));
    EXPECT_EQ(page.sampleLabel->text(), QStringLiteral("Sample: 0"));
    EXPECT_EQ(page.rateLabel->text(), QStringLiteral("Samplerate: 0"));
    EXPECT_EQ(page.measuringAccuracy->text(), QStringLiteral("Spektrum mit Messgenauigkeit"));
    EXPECT_EQ(page.displayScroll->maximum(), 64575);
    EXPECT_EQ(page.displayScroll->singleStep(), 10);
    EXPECT_EQ(page.displayScroll->pageStep(), 100);
    EXPECT_EQ(page.levelEdit->text(), QStringLiteral("*.*"));
    EXPECT_TRUE(page.levelEdit->isReadOnly());
    EXPECT_EQ(page.captureButton->text(), QStringLiteral("Capture"));
    EXPECT_EQ(page.endButton->text(), QStringLiteral("Ende"));
    EXPECT_FALSE(page.endButton->isEnabled());
    // The start entry reads "keine", while a click on the audio button writes "kein". The texts
    // differ by one letter, and the tests pin both.
    EXPECT_EQ(itemsOf(page.audioDevices), QStringList{QStringLiteral("keine Audio-Device")});
    EXPECT_EQ(page.audioDevices->currentIndex(), 0);
    EXPECT_EQ(page.audioUsable->text(), QStringLiteral("Verwendung möglich"));
}

// The buttons read the level from the edit field's text, so the test sets the text, clicks and
// reads the text again.
TEST(LivePage, LevelButtons)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    LivePage page(link, prompts);

    // The start text is no number: every click shows the conversion error and changes nothing.
    for (QPushButton* button : {page.levelUpButton, page.levelDownButton, page.levelUpButton}) {
        button->click();
        EXPECT_EQ(page.levelEdit->text(), QStringLiteral("*.*"));
    }
    ASSERT_EQ(prompts.shown.size(), 3);
    for (const auto& shown : prompts.shown) {
        EXPECT_EQ(shown.text, QStringLiteral("'*.*' is not a valid integer value"));
        EXPECT_EQ(shown.icon, Prompts::Icon::Error);
    }
    // Drops the three conversion errors so that the last check covers only the clicks on real
    // numbers.
    prompts.clear();

    // The level stays within 1 to 16: 15 goes up to 16, but 16 stays 16, and 2 goes down to 1, but
    // 1 stays 1. Reaching a limit shows no message.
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
        // The field is read-only for the user only; setText() still changes it.
        page.levelEdit->setText(step.before);
        (step.plus ? page.levelUpButton : page.levelDownButton)->click();
        EXPECT_EQ(page.levelEdit->text(), step.after) << step.before.toStdString() << (step.plus ? " +" : " -");
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A click rebuilds the list as "kein Audio-Device" followed by the outputs, and selects the last
// entry.
TEST(LivePage, AudioListFromTheOutputs)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    LivePage page(link, prompts);

    // A fixed list in place of the system's makes the expected entries independent of the machine
    // running the test.
    page.setAudioOutputs([] { return QStringList{QStringLiteral("Lautsprecher"), QStringLiteral("Kopfhörer")}; });
    page.audioButton->click();
    EXPECT_EQ(itemsOf(page.audioDevices), (QStringList{QStringLiteral("kein Audio-Device"),
                                                        QStringLiteral("Lautsprecher"), QStringLiteral("Kopfhörer")}));
    // With two outputs the entries have indexes 0 to 2, so the last one is 2. In general the index
    // equals the number of outputs, because the fixed first entry shifts them by one.
    EXPECT_EQ(page.audioDevices->currentIndex(), 2);
    EXPECT_FALSE(page.audioUsable->isChecked());

    page.setAudioOutputs([] { return QStringList(); });
    page.audioButton->click();
    // The earlier names are gone, so a click replaces the list and does not append to it. The
    // fixed entry is then also the last one and gets selected.
    EXPECT_EQ(itemsOf(page.audioDevices), QStringList{QStringLiteral("kein Audio-Device")});
    EXPECT_EQ(page.audioDevices->currentIndex(), 0);

    // The system's own list: whatever it holds, "kein Audio-Device" first and the last one chosen.
    page.setAudioOutputs(LivePage::systemAudioOutputs);
    page.audioButton->click();
    const QStringList system = LivePage::systemAudioOutputs();
    EXPECT_EQ(itemsOf(page.audioDevices), QStringList{QStringLiteral("kein Audio-Device")} + system);
    EXPECT_EQ(page.audioDevices->currentIndex(), system.size());
}

// The low 16 bits of the word hold 2 and the high 16 bits the distance, so 2 + 10 * 65536 moves
// the grip by 10, from 888 to 898. Under the Common table the same word leaves it in place.
TEST(LivePage, GripMovesRightOnlyInTheRecorderTable)
{
    ScriptedPrompts prompts;
    DeviceLink link(offline(), fastTiming(), prompts);
    LivePage page(link, prompts);

    link.replies().setRoutingTable(RoutingTable::Common);
    handle(link, 2 + 10 * 65536);
    EXPECT_EQ(page.knobGrip->x(), 888);

    link.replies().setRoutingTable(RoutingTable::Recorder);
    // Created after the first word, so it counts only what the Recorder table lets through.
    ReplyProbe probe(link);
    handle(link, 2 + 10 * 65536);
    EXPECT_EQ(page.knobGrip->pos(), QPoint(898, 336));
    // The distance is unsigned and adds to the current place: 65535 moves the grip far to the
    // right, not one pixel left. The suffix u matters, as 65535 * 65536 would overflow a signed
    // 32-bit int.
    handle(link, 2 + 65535u * 65536);
    EXPECT_EQ(page.knobGrip->x(), 898 + 65535);
    EXPECT_EQ(probe.count, 0);   // grip steps are no result words
}

TEST(LivePage, TheDeviceMovesTheGripWhileRecorderIsShown)
{
    // The simulator must be started before the window is built, because the window's settings need
    // its port.
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start());
    ScriptedPrompts prompts;
    MainWindow window(prompts, ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, fastTiming());
    ASSERT_TRUE(waitFor([&] { return window.link().linkIndicator(); }));
    // Grip steps count only under the Recorder routing table, so this page has to be selected
    // before the device sends one.
    window.pageTabs->setCurrentIndex(PageRecorder);
    // The client is connected once the system has queued the connection; the device sends only
    // after it has taken it.
    ASSERT_TRUE(sim.waitForClient(std::chrono::seconds(10)));

    // The step travels through the socket, so the test waits for 888 + 10 = 898 instead of
    // checking at once. A timeout prints the position reached.
    sim.feature<SimSlots>().sendGripStep(10);
    EXPECT_TRUE(waitFor([&] { return window.livePage->knobGrip->x() == 898; })) << window.livePage->knobGrip->x();
}

}  // namespace
