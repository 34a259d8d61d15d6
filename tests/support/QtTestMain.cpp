// The main function of the tests that need a Qt application object: offscreen
// unless told otherwise, the application made before the first test and kept to
// the end. Built twice: with widgets (QApplication), and with NORVA_QT_GUI_ONLY
// for tests that paint without widgets (QGuiApplication).
#include <gtest/gtest.h>

#ifdef NORVA_QT_GUI_ONLY
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    // Test discovery runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
