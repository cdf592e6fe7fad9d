// Capture Window or Control on sway, in a real headless session: a native Wayland window (GTK
// on its Wayland back-end) and an XWayland one (Qt on xcb), both floating where the test put
// them, picked with a real pointer click on the picker overlay; the bare background gives the
// desktop. Each capture is compared with grim's screenshot taken before, cut to the window's
// rectangle as sway reports it. Run by scripts/run-wayland-tests.sh with the direct paths in use
// (without them the capture is refused, as wayland_capture_test checks), which names the two
// windows' programs in SNAP_GTK_WINDOW and SNAP_QT_WINDOW.

#include "capture/IDlgUt.h"
#include "documents/Childwin.h"
#include "formats/graphics/Bitmap.h"
#include "platform/loader/PlatformLoader.h"
#include "shell/Main.h"
#include "support/TestSupport.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace snap;

namespace {

bool WaitUntil(const std::function<bool()>& done, int milliseconds = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > milliseconds)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QByteArray Command(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QImage Grim()
{
    const QByteArray ppm = Command(
        QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-")});
    return QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB32);
}

void Sway(const QString& command)
{
    Command(QStringLiteral("swaymsg"), {command});
}

// The rectangle and shell of the view titled title in sway's tree; an empty rectangle while
// there is none.
struct TView {
    QRect rect;
    QString shell;
};

void FindView(const QJsonObject& node, const QString& title, TView& found)
{
    if (node.value(QLatin1String("name")).toString() == title &&
        node.contains(QLatin1String("shell"))) {
        const QJsonObject r = node.value(QLatin1String("rect")).toObject();
        found.rect = QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                           r.value(QLatin1String("width")).toInt(),
                           r.value(QLatin1String("height")).toInt());
        found.shell = node.value(QLatin1String("shell")).toString();
        return;
    }
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            FindView(child.toObject(), title, found);
}

TView View(const QString& title)
{
    TView view;
    FindView(QJsonDocument::fromJson(Command(QStringLiteral("swaymsg"),
                                             {QStringLiteral("-t"), QStringLiteral("get_tree")}))
                 .object(),
             title, view);
    return view;
}

QImage Picture(TMDIChild* child)
{
    const auto* b =
        child ? dynamic_cast<const TBitmap*>(child->Image1->Picture().Graphic()) : nullptr;
    return b ? b->Image().convertToFormat(QImage::Format_RGB32) : QImage();
}

// A window of another program, floating at a place of the test's choosing.
class TOtherWindow {
public:
    TOtherWindow(const QString& title, const QString& program, const QStringList& args,
                 const QStringList& env, const QPoint& at)
        : title_(title)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        process_.setProcessEnvironment(e);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // Floating from the start, so it neither moves the others nor covers the background.
        Sway(QStringLiteral("for_window [title=\"^%1$\"] \"floating enable, move position %2 %3\"")
                 .arg(title)
                 .arg(at.x())
                 .arg(at.y()));
        process_.start(program, args);
    }
    ~TOtherWindow()
    {
        process_.kill();
        process_.waitForFinished(5000);
        WaitUntil([&] { return View(title_).rect.isEmpty(); }, 3000);
    }
    // Shown where it was put, its rectangle in the layout; empty when it did not come.
    QRect Wait(const QPoint& at)
    {
        TView v;
        WaitUntil([&] {
            v = View(title_);
            return v.rect.topLeft() == at;
        });
        shell_ = v.shell;
        return v.rect.topLeft() == at ? v.rect : QRect();
    }
    QString Shell() const { return shell_; }

private:
    QString title_;
    QString shell_;
    QProcess process_;
};

class WaylandWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString gtk = qEnvironmentVariable("SNAP_GTK_WINDOW");
        const QString qt = qEnvironmentVariable("SNAP_QT_WINDOW");
        native = new TOtherWindow(QStringLiteral("snap-native"), QStringLiteral("python3"),
                                  {gtk, QStringLiteral("snap-native")},
                                  {QStringLiteral("GDK_BACKEND=wayland")}, NativeAt);
        xwayland =
            new TOtherWindow(QStringLiteral("snap-xwayland"), qt, {QStringLiteral("snap-xwayland")},
                             {QStringLiteral("QT_QPA_PLATFORM=xcb")}, XWaylandAt);
        nativeRect = native->Wait(NativeAt);
        xwaylandRect = xwayland->Wait(XWaylandAt);
    }
    static void TearDownTestSuite()
    {
        delete native;
        delete xwayland;
        native = xwayland = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(nativeRect.isEmpty()) << "the GTK window did not come";
        ASSERT_EQ(native->Shell(), "xdg_shell");
        ASSERT_FALSE(xwaylandRect.isEmpty()) << "the Qt window did not come";
        ASSERT_EQ(xwayland->Shell(), "xwayland");
        // The screen as it is without the program: what every capture here shows. The GTK
        // window draws itself focused or not; the focus comes back to it when the program steps
        // aside, as sway gives it to the window focused before.
        Sway(QStringLiteral("[title=\"^snap-native$\"] focus"));
        QImage last;
        WaitUntil([&] {
            reference = Grim();
            const bool still = reference == last;
            last = reference;
            return still;
        });
        ASSERT_FALSE(reference.isNull());
        ASSERT_TRUE(folder.isValid());
        app = std::make_unique<TApplication>();
        screen = std::make_unique<TScreen>();
        app->Title = QStringLiteral("Snapholme");
        app->SetExeName(folder.path() + QStringLiteral("/snapholme32"));
        TMessageSeam::Install();
        info = std::make_unique<TInfoDlg>();
        services = LoadPlatformServices();
        form = std::make_unique<TMainForm>(services);
        TMainDialogs dialogs;
        dialogs.InfoDlg = info.get();
        form->HandOver(dialogs);
        form->show();
        ASSERT_TRUE(
            WaitUntil([&] { return !View(QStringLiteral("Snapholme32 Lite")).rect.isEmpty(); }));
    }
    void TearDown() override
    {
        form.reset();
        info.reset();
        TMessageSeam::Remove();
        screen.reset();
        app.reset();
    }

    // Capture Window or Control with a click at p (layout pixels) once the picker is up.
    TMDIChild* PickAt(const QPoint& p)
    {
        QProcess pointer;
        auto* timer = new QTimer(form.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            QWidget* overlay = QApplication::activeModalWidget();
            if (!overlay || overlay->objectName() != QLatin1String("Form3") ||
                !overlay->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            // Mapped by the compositor, under the pointer.
            WaitUntil([] { return false; }, 300);
            pointer.start(qEnvironmentVariable("SNAP_VPOINTER"),
                          {QString::number(reference.width()), QString::number(reference.height()),
                           QString::number(p.x()), QString::number(p.y())});
        });
        timer->start();
        const int before = form->MDIChildCount();
        form->Item(TMainItem::CaptureWindoworControl1)->trigger();
        snaptest::Pump();
        if (pointer.state() != QProcess::NotRunning)
            pointer.waitForFinished(10000);
        EXPECT_EQ(pointer.exitCode(), 0) << pointer.readAllStandardError().constData();
        WaitUntil([&] { return form->MDIChildCount() > before && form->isVisible(); });
        return form->MDIChildCount() > before ? form->ActiveMDIChild() : nullptr;
    }

    static constexpr QPoint NativeAt{100, 120};
    static constexpr QPoint XWaylandAt{520, 160};
    static inline TOtherWindow* native = nullptr;
    static inline TOtherWindow* xwayland = nullptr;
    static inline QRect nativeRect, xwaylandRect;

    QImage reference;
    QTemporaryDir folder;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TScreen> screen;
    std::unique_ptr<TInfoDlg> info;
    TPlatformServices services;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(WaylandWindowTest, SwayAllowsTheWindowCapture)
{
    EXPECT_TRUE(services.Capabilities.CanCapture(TCaptureKind::Window))
        << services.Capabilities.Refusal(TCaptureKind::Window).toStdString();
}

TEST_F(WaylandWindowTest, AClickPicksTheWindowUnderItNativeOrXWayland)
{
    const struct {
        const char* what;
        QRect rect;
    } rows[] = {{"a native Wayland window", nativeRect}, {"an XWayland window", xwaylandRect}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TMDIChild* child = PickAt(row.rect.center());
        ASSERT_TRUE(TMessageSeam::Shown().isEmpty())
            << TMessageSeam::Shown().at(0).Text.toStdString();
        const QImage captured = Picture(child);
        ASSERT_EQ(captured.size(), row.rect.size());
        EXPECT_TRUE(captured == reference.copy(row.rect))
            << "differs from grim's cut of the window";
    }
}

TEST_F(WaylandWindowTest, AClickOnTheBareBackgroundCapturesTheDesktop)
{
    const QPoint bare(reference.width() - 40, reference.height() - 40);
    ASSERT_FALSE(nativeRect.contains(bare) || xwaylandRect.contains(bare));
    const QImage captured = Picture(PickAt(bare));
    ASSERT_TRUE(TMessageSeam::Shown().isEmpty()) << TMessageSeam::Shown().at(0).Text.toStdString();
    ASSERT_EQ(captured.size(), reference.size());
    EXPECT_TRUE(captured == reference);
}
