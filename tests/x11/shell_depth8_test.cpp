// On a 256-colour display Qt cannot paint: the program says so on standard error, with the
// 256-colour notice's text, and ends with a failure status instead of showing a blank window.

#include "documents/Iinfo256.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(EightBitDisplay, TheProgramExplainsAndExits)
{
    QProcess program;
    program.start(QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program kept running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(err.contains(snap::PaletteInfo256Text())) << err.toStdString();
    EXPECT_TRUE(err.contains("8 bits per pixel, which is not supported")) << err.toStdString();
}
