// GoogleTest main with a QApplication on the platform the test program was built for.

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", SNAP_TEST_PLATFORM_NAME);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
