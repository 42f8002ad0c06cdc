/*
 * Lays out a page of controls at fixed positions and connects the few that act. The constructor
 * creates the widgets as children of the page, then registers a handler for grip-step replies on
 * the link. After that, clicks and device replies change the widgets directly, and these are the
 * only store of state: the level lives as text in levelEdit, the grip's position in knobGrip
 * itself. A level that cannot be read as a number is reported through prompts_ and left as it is.
 */
#include "app/LivePage.h"

#include "link/DeviceLink.h"
#include "link/Prompts.h"
#include "link/Wire.h"
#include "recorder/RecorderProtocol.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QScrollBar>

#include <QEvent>

#include <algorithm>
#include <optional>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

// The corner radii are half the sides, so 100 by 100 gives 50px all round, a full circle, while 20
// by 29 gives 10px and 14px, an upright ellipse. The style rule selects by object name, so it
// applies to this frame alone.
QFrame* circle(QWidget* parent, const char* name, const QRect& geometry, const QString& fill)
{
    auto* shape = new QFrame(parent);
    shape->setObjectName(QLatin1String(name));
    shape->setGeometry(geometry);
    shape->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid black; border-radius: %3px %4px; }")
                             .arg(QLatin1String(name), fill)
                             .arg(geometry.width() / 2)
                             .arg(geometry.height() / 2));
    return shape;
}

}  // namespace

// The prompts are kept by reference and must outlive the page. The link is used here only to
// register the reply handler.
LivePage::LivePage(DeviceLink& link, Prompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts)
{
    setObjectName(QStringLiteral("LivePage"));

    displayPicture = new QLabel(this);
    displayPicture->setObjectName(QStringLiteral("I_Display"));
    displayPicture->setGeometry(8, 64, 793, 433);
    // The picture is stretched to fill the label, whatever its own proportions.
    displayPicture->setScaledContents(true);

    sampleLabel = new QLabel(QStringLiteral("Sample: 0"), this);
    sampleLabel->setObjectName(QStringLiteral("L_Sample"));
    sampleLabel->move(136, 8);
    rateLabel = new QLabel(QStringLiteral("Samplerate: 0"), this);
    rateLabel->setObjectName(QStringLiteral("L_Rate"));
    rateLabel->move(336, 8);
    measuringAccuracy = new QCheckBox(QStringLiteral("Spektrum mit Messgenauigkeit"), this);
    measuringAccuracy->setObjectName(QStringLiteral("CB_Mess"));
    measuringAccuracy->setGeometry(576, 8, 177, 17);
    fitCaptions();

    displayScroll = new QScrollBar(Qt::Horizontal, this);
    displayScroll->setObjectName(QStringLiteral("SB_Display"));
    displayScroll->setGeometry(8, 32, 721, 16);
    displayScroll->setRange(0, 64575);
    displayScroll->setSingleStep(10);
    displayScroll->setPageStep(100);
    connect(displayScroll, &QScrollBar::valueChanged, this, &LivePage::displayScrolled);

    levelDownButton = button(this, "B_Minus", QStringLiteral("-"), QRect(741, 29, 20, 20));
    levelEdit = new QLineEdit(QStringLiteral("*.*"), this);
    levelEdit->setObjectName(QStringLiteral("E_Ebene"));
    levelEdit->setGeometry(760, 28, 25, 21);
    // Read-only, so the two-character limit on typing has nothing to limit; Qt would also cut the
    // three-character start text down to it.
    levelEdit->setReadOnly(true);
    connect(levelEdit, &QLineEdit::textChanged, this, &LivePage::levelEdited);
    levelUpButton = button(this, "B_PLus", QStringLiteral("+"), QRect(784, 29, 20, 20));
    connect(levelDownButton, &QPushButton::clicked, this, &LivePage::lowerLevel);
    connect(levelUpButton, &QPushButton::clicked, this, &LivePage::raiseLevel);

    captureButton = button(this, "B_Capture", QStringLiteral("Capture"), QRect(816, 24, 75, 25));
    endButton = button(this, "B_End", QStringLiteral("Ende"), QRect(896, 24, 75, 25));
    endButton->setEnabled(false);
    audioButton = button(this, "B_Audio", QStringLiteral("Audio"), QRect(856, 88, 75, 25));
    connect(audioButton, &QPushButton::clicked, this, &LivePage::listAudioOutputs);
    audioDevices = new QComboBox(this);
    audioDevices->setObjectName(QStringLiteral("CB_Audio"));
    audioDevices->setGeometry(816, 136, 153, 21);
    audioDevices->addItem(QStringLiteral("keine Audio-Device"));
    audioDevices->setCurrentIndex(0);
    audioUsable = new QCheckBox(QStringLiteral("Verwendung möglich"), this);
    audioUsable->setObjectName(QStringLiteral("CB_AOK"));
    audioUsable->setGeometry(824, 168, 137, 17);
    // The style's box and spacing may need more than the designed width: the caption stays whole.
    audioUsable->resize(std::max(audioUsable->width(), audioUsable->sizeHint().width()), audioUsable->height());

    knob = circle(this, "S_Wheel", QRect(848, 336, 100, 100), QStringLiteral("silver"));
    knobGrip = circle(this, "S_Grip", QRect(888, 336, 20, 29), QStringLiteral("white"));

    // Registered last because moveGrip uses knobGrip, which must exist by then. The handler
    // captures the page, so the registration is held as a member of it.
    grip_ = link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::GripStepCode, RecorderProtocol::GripStepLength,
                               [this](const quint8* reply, int available) { moveGrip(reply, available); });
}

void LivePage::fitCaptions()
{
    // The designed width holds the caption in the designed font only; the box grows to the right,
    // where nothing stands, so that the caption is never cut.
    const QSize wanted = measuringAccuracy->sizeHint();
    // Measured against the designed size, not the current one, so the box can shrink again after a
    // large font. A hint of 200 by 15 gives 200 by 17.
    measuringAccuracy->resize(std::max(177, wanted.width()), std::max(17, wanted.height()));
}

void LivePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fitCaptions();
    QWidget::changeEvent(event);
}

QStringList LivePage::systemAudioOutputs()
{
    QStringList names;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        names.append(device.description());
    return names;
}

QString LivePage::conversionErrorText(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// Empty text, text that is not a number and values too large for int all end in the error box and
// nullopt, and the callers then leave the text alone. The start text "*.*" is such a case.
std::optional<int> LivePage::level()
{
    bool ok = false;
    const int value = levelEdit->text().toInt(&ok);
    if (ok)
        return value;
    prompts_.error(conversionErrorText(levelEdit->text()));
    return std::nullopt;
}

// The lower end is checked as text before any parsing: "2" becomes "1", and a further press does
// nothing and shows no error.
void LivePage::lowerLevel()
{
    if (levelEdit->text() == QLatin1String("1"))
        return;
    if (const auto value = level())
        levelEdit->setText(QString::number(*value - 1));
}

// Mirror of lowerLevel with 16 as the upper end: "15" becomes "16" and stays there.
void LivePage::raiseLevel()
{
    if (levelEdit->text() == QLatin1String("16"))
        return;
    if (const auto value = level())
        levelEdit->setText(QString::number(*value + 1));
}

// Clearing first keeps repeated presses from piling up entries, and also drops the entry set at
// construction.
void LivePage::listAudioOutputs()
{
    audioDevices->clear();
    audioDevices->addItem(QStringLiteral("kein Audio-Device"));
    const QStringList names = audioOutputs_();
    audioDevices->addItems(names);
    // Entry 0 stands for no device, so the count of names is also the index of the last one: three
    // names select index 3, and an empty list selects entry 0.
    audioDevices->setCurrentIndex(int(names.size()));
}

void LivePage::displayScrolled() {}

void LivePage::levelEdited() {}

void LivePage::moveGrip(const quint8* reply, int available)
{
    // A reply that is too short is dropped before anything is read from it.
    if (available < RecorderProtocol::GripStepLength)
        return;
    // Only the part of the word above its low 16 bits counts: 0x00030000 is a step of 3. The step
    // is added to the current position, so the grip goes from x 888 to 891 and successive replies
    // add up.
    const int step = int(Wire::wordAt(reply) >> 16);
    knobGrip->move(knobGrip->x() + step, knobGrip->y());
}
