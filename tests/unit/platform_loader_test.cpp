// What a session cannot capture is refused before anything happens: the loader's null set on a
// display-less platform, and the commands that ask the capabilities before they make a window.

#include "MainFormFixture.h"

#include "capture/CaptureController.h"
#include "platform/loader/PlatformLoader.h"
#include "toolkit/core/Exceptions.h"

#include <QStatusTipEvent>

using namespace snap;
using namespace snaptest;

TEST(PlatformLoader, WithoutADisplayServerEveryCaptureIsRefusedWithItsReason)
{
    TPlatformServices services = LoadPlatformServices();
    EXPECT_EQ(services.Capabilities.Session, "none");
    EXPECT_FALSE(services.Capabilities.GlobalHotKeys);
    for (TCaptureKind kind :
         {TCaptureKind::Desktop, TCaptureKind::Area, TCaptureKind::Window, TCaptureKind::Icon}) {
        EXPECT_FALSE(services.Capabilities.CanCapture(kind));
        EXPECT_TRUE(services.Capabilities.Refusal(kind).contains("\"offscreen\""))
            << services.Capabilities.Refusal(kind).toStdString();
    }
    // Every service is there, and none pretends to work.
    ASSERT_TRUE(services.Screen && services.Locator && services.HotKeys && services.WindowManager &&
                services.Display && services.System);
    EXPECT_THROW(services.Screen->Grab(QRect(0, 0, 10, 10)), Exception);
    EXPECT_FALSE(services.HotKeys->Register(0, Qt::Key_F7));
    EXPECT_FALSE(services.WindowManager->HasWindowManager());
    EXPECT_EQ(services.Locator->WindowFromPoint(QPoint(5, 5)), 0u);
}

// What each set of capabilities allows: nothing unless the code that made the services says so.
TEST(PlatformLoader, CapabilitiesAllowOnlyWhatTheirServicesDo)
{
    const struct {
        const char* name;
        TCapabilities caps;
        const char* session;
        bool hotKeys;
        bool allowed[4]; // by TCaptureKind
    } rows[] = {
        {"made by nobody", TCapabilities(), "none", false, {false, false, false, false}},
        {"offscreen, from the loader",
         LoadPlatformServices().Capabilities,
         "none",
         false,
         {false, false, false, false}},
        {"Wayland", WaylandCapabilities(), "wayland", false, {true, true, false, true}},
        {"everything", TCapabilities::Everything("x11"), "x11", true, {true, true, true, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.caps.Session, row.session);
        EXPECT_EQ(row.caps.GlobalHotKeys, row.hotKeys);
        for (int kind = 0; kind < 4; ++kind) {
            EXPECT_EQ(row.caps.CanCapture(TCaptureKind(kind)), row.allowed[kind]) << kind;
            // A refusal always says why.
            EXPECT_EQ(row.caps.Refusal(TCaptureKind(kind)).isEmpty(), row.allowed[kind]) << kind;
        }
    }
    EXPECT_TRUE(WaylandCapabilities().Refusal(TCaptureKind::Window).contains("Use Capture Area"));
}

namespace {

// A session whose keys reach the program only while it has the focus.
class FocusOnlyHotKeysTest : public MainFormTest {
protected:
    void BeforeCreate() override { fakes->services.Capabilities.GlobalHotKeys = false; }
};

} // namespace

TEST_F(FocusOnlyHotKeysTest, TheHintPanelSaysSoAtStartUntilTheFirstHint)
{
    EXPECT_EQ(Panel(0), "F7 to F10 capture only while Snapholme32 has the focus");
    // The panels keep their usual texts everywhere.
    EXPECT_EQ(Panel(2), "No Image");
    QStatusTipEvent tip(QStringLiteral("Open an existing file"));
    QApplication::sendEvent(form.get(), &tip);
    EXPECT_EQ(Panel(0), "Open an existing file");
}

TEST_F(MainFormTest, WithKeysThatWorkEverywhereTheHintPanelStartsEmpty)
{
    EXPECT_EQ(Panel(0), "");
}

namespace {

std::string KindName(TCaptureKind kind)
{
    const char* names[] = {"Desktop", "Area", "Window", "Icon"};
    return names[static_cast<int>(kind)];
}

class CaptureRefusalTest : public MainFormTest,
                           public ::testing::WithParamInterface<TCaptureEntryPoints> {
protected:
    void BeforeCreate() override
    {
        fakes->services.Capabilities.CaptureRefusal[static_cast<int>(GetParam().Kind)] =
            QStringLiteral("Not in this session; use Capture Area");
    }
};

} // namespace

TEST_P(CaptureRefusalTest, ARefusedCaptureShowsItsReasonAndLeavesNothingBehind)
{
    clock->waits.clear();
    Click(GetParam().Item);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Not in this session; use Capture Area.");
    Shown().clear();
    EXPECT_EQ(form->MDIChildCount(), 0);
    EXPECT_TRUE(fakes->screen->grabs.isEmpty());
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
    EXPECT_FALSE(app->Minimized());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(clock->waits.isEmpty());
    // Nothing was numbered.
    Click(TMainItem::FileNewItem);
    EXPECT_TRUE(Newest()->Caption().endsWith("/Unnamed 1")) << Newest()->Caption().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CaptureRefusalTest, ::testing::ValuesIn(kCaptureEntryPoints),
                         [](const auto& row) { return KindName(row.param.Kind); });

namespace {

// Every capture refused, each with its own reason: a command that starts the wrong capture
// shows the wrong reason (and never waits on an overlay).
class CaptureEntryPointTest : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        for (int kind = 0; kind < 4; ++kind)
            fakes->services.Capabilities.CaptureRefusal[kind] =
                QStringLiteral("Refused %1").arg(kind);
    }
};

} // namespace

TEST_F(CaptureEntryPointTest, EachCapturesMenuItemAndButtonStartThatCapture)
{
    for (const TCaptureEntryPoints& c : kCaptureEntryPoints) {
        SCOPED_TRACE(KindName(c.Kind));
        const QString reason = QStringLiteral("Refused %1.").arg(static_cast<int>(c.Kind));
        Click(c.Item);
        Press(c.Button);
        ASSERT_EQ(Shown().size(), 2);
        EXPECT_EQ(Shown().at(0).Text, reason) << "the menu item";
        EXPECT_EQ(Shown().at(1).Text, reason) << "the button";
        Shown().clear();
    }
    EXPECT_EQ(form->MDIChildCount(), 0);
}

namespace {

class UnreadableScreenTest : public MainFormTest,
                             public ::testing::WithParamInterface<TMainItem> {};

} // namespace

// A portal that is gone or refuses: the error box, and no empty "Capture N" window behind it.
TEST_P(UnreadableScreenTest, AScreenThatCannotBeReadLeavesNoWindow)
{
    fakes->screen->failWith = QStringLiteral("The desktop portal refused the screenshot");
    Click(GetParam());
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "The desktop portal refused the screenshot.");
    Shown().clear();
    Pump(5);
    EXPECT_EQ(form->MDIChildCount(), 0);
    EXPECT_TRUE(form->isVisible());
    // The program goes on: the next capture works and gets the next number.
    fakes->screen->failWith.clear();
    Click(TMainItem::Desktop1);
    ASSERT_EQ(form->MDIChildCount(), 1);
    EXPECT_TRUE(Newest()->Caption().endsWith("/Capture 2")) << Newest()->Caption().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ThreeKinds, UnreadableScreenTest,
                         ::testing::Values(TMainItem::Desktop1, TMainItem::Area1,
                                           TMainItem::CaptureIcon1));
