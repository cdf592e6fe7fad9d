// The program's session-bus name on the X server: a second launch of the built program, with a
// file or with --capture, reaches the real main window, which opens or captures as its menu
// commands do, errors in the standard error box; a first launch with work starts the program
// and then does it.

#include "MainWindowX11Fixture.h"

#include "support/PrivateBus.h"

#include "shell/Program.h"
#include "shell/SessionBus.h"
#include "toolkit/forms/Image.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>

namespace {

using snaptest::TPrivateBus;
using snaptest::WaitFor;

const QString kProgram = QStringLiteral(SNAP_BINARY_DIR "/src/snapholme32");

class RemoteTest : public x11test::TMainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.Up()) << "dbus-daemon did not start";
        TMainWindowTest::SetUp();
        name = snap::OfferOnBus(*form, bus.Connect(QStringLiteral("program")));
        ASSERT_TRUE(name->Registered());
    }
    void TearDown() override
    {
        name.reset();
        TMainWindowTest::TearDown();
    }

    // The built program started in the test's folder on the private bus; its exit code, -1
    // when it did not end by itself. The events flow meanwhile: this process serves the name.
    int Launch(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(bus.Environment());
        p.setWorkingDirectory(folder.path());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(kProgram, args);
        const bool ended =
            p.waitForStarted(10000) && WaitFor([&] { return p.state() == QProcess::NotRunning; },
                                               "the second launch to end", 10000);
        if (!ended) {
            p.kill();
            p.waitForFinished(1000);
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    TPrivateBus bus;
    std::unique_ptr<snap::TSessionBusName> name;
};

TEST_F(RemoteTest, AFileOnTheCommandLineOpensInTheRunningProgram)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.path() + "/shot.bmp", "BMP"));

    EXPECT_EQ(Launch({"shot.bmp"}), 0);
    ASSERT_TRUE(WaitFor([&] { return form->MDIChildCount() == 1; }, "the image window"));
    snap::TMDIChild* child = form->ActiveMDIChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Caption(), QDir(folder.path()).absoluteFilePath("shot.bmp"));
    EXPECT_EQ(child->Image1->Picture().Width(), 40);
    EXPECT_EQ(child->Image1->Picture().Height(), 30);
    EXPECT_TRUE(snap::TMessageSeam::Shown().isEmpty());
}

TEST_F(RemoteTest, AFileThatFailsShowsOpensErrorAndTheOthersStillOpen)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(folder.path() + "/good.bmp", "BMP"));
    const QString missing = folder.path() + "/missing.bmp";

    EXPECT_EQ(Launch({missing, "good.bmp"}), 0);
    ASSERT_TRUE(WaitFor([&] { return form->MDIChildCount() == 2; }, "both image windows"));
    ASSERT_EQ(snap::TMessageSeam::Shown().size(), 1);
    EXPECT_EQ(snap::TMessageSeam::Shown().at(0).Title, "Snapholme");
    EXPECT_EQ(snap::TMessageSeam::Shown().at(0).Text, "Cannot open file " + missing + ".");
    EXPECT_EQ(form->ActiveMDIChild()->Image1->Picture().Width(), 8);
}

TEST_F(RemoteTest, CaptureDesktopFromTheCommandLineCapturesInTheRunningProgram)
{
    EXPECT_EQ(Launch({"--capture", "desktop"}), 0);
    ASSERT_TRUE(WaitFor([&] { return form->MDIChildCount() == 1 && form->isVisible(); },
                        "the capture's window", 10000));
    snap::TMDIChild* child = form->ActiveMDIChild();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->Caption().endsWith("/Capture 1")) << child->Caption().toStdString();
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize screenSize = primary->geometry().size() * primary->devicePixelRatio();
    EXPECT_EQ(child->Image1->Picture().Width(), screenSize.width());
    EXPECT_EQ(child->Image1->Picture().Height(), screenSize.height());
}

// A first launch with work: the program starts, then opens the file; its error box comes on the
// screen as the user would see it. A second launch then goes to it.
TEST(RemoteFirstLaunch, TheProgramStartsAndThenOpensTheFile)
{
    TPrivateBus bus;
    ASSERT_TRUE(bus.Up());
    QTemporaryDir folder;
    // A folder of its own, for its settings file.
    const QString program = folder.path() + "/snapholme32";
    ASSERT_TRUE(QFile::copy(kProgram, program));
    QProcess p;
    p.setProcessEnvironment(bus.Environment());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, {folder.path() + "/nowhere.bmp"});
    ASSERT_TRUE(p.waitForStarted(10000));
    const auto errorBoxes = [] {
        return x11test::Run("xdotool", {"search", "--onlyvisible", "--name", "^Snapholme$"})
            .split('\n', Qt::SkipEmptyParts)
            .size();
    };
    EXPECT_TRUE(
        WaitFor([&] { return errorBoxes() == 1; }, "the error box of the program started", 20000));
    QProcess second;
    second.setProcessEnvironment(bus.Environment());
    second.start(kProgram, {folder.path() + "/nowhere2.bmp"});
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return errorBoxes() == 2; }, "the second launch's error box", 10000));
    p.kill();
    p.waitForFinished(5000);
}

} // namespace
