#include <QApplication>
#include <gtest/gtest.h>

// Every test executable gets one application object on the main thread, so that controllers,
// timers, pictures and (for the window tests) widgets work as they do in the programs.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
