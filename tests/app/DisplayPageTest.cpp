/*
 * Drives the display page like a user, with clicks, typed keys and dialog answers, against a
 * simulated device on the loopback interface. The fixture connects a link to the simulator and
 * builds the page on that link; scripted prompts stand in for message boxes, colour choices and
 * file dialogs, and record what was asked. The tests compare three things that must agree: the
 * four area fields, the scan area behind them, and the picture, both as kept by the display copy
 * and as shown in the box. Scans run to their end inside the button click, so results are checked
 * directly after it.
 */
#include "app/DisplayPage.h"
#include "display/BitmapWriter.h"
#include "display/ScanProtocol.h"
#include "link/DeviceLink.h"
#include "sim/DeviceSimulator.h"
#include "sim/SimDisplay.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drops the alpha byte, so colours compare as plain 0xRRGGBB values.
QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Brings pictures from a pixmap, a file or the clipboard to one pixel format, so that comparing
// them compares their colours and not how they are stored.
QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB888);
}

// A file that cannot be opened reads as empty, which then fails the comparison with the expected
// bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The member order matters: members are destroyed from last to first, so the page goes before the
// link it refers to, and the link before the prompts and the simulator.
class DisplayPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulator has to run first, because the link needs its port number. The assertion
        // ends the set-up if it cannot listen.
        ASSERT_TRUE(sim.start());
        // Half the device's intervals: a full scan must not time out on a busy machine.
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()},
                                            Timing().scaled(0.5), prompts);
        link->connectAtStart();
        link->replies().setRoutingTable(RoutingTable::Common);
        page = std::make_unique<DisplayPage>(*link);
        page->resize(985, 510);
        page->show();
    }

    // Samples the middle of the 25 by 25 swatch, clear of any border.
    QRgb swatch() { return at(page->frameSwatch->grab().toImage(), 12, 12); }
    // Reads what the box displays, whereas displayCopy().image() is the picture held behind it.
    // Tests compare the two to see that the box was refreshed.
    QImage shown() { return rgb(page->pictureBox->pixmap().toImage()); }

    DeviceSimulator sim;
    ScriptedPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<DisplayPage> page;
};

// The box is 810 by 490 because the 800 by 480 screen has a frame of 5 pixels on every side. X and
// Y stop at 790 and 470, which is 10 short of the screen's edges.
TEST_F(DisplayPageTest, ControlsAtStart)
{
    DisplayPage& p = *page;
    EXPECT_EQ(p.pictureBox->geometry(), QRect(8, 8, 810, 490));
    EXPECT_EQ(shown().size(), QSize(810, 490));
    EXPECT_EQ(p.areaBox->title(), QStringLiteral("Area"));
    const struct {
        QSpinBox* edit;
        QLabel* label;
        const char* caption;
        int maximum;
        int value;
    } fields[] = {{p.xEdit, p.xLabel, "X:", 790, 0}, {p.yEdit, p.yLabel, "Y:", 470, 0},
                  {p.widthEdit, p.widthLabel, "W:", 800, 800}, {p.heightEdit, p.heightLabel, "H:", 480, 480}};
    for (const auto& f : fields) {
        EXPECT_EQ(f.label->text(), QLatin1String(f.caption));
        EXPECT_EQ(f.edit->minimum(), 0) << f.caption;
        EXPECT_EQ(f.edit->maximum(), f.maximum) << f.caption;
        EXPECT_EQ(f.edit->value(), f.value) << f.caption;
    }
    EXPECT_EQ(p.fullVgaPreset->text(), QStringLiteral("Full VGA"));
    EXPECT_EQ(p.fullWvgaPreset->text(), QStringLiteral("Full WVGA"));
    EXPECT_EQ(p.diagramVgaPreset->text(), QStringLiteral("Diagram VGA"));
    EXPECT_EQ(p.diagramWvgaPreset->text(), QStringLiteral("Diagram WVGA"));
    EXPECT_TRUE(p.fullWvgaPreset->isChecked());
    EXPECT_EQ(p.frameLabel->text(), QStringLiteral("Frame:"));
    EXPECT_EQ(p.frameSwatch->size(), QSize(25, 25));
    EXPECT_EQ(swatch(), 0x000000u);
    EXPECT_EQ(p.scanButton->text(), QStringLiteral("Scan"));
    EXPECT_TRUE(p.scanButton->isEnabled());
    EXPECT_EQ(p.columnLabel->text(), QStringLiteral("Column:"));
    EXPECT_EQ(p.columnCounter->text(), QStringLiteral("0"));
    EXPECT_EQ(p.scanProgress->minimum(), 0);
    EXPECT_EQ(p.scanProgress->maximum(), 100);
    EXPECT_EQ(p.cancelButton->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(p.cancelButton->isVisible());
    EXPECT_EQ(p.clipboardButton->text(), QStringLiteral("To Clipboard"));
    EXPECT_EQ(p.saveDialog().defaultExt, QStringLiteral("*.BMP"));
}

// One user action on the page, and what the four fields and the box show afterwards.
struct Step {
    // Pointers to members, because the step tables name the controls without a page at hand; the
    // test applies them to its own page.
    QSpinBox* DisplayPage::*edit;   // null: click `preset`
    int value;
    QRadioButton* DisplayPage::*preset;
    int x, y, w, h;
};

// The steps build on each other, so their order is part of the test. A field that would push the
// area past its right edge is itself pulled back, and the other one stays: with W 500, X 400 would
// end at 900, so X returns to 800 - 500 = 300; W 600 at X 300 then returns to 500. After the Full
// VGA preset the edge is 640, so X 100 goes back to 0 with W 640, although 740 would fit the wide
// screen. The diagram presets start at Y 93, and 93 + 387 = 480.
TEST_F(DisplayPageTest, SpinEditsAndPresetsFollowTheRectangleRules)
{
    const std::vector<Step> steps = {
        {&DisplayPage::widthEdit, 900, nullptr, 0, 0, 800, 480},   // the control stops at 800
        {&DisplayPage::widthEdit, 500, nullptr, 0, 0, 500, 480},
        {&DisplayPage::xEdit, 300, nullptr, 300, 0, 500, 480},
        {&DisplayPage::xEdit, 400, nullptr, 300, 0, 500, 480},   // pulled back, W kept
        {&DisplayPage::widthEdit, 600, nullptr, 300, 0, 500, 480},   // pulled back, X kept
        {nullptr, 0, &DisplayPage::fullVgaPreset, 0, 0, 640, 480},
        {&DisplayPage::xEdit, 100, nullptr, 0, 0, 640, 480},
        {&DisplayPage::widthEdit, 100, nullptr, 0, 0, 100, 480},
        {&DisplayPage::xEdit, 500, nullptr, 500, 0, 100, 480},
        {&DisplayPage::heightEdit, 80, nullptr, 500, 0, 100, 80},
        {&DisplayPage::yEdit, 400, nullptr, 500, 400, 100, 80},
        {nullptr, 0, &DisplayPage::diagramWvgaPreset, 0, 93, 648, 387},
        {nullptr, 0, &DisplayPage::diagramVgaPreset, 0, 93, 520, 387},
        {&DisplayPage::widthEdit, 0, nullptr, 0, 93, 0, 387},
        {&DisplayPage::heightEdit, 0, nullptr, 0, 93, 0, 0},
        {nullptr, 0, &DisplayPage::fullWvgaPreset, 0, 0, 800, 480},
    };
    DisplayPage& p = *page;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Adds the index to each failure message, since the checks below are shared by all steps.
        SCOPED_TRACE("step " + std::to_string(i));
        if (s.edit)
            (p.*s.edit)->setValue(s.value);
        else
            QTest::mouseClick(p.*s.preset, Qt::LeftButton);
        const ScanArea& area = p.displayCopy().area();
        EXPECT_EQ(QList<int>({p.xEdit->value(), p.yEdit->value(), p.widthEdit->value(), p.heightEdit->value()}),
                  QList<int>({s.x, s.y, s.w, s.h}));
        // The area used for scanning must match the fields after each step, also when a rule has
        // just corrected one of them.
        EXPECT_EQ(QList<int>({area.x(), area.y(), area.w(), area.h()}), QList<int>({s.x, s.y, s.w, s.h}));
        // 10 is the frame, 5 pixels on each side; it remains when an area of zero width or height
        // leaves nothing else.
        EXPECT_EQ(p.pictureBox->size(), QSize(s.w + 10, s.h + 10));
        EXPECT_EQ(p.pictureBox->pos(), QPoint(8, 8));
    }
}

TEST_F(DisplayPageTest, TypedValuesCountAsTheNearestBoundAndRunTheRules)
{
    DisplayPage& p = *page;
    // Selecting everything first makes the keys replace the old number instead of being added to
    // it.
    const auto type = [](QSpinBox* edit, const char* keys) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(keys));
    };
    // Sends the focus event straight to the field, so the test does not depend on the window
    // system making the window active.
    const auto leave = [](QSpinBox* edit) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    };
    p.widthEdit->setValue(500);
    // A number above the maximum takes effect as 800 while the user is still typing; the text
    // itself is only corrected when the field is left.
    type(p.widthEdit, "900");
    EXPECT_EQ(p.displayCopy().area().w(), 800);
    EXPECT_EQ(p.pictureBox->width(), 810);
    leave(p.widthEdit);
    EXPECT_EQ(p.widthEdit->text(), QStringLiteral("800"));

    p.widthEdit->setValue(500);
    p.xEdit->setValue(300);
    // 400 is within the field's own limit of 790, so it is the rectangle rule that applies: 800 -
    // 500 = 300, and the text is rewritten without leaving the field.
    type(p.xEdit, "400");
    EXPECT_EQ(p.displayCopy().area().x(), 300);
    EXPECT_EQ(p.xEdit->text(), QStringLiteral("300"));
    EXPECT_EQ(p.displayCopy().area().w(), 500);

    p.yEdit->setValue(7);
    // A negative entry counts as the lower bound, 0, and the text follows on leaving the field.
    type(p.yEdit, "-5");
    EXPECT_EQ(p.displayCopy().area().y(), 0);
    leave(p.yEdit);
    EXPECT_EQ(p.yEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(p.yEdit->maximum(), 470);
}

// Records the state of the controls at each received column, because after the click only the
// final state can be seen.
TEST_F(DisplayPageTest, ScanFillsThePictureHiddenAndShowsItAtTheEnd)
{
    DisplayPage& p = *page;
    // Keeps a copy of the simulated screen, one byte per pixel and row after row, as the reference
    // for the picture.
    const QByteArray screen = sim.feature<SimDisplay>().screen();
    struct Seen {
        bool pictureVisible, scanEnabled, abortEnabled, abortVisible;
    };
    std::vector<Seen> during;
    QObject::connect(&p.columnScan(), &ColumnScan::columnCountChanged, [&](int columns) {
        // A count of 0 is no received column, so it is left out; one entry for each of the 800
        // columns remains.
        if (columns > 0)
            during.push_back({p.pictureBox->isVisible(), p.scanButton->isEnabled(), p.cancelButton->isEnabled(),
                              p.cancelButton->isVisible()});
    });

    QTest::mouseClick(p.scanButton, Qt::LeftButton);

    // The completion message must be the only prompt of a successful scan.
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("All data received!")});
    ASSERT_EQ(during.size(), 800u);
    // Assertions stop at the first wrong column, which avoids up to 800 repeats of the same
    // failure. The Cancel button is expected to be enabled yet not visible throughout.
    for (const Seen& s : during) {
        ASSERT_FALSE(s.pictureVisible);
        ASSERT_FALSE(s.scanEnabled);
        ASSERT_TRUE(s.abortEnabled);
        ASSERT_FALSE(s.abortVisible);
    }
    EXPECT_TRUE(p.pictureBox->isVisible());
    EXPECT_TRUE(p.scanButton->isEnabled());
    EXPECT_FALSE(p.cancelButton->isEnabled());
    EXPECT_EQ(p.columnCounter->text(), QStringLiteral("800"));
    EXPECT_EQ(p.scanProgress->value(), 100);

    const QImage image = shown();
    EXPECT_EQ(image, rgb(p.displayCopy().image()));
    // Checks every third pixel in both directions, 160 x 267 = 42 720 instead of 384 000. The
    // offset of 5 skips the frame, and pixelColor turns the device's byte into the expected
    // colour.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 800; x += 3)
            ASSERT_EQ(at(image, x + 5, y + 5), pixelColor(quint8(screen.at(y * 800 + x))) & 0xFFFFFF)
                << x << "," << y;
}

// Changing the frame colour fills the current box, scanned pixels included, and leaves the rest of
// the kept picture alone. The box is made smaller after a full scan so that both parts can be told
// apart.
TEST_F(DisplayPageTest, FrameColourChangeRefillsOnlyTheBox)
{
    DisplayPage& p = *page;
    // An empty answer stands for a cancelled colour dialog. The right button must open the dialog
    // as well.
    prompts.colors = {std::nullopt};
    QTest::mouseClick(p.frameSwatch, Qt::RightButton);
    EXPECT_EQ(prompts.colorDialogs, QList<quint32>{0x000000});
    EXPECT_EQ(swatch(), 0x000000u);

    p.scanButton->click();
    // Taken before the preset shrinks the box: the regions outside the box are compared with this
    // later.
    const QImage full = rgb(p.displayCopy().image());
    QTest::mouseClick(p.diagramVgaPreset, Qt::LeftButton);

    // A cancel changes nothing.
    prompts.colors = {std::nullopt, 0x336699, 0x336699};
    QTest::mouseClick(p.frameSwatch, Qt::LeftButton);
    EXPECT_EQ(rgb(p.displayCopy().image()), full);

    QTest::mouseClick(p.frameSwatch, Qt::LeftButton);
    EXPECT_EQ(swatch(), 0x336699u);
    const QImage image = rgb(p.displayCopy().image());
    // Diagram VGA is 520 x 387, so with its frame the box covers 530 x 397. The points are its
    // first pixel, its last pixel at 529, 396, and one well inside.
    EXPECT_EQ(at(image, 0, 0), 0x336699u);
    EXPECT_EQ(at(image, 529, 396), 0x336699u);
    EXPECT_EQ(at(image, 200, 200), 0x336699u);
    // The strips right of the box, 810 - 530 = 280 wide, and below it, 490 - 397 = 93 high, must
    // be as scanned.
    EXPECT_EQ(image.copy(530, 0, 280, 490), full.copy(530, 0, 280, 490));
    EXPECT_EQ(image.copy(0, 397, 810, 93), full.copy(0, 397, 810, 93));
    EXPECT_EQ(shown(), image);

    // Choosing the same colour again still repaints the box.
    p.displayCopy().picture().drawColumn(10, QByteArray(100, '\x03'));
    QTest::mouseClick(p.frameSwatch, Qt::LeftButton);
    EXPECT_EQ(at(p.displayCopy().image(), 15, 50), 0x336699u);
    // Each dialog opens with the colour in force at that moment: black until the first accepted
    // choice, which is the third dialog, and the new colour in the fourth.
    EXPECT_EQ(prompts.colorDialogs, (QList<quint32>{0x000000, 0x000000, 0x000000, 0x336699}));
}

// The second scan covers only the smaller diagram area, yet the copy must have the full 810 x 490
// pixels. The two prompts are the completion messages of the two scans, so copying itself asks and
// reports nothing through a box.
TEST_F(DisplayPageTest, ClipboardGetsTheWholePicture)
{
    DisplayPage& p = *page;
    p.scanButton->click();
    QTest::mouseClick(p.diagramVgaPreset, Qt::LeftButton);
    p.scanButton->click();
    p.copyToClipboard();
    const QImage copied = rgb(QGuiApplication::clipboard()->image());
    EXPECT_EQ(copied.size(), QSize(810, 490));
    EXPECT_EQ(copied, rgb(p.displayCopy().image()));
    EXPECT_EQ(prompts.texts().size(), 2);
}

// Follows one page through several saves: before a scan, over an existing file, as PNG, cancelled,
// and into a folder that does not exist. The scripted answers take the place of the user's choice
// in the dialog.
TEST_F(DisplayPageTest, FileSaveWritesTheBitmapThroughTheSaveDialog)
{
    DisplayPage& p = *page;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("before.bmp"));
    const QString second = dir.filePath(QStringLiteral("after.Png"));

    // Before any scan: the start-up picture, all black.
    prompts.files = {first};
    p.savePicture();
    ASSERT_EQ(prompts.saveDialogs.size(), 1);
    EXPECT_EQ(prompts.saveDialogs[0].defaultExt, QStringLiteral("*.BMP"));
    EXPECT_EQ(prompts.saveDialogs[0].filter, QStringLiteral("Bilddatei *.BMP|*.BMP|PNG *.png|*.png"));
    const QByteArray blackFile = readAll(first);
    // A row takes 810 x 3 = 2430 bytes, padded to 2432 as bitmap rows are multiples of four; 2432
    // x 490 = 1 191 680, and 54 bytes of headers make 1 191 734.
    EXPECT_EQ(blackFile.size(), 1191734);
    QImage black(810, 490, QImage::Format_RGB888);
    black.fill(Qt::black);
    EXPECT_EQ(blackFile, bmpBytes(black));

    // After a scan, and after the slot-file save has used the shared dialog.
    p.scanButton->click();
    // Leaves another user's settings in the shared dialog. The picture save must put its own
    // extension and filter back each time, and not only when the page is made.
    p.saveDialog().defaultExt = QStringLiteral("*.Mem");
    p.saveDialog().filter = QStringLiteral("Speicherplatz-Datei *.Mem|*.Mem");
    prompts.files = {first};
    p.savePicture();
    ASSERT_EQ(prompts.saveDialogs.size(), 2);
    EXPECT_EQ(prompts.saveDialogs[1].defaultExt, QStringLiteral("*.BMP"));
    EXPECT_EQ(prompts.saveDialogs[1].filter, QStringLiteral("Bilddatei *.BMP|*.BMP|PNG *.png|*.png"));
    // The folder and kind of the name chosen last, under a fresh name.
    EXPECT_EQ(prompts.saveDialogs[1].fileName, QFileInfo(first).dir().filePath(QStringLiteral("before2.bmp")));
    // The same name was chosen again, so the scanned picture must have replaced the black one.
    EXPECT_EQ(readAll(first), bmpBytes(p.displayCopy().image()));

    // PNG by extension.
    prompts.files = {second};
    // The name ends in ".Png", so this also shows that the letter case of the extension does not
    // matter.
    p.savePicture();
    QImage png;
    ASSERT_TRUE(png.load(second, "PNG"));
    EXPECT_EQ(rgb(png), rgb(p.displayCopy().image()));

    // A cancel writes nothing; a file that cannot be written shows the reason and nothing else.
    const QImage before = rgb(p.displayCopy().image());
    prompts.files = {std::nullopt};
    p.savePicture();
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString unwritable = dir.filePath(QStringLiteral("missing/x.bmp"));
    prompts.files = {unwritable};
    p.savePicture();
    // The first prompt is the scan's completion message and the second the write error; the
    // cancelled save added none.
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].icon, Prompts::Icon::Error);
    EXPECT_TRUE(prompts.shown[1].text.contains(unwritable)) << prompts.shown[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_EQ(rgb(p.displayCopy().image()), before);
    EXPECT_EQ(p.saveDialog().filter, QStringLiteral("Bilddatei *.BMP|*.BMP|PNG *.png|*.png"));
    // Only the bitmap and the PNG exist, so neither the cancelled nor the failed save left a file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

}  // namespace
