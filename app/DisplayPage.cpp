#include "app/DisplayPage.h"

#include "app/SpinEdit.h"
#include "link/DeviceLink.h"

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

QRadioButton* preset(QWidget* parent, const char* name, ScanArea::Preset which, int y)
{
    auto* button = new QRadioButton(ScanArea::caption(which), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(10, y, 125, 19);
    return button;
}

}  // namespace

DisplayPage::DisplayPage(DeviceLink& link, QWidget* parent)
    : QWidget(parent), link_(link), scan_(link, copy_)
{
    setObjectName(QStringLiteral("DisplayPage"));
    ownSaveDialog_.defaultExt = DisplayCopy::SaveDefaultExt;
    ownSaveDialog_.filter = DisplayCopy::SaveFilter;

    // The box shows the top-left part of the picture; the picture itself never changes size.
    I_Scan = new QLabel(this);
    I_Scan->setObjectName(QStringLiteral("I_Scan"));
    I_Scan->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    I_Scan->move(8, 8);

    buildArea();
    buildScan();

    B_Clip = new QPushButton(QStringLiteral("To Clipboard"), this);
    B_Clip->setObjectName(QStringLiteral("B_Clip"));
    B_Clip->setGeometry(828, 466, 145, 28);
    connect(B_Clip, &QPushButton::clicked, this, &DisplayPage::B_ClipClick);

    connect(&copy_, &DisplayCopy::pictureChanged, this, &DisplayPage::showPicture);
    connect(&copy_, &DisplayCopy::frameColorChanged, this, &DisplayPage::showFrameColor);
    showFrameColor(copy_.frameColor());
    showArea();
    showPicture();
}

void DisplayPage::buildArea()
{
    const ScanArea& area = copy_.area();
    GroupBox1 = new QGroupBox(QStringLiteral("Area"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(828, 4, 145, 256);

    L_X = label(GroupBox1, "L_X", QStringLiteral("X:"), QRect(12, 24, 22, 18));
    L_Y = label(GroupBox1, "L_Y", QStringLiteral("Y:"), QRect(12, 50, 22, 18));
    L_B = label(GroupBox1, "L_B", QStringLiteral("W:"), QRect(12, 76, 22, 18));
    L_H = label(GroupBox1, "L_H", QStringLiteral("H:"), QRect(12, 102, 22, 18));
    SE_X = spinEdit(GroupBox1, "SE_X", ScanArea::RangeX, area.x(), 22);
    SE_Y = spinEdit(GroupBox1, "SE_Y", ScanArea::RangeY, area.y(), 48);
    SE_B = spinEdit(GroupBox1, "SE_B", ScanArea::RangeW, area.w(), 74);
    SE_H = spinEdit(GroupBox1, "SE_H", ScanArea::RangeH, area.h(), 100);
    connect(SE_X, &QSpinBox::valueChanged, this, &DisplayPage::SE_XChange);
    connect(SE_Y, &QSpinBox::valueChanged, this, &DisplayPage::SE_YChange);
    connect(SE_B, &QSpinBox::valueChanged, this, &DisplayPage::SE_BChange);
    connect(SE_H, &QSpinBox::valueChanged, this, &DisplayPage::SE_HChange);

    RB_GVGA = preset(GroupBox1, "RB_GVGA", ScanArea::Preset::FullVga, 130);
    RB_GWVGA = preset(GroupBox1, "RB_GWVGA", ScanArea::Preset::FullWvga, 151);
    RB_DVGA = preset(GroupBox1, "RB_DVGA", ScanArea::Preset::DiagramVga, 172);
    RB_DWVGA = preset(GroupBox1, "RB_DWVGA", ScanArea::Preset::DiagramWvga, 193);
    RB_GWVGA->setChecked(true);
    connect(RB_GVGA, &QRadioButton::clicked, this, &DisplayPage::RB_GVGAClick);
    connect(RB_GWVGA, &QRadioButton::clicked, this, &DisplayPage::RB_GWVGAClick);
    connect(RB_DVGA, &QRadioButton::clicked, this, &DisplayPage::RB_DVGAClick);
    connect(RB_DWVGA, &QRadioButton::clicked, this, &DisplayPage::RB_DWVGAClick);

    L_Rahmen = label(GroupBox1, "L_Rahmen", QStringLiteral("Frame:"), QRect(12, 225, 44, 18));
    S_Rahmen = new QFrame(GroupBox1);
    S_Rahmen->setObjectName(QStringLiteral("S_Rahmen"));
    S_Rahmen->setGeometry(60, 221, 25, 25);
    S_Rahmen->installEventFilter(this);
}

void DisplayPage::buildScan()
{
    B_Dispcpy = new QPushButton(QStringLiteral("Scan"), this);
    B_Dispcpy->setObjectName(QStringLiteral("B_Dispcpy"));
    B_Dispcpy->setGeometry(828, 272, 145, 28);

    L_Spaltet = label(this, "L_Spaltet", QStringLiteral("Column:"), QRect(828, 310, 52, 18));
    L_Spalte = label(this, "L_Spalte", QStringLiteral("0"), QRect(882, 310, 60, 18));

    PB_Scan = new QProgressBar(this);
    PB_Scan->setObjectName(QStringLiteral("PB_Scan"));
    PB_Scan->setRange(0, 100);
    PB_Scan->setValue(0);
    PB_Scan->setGeometry(828, 334, 145, 17);

    // Never shown: it only follows the scan's start and end.
    B_Abort = new QPushButton(QStringLiteral("Cancel"), this);
    B_Abort->setObjectName(QStringLiteral("B_Abort"));
    B_Abort->setGeometry(828, 360, 145, 28);
    B_Abort->setEnabled(false);
    B_Abort->setVisible(false);

    connect(B_Dispcpy, &QPushButton::clicked, this, &DisplayPage::B_DispcpyClick);
    connect(&scan_, &ColumnScan::busyChanged, this, [this](bool busy) {
        B_Dispcpy->setEnabled(!busy);
        B_Abort->setEnabled(busy);
    });
    connect(&scan_, &ColumnScan::pictureVisibleChanged, I_Scan, &QWidget::setVisible);
    connect(&scan_, &ColumnScan::columnCountChanged, L_Spalte,
            [this](int columns) { L_Spalte->setText(QString::number(columns)); });
    connect(&scan_, &ColumnScan::progressChanged, PB_Scan,
            [this](const DeviceOperation::Progress& progress) { PB_Scan->setValue(progress.percent); });
}

bool DisplayPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == S_Rahmen && event->type() == QEvent::MouseButtonRelease) {
        S_RahmenMouseUp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DisplayPage::B_DispcpyClick()
{
    scan_.run();
}

void DisplayPage::B_ClipClick()
{
    QGuiApplication::clipboard()->setImage(copy_.image());
}

void DisplayPage::MI_SpeichernClick()
{
    copy_.save(link_.prompts(), *saveDialog_);
}

void DisplayPage::S_RahmenMouseUp()
{
    copy_.chooseFrameColor(link_.prompts());
}

void DisplayPage::SE_XChange()
{
    copy_.area().setX(SE_X->value());
    showArea();
}

void DisplayPage::SE_YChange()
{
    copy_.area().setY(SE_Y->value());
    showArea();
}

void DisplayPage::SE_BChange()
{
    copy_.area().setW(SE_B->value());
    showArea();
}

void DisplayPage::SE_HChange()
{
    copy_.area().setH(SE_H->value());
    showArea();
}

void DisplayPage::RB_GVGAClick()
{
    presetClick(ScanArea::Preset::FullVga);
}

void DisplayPage::RB_GWVGAClick()
{
    presetClick(ScanArea::Preset::FullWvga);
}

void DisplayPage::RB_DVGAClick()
{
    presetClick(ScanArea::Preset::DiagramVga);
}

void DisplayPage::RB_DWVGAClick()
{
    presetClick(ScanArea::Preset::DiagramWvga);
}

void DisplayPage::presetClick(ScanArea::Preset preset)
{
    copy_.area().applyPreset(preset);
    showArea();
}

void DisplayPage::showArea()
{
    // The model has already run every rule the assignments below would run again.
    const ScanArea& area = copy_.area();
    const std::pair<QSpinBox*, int> fields[] = {
        {SE_X, area.x()}, {SE_Y, area.y()}, {SE_B, area.w()}, {SE_H, area.h()}};
    for (const auto& [edit, value] : fields) {
        if (edit->value() != value) {
            const QSignalBlocker quiet(edit);
            edit->setValue(value);
        }
    }
    I_Scan->resize(area.boxSize());
}

void DisplayPage::showPicture()
{
    I_Scan->setPixmap(QPixmap::fromImage(copy_.image()));
}

void DisplayPage::showFrameColor(QRgb color)
{
    S_Rahmen->setStyleSheet(QStringLiteral("QFrame#S_Rahmen { background-color: #%1; border: none; }")
                                .arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}
