#include "app/MainWindow.h"
#include "support/TestSupport.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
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

}
