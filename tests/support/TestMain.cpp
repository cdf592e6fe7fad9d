// GoogleTest main with a QApplication on the platform the test program was built for.

#include "toolkit/toolbars/Registry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", SNAP_TEST_PLATFORM_NAME);
    QApplication app(argc, argv);
    // Toolbar places go to a store of the test program's own, never the user's.
    QTemporaryDir store;
    snap::TRegistry::SetFileName(store.path() + "/Registry.ini");
    return RUN_ALL_TESTS();
}
