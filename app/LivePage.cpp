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

#include <optional>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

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

LivePage::LivePage(DeviceLink& link, Prompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts)
{
    setObjectName(QStringLiteral("LivePage"));

    I_Display = new QLabel(this);
    I_Display->setObjectName(QStringLiteral("I_Display"));
    I_Display->setGeometry(8, 64, 793, 433);
    I_Display->setScaledContents(true);

    L_Sample = new QLabel(QStringLiteral("Sample: 0"), this);
    L_Sample->setObjectName(QStringLiteral("L_Sample"));
    L_Sample->move(136, 8);
    L_Rate = new QLabel(QStringLiteral("Samplerate: 0"), this);
    L_Rate->setObjectName(QStringLiteral("L_Rate"));
    L_Rate->move(336, 8);
    CB_Mess = new QCheckBox(QStringLiteral("Spektrum mit Messgenauigkeit"), this);
    CB_Mess->setObjectName(QStringLiteral("CB_Mess"));
    CB_Mess->setGeometry(576, 8, 177, 17);

    SB_Display = new QScrollBar(Qt::Horizontal, this);
    SB_Display->setObjectName(QStringLiteral("SB_Display"));
    SB_Display->setGeometry(8, 32, 721, 16);
    SB_Display->setRange(0, 64575);
    SB_Display->setSingleStep(10);
    SB_Display->setPageStep(100);
    connect(SB_Display, &QScrollBar::valueChanged, this, &LivePage::SB_DisplayChange);

    B_Minus = button(this, "B_Minus", QStringLiteral("-"), QRect(741, 29, 20, 20));
    E_Ebene = new QLineEdit(QStringLiteral("*.*"), this);
    E_Ebene->setObjectName(QStringLiteral("E_Ebene"));
    E_Ebene->setGeometry(760, 28, 25, 21);
    // Read-only, so the two-character limit on typing has nothing to limit; Qt would also cut the
    // three-character start text down to it.
    E_Ebene->setReadOnly(true);
    connect(E_Ebene, &QLineEdit::textChanged, this, &LivePage::E_EbeneChange);
    B_PLus = button(this, "B_PLus", QStringLiteral("+"), QRect(784, 29, 20, 20));
    connect(B_Minus, &QPushButton::clicked, this, &LivePage::B_MinusClick);
    connect(B_PLus, &QPushButton::clicked, this, &LivePage::B_PLusClick);

    B_Capture = button(this, "B_Capture", QStringLiteral("Capture"), QRect(816, 24, 75, 25));
    B_End = button(this, "B_End", QStringLiteral("Ende"), QRect(896, 24, 75, 25));
    B_End->setEnabled(false);
    B_Audio = button(this, "B_Audio", QStringLiteral("Audio"), QRect(856, 88, 75, 25));
    connect(B_Audio, &QPushButton::clicked, this, &LivePage::B_AudioClick);
    CB_Audio = new QComboBox(this);
    CB_Audio->setObjectName(QStringLiteral("CB_Audio"));
    CB_Audio->setGeometry(816, 136, 153, 21);
    CB_Audio->addItem(QStringLiteral("keine Audio-Device"));
    CB_Audio->setCurrentIndex(0);
    CB_AOK = new QCheckBox(QStringLiteral("Verwendung möglich"), this);
    CB_AOK->setObjectName(QStringLiteral("CB_AOK"));
    CB_AOK->setGeometry(824, 168, 137, 17);

    S_Wheel = circle(this, "S_Wheel", QRect(848, 336, 100, 100), QStringLiteral("silver"));
    S_Grip = circle(this, "S_Grip", QRect(888, 336, 20, 29), QStringLiteral("white"));

    grip_ = link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::GripStepCode, RecorderProtocol::GripStepLength,
                               [this](const quint8* reply, int available) { moveGrip(reply, available); });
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

std::optional<int> LivePage::level()
{
    bool ok = false;
    const int value = E_Ebene->text().toInt(&ok);
    if (ok)
        return value;
    prompts_.error(conversionErrorText(E_Ebene->text()));
    return std::nullopt;
}

void LivePage::B_MinusClick()
{
    if (E_Ebene->text() == QLatin1String("1"))
        return;
    if (const auto value = level())
        E_Ebene->setText(QString::number(*value - 1));
}

void LivePage::B_PLusClick()
{
    if (E_Ebene->text() == QLatin1String("16"))
        return;
    if (const auto value = level())
        E_Ebene->setText(QString::number(*value + 1));
}

void LivePage::B_AudioClick()
{
    CB_Audio->clear();
    CB_Audio->addItem(QStringLiteral("kein Audio-Device"));
    const QStringList names = audioOutputs_();
    CB_Audio->addItems(names);
    CB_Audio->setCurrentIndex(int(names.size()));
}

void LivePage::SB_DisplayChange() {}

void LivePage::E_EbeneChange() {}

void LivePage::moveGrip(const quint8* reply, int available)
{
    if (available < RecorderProtocol::GripStepLength)
        return;
    const int step = int(Wire::wordAt(reply) >> 16);
    S_Grip->move(S_Grip->x() + step, S_Grip->y());
}
