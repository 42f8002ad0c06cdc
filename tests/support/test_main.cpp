#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test executable gets one application object on the main thread, so that controllers,
// timers, pictures and (for the window tests) widgets work as they do in the programs.
int main(int argc, char** argv)
{
    // Settings of their own: the program keeps none, and a test checks that none are written;
    // should one ever be, it must not touch the user's.
    QTemporaryDir settings;
    if (!settings.isValid())
        return 1;
    // A desktop screen of 1920 x 1080 (the offscreen platform's own is 800 x 600, on which the
    // window would open maximized rather than at its designed size).
    const QString screens = settings.filePath(QStringLiteral("offscreen.json"));
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly)
        || config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                        R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
