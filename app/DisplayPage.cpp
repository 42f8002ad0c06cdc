/*
 * Lays out the page at fixed pixel positions and keeps its widgets in step with two objects it
 * owns, the display copy and the column scan. A change in a field or a click on a preset is
 * written to the copy's scan area, and showArea then reads the whole rectangle back. Picture and
 * frame colour return through the copy's signals, and the scan's state and progress through those
 * of the scan. Questions to the user go through the link's prompts, and results worth a status
 * line leave as noted.
 */
#include "app/DisplayPage.h"

#include "app/SpinEdit.h"
#include "link/DeviceLink.h"

#include <QDir>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// The range has to be set before the value, because a spin box clamps a value to the range it has
// at that moment. Callers connect valueChanged only afterwards, so this first value does not run
// an apply slot.
QSpinBox* spinEdit(QWidget* parent, const char* name, ScanArea::Range range, int value, int y)
{
    auto* edit = new SpinEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setRange(range.minimum, range.maximum);
    edit->setValue(value);
    edit->setGeometry(36, y, 72, 22);
    return edit;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

// Radio buttons with the same parent exclude each other by default, so the presets need no button
// group as long as they all sit in the area box.
QRadioButton* preset(QWidget* parent, const char* name, ScanArea::Preset which, int y)
{
    auto* button = new QRadioButton(ScanArea::caption(which), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(10, y, 125, 19);
    return button;
}

}  // namespace

// scan_ is constructed from copy_, and members are initialized in the order of their declaration,
// so copy_ must stay declared before scan_ in the class.
DisplayPage::DisplayPage(DeviceLink& link, QWidget* parent)
    : QWidget(parent), link_(link), scan_(link, copy_)
{
    setObjectName(QStringLiteral("DisplayPage"));
    // These settings serve until setSaveDialog points the page at another dialog; they are not
    // copied over to that one.
    ownSaveDialog_.defaultExt = DisplayCopy::SaveDefaultExt;
    ownSaveDialog_.filter = DisplayCopy::SaveFilter;

    // The box shows the top-left part of the picture; the picture itself never changes size.
    pictureBox = new QLabel(this);
    pictureBox->setObjectName(QStringLiteral("I_Scan"));
    pictureBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pictureBox->move(8, 8);

    buildArea();
    buildScan();

    clipboardButton = new QPushButton(QStringLiteral("To Clipboard"), this);
    clipboardButton->setObjectName(QStringLiteral("B_Clip"));
    clipboardButton->setGeometry(828, 466, 145, 28);
    connect(clipboardButton, &QPushButton::clicked, this, &DisplayPage::copyToClipboard);

    connect(&copy_, &DisplayCopy::pictureChanged, this, &DisplayPage::showPicture);
    connect(&copy_, &DisplayCopy::frameColorChanged, this, &DisplayPage::showFrameColor);
    // The signals connected above report later changes only, so the starting colour, rectangle and
    // picture are shown by hand once the widgets exist.
    showFrameColor(copy_.frameColor());
    showArea();
    showPicture();
}

// Builds the fields from the values the model already holds, so the first display matches it
// without anything being written back.
void DisplayPage::buildArea()
{
    const ScanArea& area = copy_.area();
    areaBox = new QGroupBox(QStringLiteral("Area"), this);
    areaBox->setObjectName(QStringLiteral("GroupBox1"));
    areaBox->setGeometry(828, 4, 145, 256);

    xLabel = label(areaBox, "L_X", QStringLiteral("X:"), QRect(12, 24, 22, 18));
    yLabel = label(areaBox, "L_Y", QStringLiteral("Y:"), QRect(12, 50, 22, 18));
    widthLabel = label(areaBox, "L_B", QStringLiteral("W:"), QRect(12, 76, 22, 18));
    heightLabel = label(areaBox, "L_H", QStringLiteral("H:"), QRect(12, 102, 22, 18));
    xEdit = spinEdit(areaBox, "SE_X", ScanArea::RangeX, area.x(), 22);
    yEdit = spinEdit(areaBox, "SE_Y", ScanArea::RangeY, area.y(), 48);
    widthEdit = spinEdit(areaBox, "SE_B", ScanArea::RangeW, area.w(), 74);
    heightEdit = spinEdit(areaBox, "SE_H", ScanArea::RangeH, area.h(), 100);
    connect(xEdit, &QSpinBox::valueChanged, this, &DisplayPage::applyX);
    connect(yEdit, &QSpinBox::valueChanged, this, &DisplayPage::applyY);
    connect(widthEdit, &QSpinBox::valueChanged, this, &DisplayPage::applyWidth);
    connect(heightEdit, &QSpinBox::valueChanged, this, &DisplayPage::applyHeight);

    fullVgaPreset = preset(areaBox, "RB_GVGA", ScanArea::Preset::FullVga, 130);
    fullWvgaPreset = preset(areaBox, "RB_GWVGA", ScanArea::Preset::FullWvga, 151);
    diagramVgaPreset = preset(areaBox, "RB_DVGA", ScanArea::Preset::DiagramVga, 172);
    diagramWvgaPreset = preset(areaBox, "RB_DWVGA", ScanArea::Preset::DiagramWvga, 193);
    // setChecked emits toggled but not clicked, so this marks the button without applying the
    // preset to the model. The slots below hang on clicked for the same reason: they answer the
    // user, not a change made by code.
    fullWvgaPreset->setChecked(true);
    connect(fullVgaPreset, &QRadioButton::clicked, this, &DisplayPage::applyFullVga);
    connect(fullWvgaPreset, &QRadioButton::clicked, this, &DisplayPage::applyFullWvga);
    connect(diagramVgaPreset, &QRadioButton::clicked, this, &DisplayPage::applyDiagramVga);
    connect(diagramWvgaPreset, &QRadioButton::clicked, this, &DisplayPage::applyDiagramWvga);

    frameLabel = label(areaBox, "L_Rahmen", QStringLiteral("Frame:"), QRect(12, 225, 44, 18));
    frameSwatch = new QFrame(areaBox);
    frameSwatch->setObjectName(QStringLiteral("S_Rahmen"));
    frameSwatch->setGeometry(60, 221, 25, 25);
    // A QFrame has no clicked signal, so eventFilter watches the swatch for mouse releases.
    frameSwatch->installEventFilter(this);
}

void DisplayPage::buildScan()
{
    scanButton = new QPushButton(QStringLiteral("Scan"), this);
    scanButton->setObjectName(QStringLiteral("B_Dispcpy"));
    scanButton->setGeometry(828, 272, 145, 28);

    columnLabel = label(this, "L_Spaltet", QStringLiteral("Column:"), QRect(828, 310, 52, 18));
    columnCounter = label(this, "L_Spalte", QStringLiteral("0"), QRect(882, 310, 60, 18));

    scanProgress = new QProgressBar(this);
    scanProgress->setObjectName(QStringLiteral("PB_Scan"));
    scanProgress->setRange(0, 100);
    scanProgress->setValue(0);
    scanProgress->setGeometry(828, 334, 145, 17);

    // Never shown: it only follows the scan's start and end.
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("B_Abort"));
    cancelButton->setGeometry(828, 360, 145, 28);
    cancelButton->setEnabled(false);
    cancelButton->setVisible(false);

    connect(scanButton, &QPushButton::clicked, this, &DisplayPage::copyDisplay);
    // The scan button stays disabled while a scan runs, so it cannot start a second one on top of
    // the first.
    connect(&scan_, &ColumnScan::busyChanged, this, [this](bool busy) {
        scanButton->setEnabled(!busy);
        cancelButton->setEnabled(busy);
    });
    connect(&scan_, &ColumnScan::pictureVisibleChanged, pictureBox, &QWidget::setVisible);
    connect(&scan_, &ColumnScan::columnCountChanged, columnCounter,
            [this](int columns) { columnCounter->setText(QString::number(columns)); });
    // The bar runs from 0 to 100 and QProgressBar ignores values outside its range, so a
    // percentage below 0 leaves it where it was.
    connect(&scan_, &ColumnScan::progressChanged, scanProgress,
            [this](const DeviceOperation::Progress& progress) { scanProgress->setValue(progress.percent); });
}

// The release of any mouse button on the swatch opens the colour choice. Returning true ends the
// event here; everything else goes on to QWidget.
bool DisplayPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frameSwatch && event->type() == QEvent::MouseButtonRelease) {
        chooseFrameColor();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Nothing is returned to the caller: button state, counter, bar and picture visibility follow from
// the signals connected in buildScan.
void DisplayPage::copyDisplay()
{
    scan_.run();
}

void DisplayPage::copyToClipboard()
{
    QGuiApplication::clipboard()->setImage(copy_.image());
    emit noted(copiedText(copy_.image().size()));
}

QString DisplayPage::copiedText(const QSize& size)
{
    return QStringLiteral("Copied the display copy to the clipboard: a picture of %1 × %2 pixels.")
        .arg(size.width())
        .arg(size.height());
}

// Uses the dialog saveDialog_ points to at the time, either the page's own or the window's. The
// file name is read after save returns, so the note names the path the dialog holds then, and
// there is no note when save returns false.
void DisplayPage::savePicture()
{
    if (copy_.save(link_.prompts(), *saveDialog_))
        emit noted(QStringLiteral("Picture saved to %1.").arg(QDir::toNativeSeparators(saveDialog_->fileName)));
}

// The swatch is not touched here; it is repainted when the copy emits frameColorChanged.
void DisplayPage::chooseFrameColor()
{
    copy_.chooseFrameColor(link_.prompts());
}

// The four field slots work alike: one value goes to the model, then all four are read back,
// because the model's rules may change the value given or its neighbours.
void DisplayPage::applyX()
{
    copy_.area().setX(xEdit->value());
    showArea();
}

void DisplayPage::applyY()
{
    copy_.area().setY(yEdit->value());
    showArea();
}

void DisplayPage::applyWidth()
{
    copy_.area().setW(widthEdit->value());
    showArea();
}

void DisplayPage::applyHeight()
{
    copy_.area().setH(heightEdit->value());
    showArea();
}

void DisplayPage::applyFullVga()
{
    applyPreset(ScanArea::Preset::FullVga);
}

void DisplayPage::applyFullWvga()
{
    applyPreset(ScanArea::Preset::FullWvga);
}

void DisplayPage::applyDiagramVga()
{
    applyPreset(ScanArea::Preset::DiagramVga);
}

void DisplayPage::applyDiagramWvga()
{
    applyPreset(ScanArea::Preset::DiagramWvga);
}

// A preset can change position and size together, so the model takes it in one step and the fields
// are refreshed once afterwards.
void DisplayPage::applyPreset(ScanArea::Preset preset)
{
    copy_.area().applyPreset(preset);
    showArea();
}

void DisplayPage::showArea()
{
    // The model has already run every rule the assignments below would run again.
    const ScanArea& area = copy_.area();
    const std::pair<QSpinBox*, int> fields[] = {
        {xEdit, area.x()}, {yEdit, area.y()}, {widthEdit, area.w()}, {heightEdit, area.h()}};
    for (const auto& [edit, value] : fields) {
        if (edit->value() != value) {
            // Without the blocker setValue would emit valueChanged and run the apply slot, which
            // would write to the model and enter showArea again while the other fields still show
            // old values. It lasts for this one field and is released at the end of the block.
            const QSignalBlocker quiet(edit);
            edit->setValue(value);
        }
    }
    pictureBox->resize(area.boxSize());
}

// The label does not scale its pixmap, so a box smaller than the picture cuts it off at the right
// and the bottom.
void DisplayPage::showPicture()
{
    pictureBox->setPixmap(QPixmap::fromImage(copy_.image()));
}

void DisplayPage::showFrameColor(QRgb color)
{
    // The mask drops the alpha byte and the width of 6 keeps leading zeros: 0xFF00A0FF becomes
    // 00a0ff, where an unpadded a0ff would be read as another colour. The selector works by object
    // name, so it must match the one given to the swatch in buildArea.
    frameSwatch->setStyleSheet(QStringLiteral("QFrame#S_Rahmen { background-color: #%1; border: none; }")
                                   .arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}
