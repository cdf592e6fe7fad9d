// Captures in a real headless Wayland session (sway with XWayland, the desktop portal and its
// wlroots backend), compared pixel for pixel with grim's screenshots. Run by
// scripts/run-wayland-tests.sh, which starts the session and says where the program, the
// pointer helper and the portal are (SNAP_PROGRAM, SNAP_VPOINTER, SNAP_PORTAL_PID).

#include "x11/X11TestSupport.h"

#include "capture/IDlgUt.h"
#include "documents/Childwin.h"
#include "formats/graphics/Bitmap.h"
#include "platform/loader/PlatformLoader.h"
#include "shell/Main.h"
#include "support/ImageWindows.h"
#include "support/TestSupport.h"
#include "support/Wait.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace snap;

namespace {

// The wlroots backend writes every screenshot to this one name.
const QString PortalFile = QStringLiteral("/tmp/out.png");

using snaptest::WaitFor;
using x11test::WaitUntil;

// Blocks for up to ten seconds without running the event loop, so the program's own windows stand
// still meanwhile. Only standard output is returned; a crash is reported as -1 in code.
QByteArray Command(const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// What the compositor shows, as grim sees it.
QImage Grim()
{
    // The picture comes through standard output, so no file is left behind. QImage compares equal
    // only within one format, hence RGB32 here and in Picture(). If grim fails, the image is null
    // and its size empty.
    const QByteArray ppm = Command(
        QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    return QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB32);
}

QByteArray SwayTree()
{
    return Command(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
}

// A background no two places of which look alike, so a shifted or scaled capture shows.
QImage Pattern(QSize size, int seed)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y,
                         qRgb((x * 7 + seed * 40) & 255, (y * 5 + x / 3) & 255,
                              ((x ^ y) + seed * 90) & 255));
    return img;
}

// Puts a picture of the output's size on its background and waits until the compositor shows
// it, every pixel.
QImage ShowBackground(const QString& file)
{
    const QImage picture = QImage(file).convertToFormat(QImage::Format_RGB32);
    Command(QStringLiteral("swaymsg"),
            {QStringLiteral("output HEADLESS-1 bg %1 stretch").arg(file)});
    QImage now;
    EXPECT_TRUE(WaitFor(
        [&] {
            now = Grim();
            return now == picture;
        },
        "the compositor to show the background"));
    return now;
}

QImage Picture(TMDIChild* child)
{
    // No child, or a graphic that is not a bitmap, gives a null image, so the size checks in the
    // tests fail instead of a null pointer being followed.
    const auto* b =
        child ? dynamic_cast<const TBitmap*>(child->Image1->Picture().Graphic()) : nullptr;
    return b ? b->Image().convertToFormat(QImage::Format_RGB32) : QImage();
}

class WaylandCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        backgrounds = new QTemporaryDir;
        // The patterns are made exactly as large as the screen, so the stretch in ShowBackground()
        // does not scale them.
        const QSize size = Grim().size();
        ASSERT_FALSE(size.isEmpty()) << "grim cannot read the screen";
        for (int i = 0; i < 2; ++i) {
            const QString file = backgrounds->filePath(QStringLiteral("bg%1.png").arg(i));
            ASSERT_TRUE(Pattern(size, i).save(file));
            files[i] = file;
            // The reference is grim's picture of the background, not the pattern itself, so
            // captures are compared with what the compositor really shows.
            shown[i] = ShowBackground(file);
        }
        ShowBackground(files[0]);
    }
    static void TearDownTestSuite()
    {
        delete backgrounds;
        backgrounds = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile::remove(PortalFile);
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->Title = QStringLiteral("Snapholme");
        app->SetExeName(folder.path() + QStringLiteral("/snapholme32"));
        TMessageSeam::Install();
        info = std::make_unique<TInfoDlg>();
        services = LoadPlatformServices();
        // The start-up wait behind the splash passes at once; the captures' delays are real.
        app->SetClock(std::make_unique<snaptest::TInstantClock>());
        form = std::make_unique<TMainForm>(services);
        app->SetClock(nullptr);
        TMainDialogs dialogs;
        dialogs.InfoDlg = info.get();
        form->HandOver(dialogs);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return SwayTree().contains("\"Snapholme32 Lite\""); }));
        ASSERT_TRUE(WaitFor([&] { return form->isActiveWindow(); }, "the main window active"));
    }
    void TearDown() override
    {
        form.reset();
        info.reset();
        TMessageSeam::Remove();
        screen.reset();
        app.reset();
        EXPECT_TRUE(WaitFor([] { return !SwayTree().contains("\"Snapholme32 Lite\""); },
                            "the main window gone from the compositor"));
        // Each test begins on the first background, which only an empty screen shows whole.
        if (Grim() != shown[0])
            ShowBackground(files[0]);
    }

    void Click(TMainItem item)
    {
        QAction* a = form->Item(item);
        ASSERT_NE(a, nullptr);
        a->trigger();
        snaptest::Pump();
    }

    // Once the overlay named name is up, runs the pointer helper with args (one gesture),
    // after first running before (say, changing the screen under the overlay). The helper keeps
    // its pointer at the first point until the compositor has given the overlay the pointer
    // there, then plays the rest.
    void OnOverlay(const QString& name, QStringList args, std::function<void()> before = {})
    {
        auto* timer = new QTimer(form.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer, name, args, before] {
            QWidget* overlay = QApplication::activeModalWidget();
            if (!overlay || overlay->objectName() != name || !overlay->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            EXPECT_TRUE(WaitFor([] { return !x11test::OtherCanGrab(false); },
                                "the overlay to hold the pointer"));
            if (before)
                before();
            const QSize size = shown[0].size();
            pointer.start(qEnvironmentVariable("SNAP_VPOINTER"),
                          QStringList{QStringLiteral("--wait"), QString::number(size.width()),
                                      QString::number(size.height())} +
                              args);
            const QPoint first(args.value(0).toInt(), args.value(1).toInt());
            EXPECT_TRUE(WaitFor([&] { return QCursor::pos() == first; },
                                "the compositor to give the overlay the pointer"));
            pointer.write("\n");
        });
        timer->start();
    }
    void WaitForPointer()
    {
        if (pointer.state() != QProcess::NotRunning)
            pointer.waitForFinished(10000);
        EXPECT_EQ(pointer.exitCode(), 0) << pointer.readAllStandardError().constData();
    }

    QList<TShownMessage>& Shown() { return TMessageSeam::Shown(); }

    static inline QTemporaryDir* backgrounds = nullptr;
    static inline QString files[2];
    static inline QImage shown[2];

    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    std::unique_ptr<TInfoDlg> info;
    TPlatformServices services;
    std::unique_ptr<TMainForm> form;
    QProcess pointer;
};

} // namespace

TEST_F(WaylandCaptureTest, TheSessionIsWaylandThroughXWayland)
{
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_EQ(services.Capabilities.Session, "wayland");
    // On sway the keys are bound in the compositor, unless the direct paths are hidden.
    EXPECT_EQ(services.Capabilities.GlobalHotKeys, WaylandDirectAllowed());
    EXPECT_TRUE(services.Capabilities.CanCapture(TCaptureKind::Desktop));
    EXPECT_TRUE(services.Capabilities.CanCapture(TCaptureKind::Area));
    EXPECT_TRUE(services.Capabilities.CanCapture(TCaptureKind::Icon));
    // Other programs' windows come from sway's tree, unless the direct paths are hidden.
    EXPECT_EQ(services.Capabilities.CanCapture(TCaptureKind::Window), WaylandDirectAllowed());
}

TEST_F(WaylandCaptureTest, DesktopCaptureIsGrimsScreenWithoutTheProgramAndLeavesNoFile)
{
    Click(TMainItem::Desktop1);
    ASSERT_TRUE(Shown().isEmpty()) << Shown().at(0).Text.toStdString();
    ASSERT_EQ(form->MDIChildCount(), 1);
    const QImage captured = Picture(snaptest::NewestImageWindow(*form));
    ASSERT_EQ(captured.size(), shown[0].size());
    EXPECT_TRUE(captured == shown[0]) << "the capture differs from grim's screenshot";
    EXPECT_FALSE(QFile::exists(PortalFile));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(WaylandCaptureTest, AreaCaptureIsTheScreenAfterTheOverlayHasGone)
{
    // The screen changes under the overlay's frozen copy: the capture shows the new one.
    OnOverlay(QStringLiteral("Form2"), {"100", "100", "300", "200"}, [] {
        Command(QStringLiteral("swaymsg"),
                {QStringLiteral("output HEADLESS-1 bg %1 stretch").arg(files[1])});
        // Nothing shows when the new background is drawn: it is drawn behind the overlay.
        QElapsedTimer drawn;
        drawn.start();
        WaitUntil([&] { return drawn.elapsed() >= 500; });
    });
    Click(TMainItem::Area1);
    WaitForPointer();
    ASSERT_TRUE(Shown().isEmpty()) << Shown().at(0).Text.toStdString();
    const QImage captured = Picture(snaptest::NewestImageWindow(*form));
    ASSERT_EQ(captured.size(), QSize(200, 100));
    EXPECT_TRUE(captured == shown[1].copy(100, 100, 200, 100));
    EXPECT_FALSE(QFile::exists(PortalFile));
}

TEST_F(WaylandCaptureTest, IconCaptureIsTheSquareAtTheClick)
{
    OnOverlay(QStringLiteral("Form4"), {"200", "150"});
    Click(TMainItem::CaptureIcon1);
    WaitForPointer();
    ASSERT_TRUE(Shown().isEmpty()) << Shown().at(0).Text.toStdString();
    const QImage captured = Picture(snaptest::NewestImageWindow(*form));
    ASSERT_EQ(captured.size(), QSize(32, 32));
    EXPECT_TRUE(captured == shown[0].copy(200, 150, 32, 32));
    EXPECT_FALSE(QFile::exists(PortalFile));
}

// With the direct paths hidden (as on a desktop without them); wayland_window_test picks windows.
TEST_F(WaylandCaptureTest, WindowCaptureIsRefusedBeforeAnyWindowWithTheAlternative)
{
    if (WaylandDirectAllowed())
        return;
    Click(TMainItem::CaptureWindoworControl1);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().at(0).Text.contains("Wayland"));
    EXPECT_TRUE(Shown().at(0).Text.contains("on sway")) << Shown().at(0).Text.toStdString();
    EXPECT_TRUE(Shown().at(0).Text.contains("Capture Area"));
    Shown().clear();
    EXPECT_EQ(form->MDIChildCount(), 0);
}

TEST_F(WaylandCaptureTest, APortalThatDoesNotAnswerGivesTheErrorBoxAndNoWindow)
{
    const qint64 portal = qEnvironmentVariableIntValue("SNAP_PORTAL_PID");
    ASSERT_GT(portal, 0);
    ASSERT_EQ(::kill(pid_t(portal), SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    Click(TMainItem::Desktop1);
    ::kill(pid_t(portal), SIGCONT);
    if (WaylandDirectAllowed()) {
        // The compositor's own copy needs no portal.
        ASSERT_TRUE(Shown().isEmpty()) << Shown().at(0).Text.toStdString();
        ASSERT_EQ(form->MDIChildCount(), 1);
        EXPECT_TRUE(Picture(form->ActiveMDIChild()) == shown[0]);
        return;
    }
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().at(0).Text.contains("did not answer")) << Shown().at(0).Text.toStdString();
    Shown().clear();
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_EQ(form->MDIChildCount(), 0);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(WaylandCaptureTest, F7WhileTheProgramHasTheFocusCapturesTheDesktop)
{
    ASSERT_TRUE(WaitUntil([&] { return form->isActiveWindow(); }));
    // wtype's keyboard brings its own key map, which the seat takes on at its first key: a
    // harmless key first, so that F7 arrives under the map it was typed in.
    Command(QStringLiteral("wtype"),
            {QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-s"),
             QStringLiteral("400"), QStringLiteral("-k"), QStringLiteral("F7")});
    ASSERT_TRUE(WaitUntil([&] { return form->MDIChildCount() == 1 && form->isVisible(); }, 8000));
    EXPECT_TRUE(Picture(snaptest::NewestImageWindow(*form)) == shown[0]);
}

// The launcher's way: the entry's command line with nothing forced.
TEST(WaylandStart, TheProgramStartsFromItsDesktopEntryOnXWaylandAndEndsCleanly)
{
    QFile entry(qEnvironmentVariable("SNAP_DESKTOP_ENTRY"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // With the multiline option the anchors hold for each line, and match() takes the first, so a
    // later Exec line in the entry is not used.
    const QRegularExpressionMatch exec =
        QRegularExpression(QStringLiteral("^Exec=(.*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(entry.readAll()));
    ASSERT_TRUE(exec.hasMatch());
    QString command = exec.captured(1).trimmed();
    // A launcher replaces these field codes, but the shell would pass them on as they stand. The
    // space in front goes too: "name %F" becomes "name".
    command.remove(QRegularExpression(QStringLiteral(" ?%[fFuUick]")));

    const QString program = qEnvironmentVariable("SNAP_PROGRAM");
    ASSERT_FALSE(program.isEmpty());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable may be set for the test process itself. Without it the program chooses its
    // platform on its own.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The program's own folder goes first in PATH, so a bare name in the entry finds the program
    // under test before an installed one.
    env.insert(QStringLiteral("PATH"), program.left(program.lastIndexOf(QLatin1Char('/'))) +
                                           QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // exec puts the program in the shell's place, so the state and exit code of p are the
    // program's own.
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + command});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray tree;
    // The wait also ends when the process does, so an early exit is reported at once instead of
    // after 15 seconds. That is why the next assertion checks that it is still running.
    const bool up = WaitUntil(
        [&] {
            tree = SwayTree();
            return tree.contains("\"name\": \"Snapholme32 Lite\"") ||
                   p.state() == QProcess::NotRunning;
        },
        15000);
    ASSERT_TRUE(up && p.state() == QProcess::Running) << "exit code " << p.exitCode();
    // Run through XWayland, as chosen.
    const qsizetype at = tree.indexOf("\"name\": \"Snapholme32 Lite\"");
    // The tree is searched as plain text, so the search for the shell starts at this window's name
    // and stays within the next 2000 bytes.
    const QByteArray around = tree.mid(at, 2000);
    EXPECT_TRUE(around.contains("\"shell\": \"xwayland\"")) << around.left(600).constData();

    // In sway this asks the window to close, as its close button would, and sends no signal to the
    // process. The program has to end by itself, with code 0.
    Command(QStringLiteral("swaymsg"), {QStringLiteral("[title=\"^Snapholme32 Lite$\"] kill")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}
