// The main window: menus, command state, hints, settings, system menus, sizing, waits, exit.

#include "MainFormFixture.h"
#include "capture/SystemCommands.h"
#include "toolkit/help/HelpContext.h"

#include "toolkit/forms/SystemMenu.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>

using namespace snap;
using namespace snaptest;

namespace {

struct ItemRow {
    const char* name;
    const char* caption;
    const char* shortcut;
    const char* tooltip;
    const char* status;
};

const ItemRow kItems[] = {
    {"FileNewItem", "&New", "", "Create a new file", "Create a new file"},
    {"FileOpenItem", "&Open", "F2", "Open an existing file", "Open an existing file"},
    {"CloseAll1", "Close &All", "", "Close all windows", "Close all open windows"},
    {"ForceClose1", "&Force Close", "", "force Close",
     "Close all windows without prompting to save file"},
    {"FileSaveItem", "&Save", "", "Save current image to a PNG file",
     "Save current image to a PNG file"},
    {"FileSaveAsItem", "Save &As...", "", "Save current image to a file as...",
     "Save current image to a file as..."},
    {"FileExitItem", "E&xit", "", "Exit the application", "Exit the application"},
    {"PasteItem", "Paste &New", "", "Paste from clipboard to create new image",
     "Paste from clipboard to create new image"},
    {"ShowConfig1", "&Configuration", "", "Configuration", "Set program defaults"},
    {"CaptureOptions1", "Capture &Options", "", "Capture options",
     "Choose the monitors the captures cover"},
    {"ToolBars1", "ToolBars", "", "", ""},
    {"Desktop1", "Capture &Desktop", "F7", "Capture desktop screen", "Capture desktop screen"},
    {"Area1", "Capture &Area", "F8", "Capture a selected area of the screen",
     "Capture a selected area of the screen"},
    {"CaptureWindoworControl1", "Capture &Window or Control", "F9",
     "Capture a selected window or control", "Capture a selected window or control"},
    {"CaptureIcon1", "Capture &Icon", "F10", "", ""},
    {"TileHorzontallyItem", "Tile &Horzontally", "", "Arrange windows horizontally",
     "Arrange windows horizontally"},
    {"WindowNextItem", "&Next", "", "Next", "Display next window"},
    {"WindowPreviousItem", "&Previous", "", "Previous", "Display previous window"},
    {"Contents1", "&Contents", "F1", "Display snapholme help file contents",
     "Display snapholme help file contents"},
    {"HelpAboutItem", "&About", "F11", "Show information about this application",
     "Show information about this application"},
};

QStringList Captions(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QStringList Captions(const TSystemMenu* menu)
{
    QStringList out;
    for (const auto& item : menu->Items())
        out.append(item.Separator ? QStringLiteral("-%1").arg(item.Command)
                                  : QStringLiteral("%1 %2").arg(item.Command).arg(item.Caption));
    return out;
}

} // namespace

// A system-menu item as Captions gives it; without a caption, a separator.
QString Entry(int command, const char* caption = nullptr)
{
    return caption ? QStringLiteral("%1 %2").arg(command).arg(QLatin1String(caption))
                   : QStringLiteral("-%1").arg(command);
}

TEST_F(MainFormTest, MenusHoldEveryItemInOrderWithCaptionsShortcutsAndHints)
{
    QStringList bar;
    for (QAction* a : form->menuBar()->actions())
        bar.append(a->text());
    EXPECT_EQ(bar, QStringList({"&File", "&Edit", "&Image", "&Window", "&Help"}));
    EXPECT_EQ(
        Captions(form->Menu("File1")).mid(0, 13),
        QStringList({"&New", "&Open", "&Close", "Close &All", "&Force Close", "&Save",
                     "Save &As...", "&Information", "-", "&Print", "Print &Setup", "-", "E&xit"}));
    EXPECT_EQ(Captions(form->Menu("EditMnu1")),
              QStringList({"&Copy", "Paste &New", "-", "&Preferences"}));
    EXPECT_EQ(Captions(form->Menu("Preferences1")),
              QStringList({"&Configuration", "Capture &Options", "ToolBars", "Rulers"}));
    EXPECT_EQ(Captions(form->Menu("Window1")),
              QStringList({"&Cascade", "Tile &Horzontally", "Tile &Vertically", "&Arrange Icons",
                           "&Minimize All", "&Next", "&Previous"}));
    EXPECT_EQ(Captions(form->Menu("Help1")), QStringList({"&Contents", "Com&ponents", "&About"}));

    for (const ItemRow& row : kItems) {
        SCOPED_TRACE(row.name);
        QAction* a = form->Item(row.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(row.shortcut));
        EXPECT_EQ(a->statusTip(), QString::fromLatin1(row.status));
        if (*row.tooltip) {
            EXPECT_EQ(a->toolTip(), QString::fromLatin1(row.tooltip));
        }
    }
    EXPECT_TRUE(form->Item("ForceClose1")->isChecked());
    EXPECT_TRUE(form->Item("ToolBars1")->isChecked());
    EXPECT_TRUE(form->Item("Rulers1")->isChecked());
    EXPECT_EQ(form->Menu("File1")->menuAction()->statusTip(), "File related commands");
    EXPECT_EQ(HelpContextOf(form->Menu("Preferences1")), 1230);
    EXPECT_EQ(form->windowTitle(), "Snapholme32 Lite");
    EXPECT_EQ(HelpContextOf(form.get()), 110);
}

TEST_F(MainFormTest, DocumentCommandsFollowTheNumberOfImageWindows)
{
    const char* document[] = {"FileCloseItem",
                              "CloseAll1",
                              "ForceClose1",
                              "FileSaveItem",
                              "FileSaveAsItem",
                              "Information1",
                              "Print1",
                              "CopyItem",
                              "PasteItem",
                              "Rulers1",
                              "WindowCascadeItem",
                              "TileHorzontallyItem",
                              "TileVerticallyItem",
                              "WindowArrangeItem",
                              "WindowMinimizeItem",
                              "WindowNextItem",
                              "WindowPreviousItem"};
    const char* documentButtons[] = {
        "SaveBtn",       "SpeedButton22", "CopyBtn",       "PasteBtn",      "SpeedButton23",
        "SpeedButton12", "SpeedButton28", "SpeedButton15", "SpeedButton16", "SpeedButton17",
        "SpeedButton18", "SpeedButton8",  "SpeedButton9"};
    const char* always[] = {"FileNewItem",  "FileOpenItem", "FileExitItem",
                            "PrintSetup1",  "ShowConfig1",  "ToolBars1",
                            "Desktop1",     "Area1",        "CaptureWindoworControl1",
                            "CaptureIcon1", "Contents1",    "Components1",
                            "HelpAboutItem"};
    const char* alwaysButtons[] = {"OpenBtn",       "SpeedButton1", "SpeedButton2",  "SpeedButton3",
                                   "SpeedButton33", "SpeedButton4", "SpeedButton32", "ExitBtn"};
    auto check = [&](bool open) {
        for (const char* n : document)
            EXPECT_EQ(form->Item(n)->isEnabled(), open) << n;
        for (const char* n : documentButtons)
            EXPECT_EQ(form->Button(n)->isEnabled(), open) << n;
        for (const char* n : always)
            EXPECT_TRUE(form->Item(n)->isEnabled()) << n;
        for (const char* n : alwaysButtons)
            EXPECT_TRUE(form->Button(n)->isEnabled()) << n;
    };
    {
        SCOPED_TRACE("none open");
        check(false);
    }
    Click("FileNewItem");
    {
        SCOPED_TRACE("one open");
        check(true);
    }
    Click("FileCloseItem");
    {
        SCOPED_TRACE("closed again");
        check(false);
    }
}

// The frame's layout asks its client area for a size hint whenever a window is added; the hint
// does not depend on the image windows, so adding one costs the same with hundreds open.
TEST_F(MainFormTest, TheClientAreasSizeHintIgnoresTheImageWindows)
{
    class THuge : public QWidget {
    public:
        QSize sizeHint() const override { return {5000, 4000}; }
    };
    const QSize area = form->ClientArea->sizeHint();
    const QSize frame = form->sizeHint();
    for (int i = 0; i < 30; ++i)
        Click("FileNewItem");
    form->ClientArea->addSubWindow(new THuge)->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ClientArea->sizeHint(), area);
    EXPECT_EQ(form->sizeHint(), frame);
    EXPECT_LT(area.width(), 5000);
}

TEST(MainFormLayout, StartStatesBeforeTheFirstActiveFormChange)
{
    TApplication app;
    TScreen screen;
    QTemporaryDir dir;
    app.SetExeName(dir.path() + "/snapholme32");
    app.SetClock(std::make_unique<TFakeClock>());
    TFakeServices fakes;
    TMainForm form(fakes.services);
    for (const char* off : {"SaveBtn", "CopyBtn", "PasteBtn"})
        EXPECT_FALSE(form.Button(off)->isEnabled()) << off;
    for (const char* on : {"SpeedButton22", "SpeedButton23", "SpeedButton9", "OpenBtn"})
        EXPECT_TRUE(form.Button(on)->isEnabled()) << on;
}

TEST_F(MainFormTest, HintsSplitIntoTooltipAndStatusText)
{
    QToolButton* save = form->Button("SaveBtn");
    EXPECT_EQ(save->toolTip(), "Save");
    EXPECT_EQ(save->accessibleName(), "Save");
    QStatusTipEvent enter(save->statusTip());
    QCoreApplication::sendEvent(save, &enter);
    EXPECT_EQ(Panel(0), "Save image to disk");
    EXPECT_EQ(app->Hint(), "Save image to disk");
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(save, &leave);
    EXPECT_EQ(Panel(0), "");

    // A menu item's whole hint when it has no bar.
    form->Item("FileNewItem")->showStatusText(form.get());
    EXPECT_EQ(Panel(0), "Create a new file");
    EXPECT_EQ(form->XToolBar3->toolTip(), "Double click or drag to undock");
}

TEST_F(MainFormTest, StatusPanelsAtStartAndAccessible)
{
    EXPECT_EQ(form->StatusBar->PanelCount(), 3);
    form->resize(1000, form->height());
    Pump();
    EXPECT_EQ(form->StatusBar->Panel(0)->width(), 300);
    EXPECT_EQ(form->StatusBar->Panel(1)->width(), 250);
    EXPECT_EQ(form->StatusBar->Panel(2)->width(), 175);
    EXPECT_EQ(Panel(1), (folder.path() + "/Images").toLower());
    EXPECT_EQ(Panel(2), "No Image");
    EXPECT_FALSE(form->StatusBar->Panel(2)->accessibleDescription().isEmpty());
}

TEST_F(MainFormTest, FirstStartUsesDefaultsAndExitWritesThemTwiceTheSame)
{
    EXPECT_EQ(form->DelayTime, 800);
    EXPECT_TRUE(form->AutoSave);
    EXPECT_EQ(form->ProgramDirectory, QDir::homePath() + "/capture");
    EXPECT_EQ(form->FileDirectory, QDir::homePath() + "/capture/images");
    EXPECT_EQ(form->ImageCount, 0);
    EXPECT_FALSE(QFile::exists(Ini()));

    Click("FileExitItem");
    EXPECT_FALSE(form->isVisible());
    const QByteArray afterClose = ReadIni();
    Destroy();
    EXPECT_EQ(ReadIni(), afterClose);
    EXPECT_TRUE(afterClose.contains("[Program Options]"));
    EXPECT_TRUE(afterClose.contains("Delay Time=800"));
    EXPECT_TRUE(afterClose.contains("Auto Save=1"));
    EXPECT_TRUE(
        afterClose.contains("File Directory=" + QDir::homePath().toUtf8() + "/capture/images"));
}

class SettingsFromFile : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        WriteIni("; kept\n[Other]\nx=1\n\x01\xff garbage line\n[program options]\n"
                 "delay time=0x1F4\nAUTO SAVE=5\nFile Directory=/pictures/shots\n"
                 "Unknown=keep me\n[Last]\ny=2\n");
    }
};

TEST_F(SettingsFromFile, AreReadOnActivationAndForeignLinesSurviveTheSave)
{
    EXPECT_EQ(form->DelayTime, 500);
    EXPECT_TRUE(form->AutoSave);
    EXPECT_EQ(form->FileDirectory, "/pictures/shots");
    EXPECT_EQ(form->OpenDialog1->InitialDir, "/pictures/shots");

    // Values held but not written are replaced at the next activation.
    form->DelayTime = 1;
    form->FileDirectory = "/elsewhere";
    QWidget other;
    other.show();
    other.activateWindow();
    Pump(5);
    form->activateWindow();
    Pump(5);
    EXPECT_EQ(form->DelayTime, 500);
    EXPECT_EQ(form->FileDirectory, "/pictures/shots");
    // The open dialog keeps the folder of the first activation.
    EXPECT_EQ(form->OpenDialog1->InitialDir, "/pictures/shots");

    Click("FileExitItem");
    const QByteArray ini = ReadIni();
    for (const char* kept : {"; kept\n[Other]\nx=1\n\x01\xff garbage line\n", "Unknown=keep me\n",
                             "[Last]\ny=2\n", "Delay Time=500", "Auto Save=1"})
        EXPECT_TRUE(ini.contains(kept)) << kept << "\n" << ini.constData();
}

TEST_F(MainFormTest, UnwritableSettingsKeepTheProgramRunningOnExit)
{
    Click("FileExitItem"); // creates the file
    form->show();
    Pump();
    TImmutableFile locked(Ini());
    if (!locked.ok())
        GTEST_SKIP() << locked.why().toStdString();
    Shown().clear();
    Click("FileExitItem");
    EXPECT_TRUE(form->isVisible());
    // the error, then the way out: unanswered, the program keeps running
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(0).Title, "Snapholme");
    EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
    EXPECT_EQ(Shown().at(0).Text, "Unable to write to " + Ini() + ".");
    EXPECT_EQ(Shown().at(1).Text,
              "The file is write-protected.\n\nExit without saving the settings?");
    Shown().clear();
}

TEST_F(MainFormTest, SystemMenusCarryTheAdditionsInOrder)
{
    const QStringList additions = {
        Entry(cmAlwaysOnTop, "&Always On Top"),      Entry(cmSeparator),
        Entry(cmCaptureDesktop, "Capture &Desktop"), Entry(cmCaptureArea, "Capture &Rectangle"),
        Entry(cmCaptureWindow, "Capture &Object"),   Entry(cmCaptureIcon, "Capture &Icon")};
    EXPECT_EQ(Captions(form->TaskbarMenu),
              QStringList({Entry(SC_RESTORE, "&Restore"), Entry(SC_MINIMIZE, "Mi&nimize"), Entry(0),
                           Entry(SC_CLOSE, "&Close"), Entry(cmSeparator)}) +
                  additions);
    EXPECT_EQ(Captions(form->SystemMenu),
              QStringList({Entry(SC_RESTORE, "&Restore"), Entry(SC_MOVE, "&Move"),
                           Entry(SC_SIZE, "&Size"), Entry(SC_MINIMIZE, "Mi&nimize"),
                           Entry(SC_MAXIMIZE, "Ma&ximize"), Entry(0)}) +
                  additions + QStringList({Entry(cmSeparator), Entry(SC_CLOSE, "&Close")}));
    for (const auto* menu : {form->TaskbarMenu, form->SystemMenu})
        for (const auto& item : menu->Items())
            EXPECT_FALSE(item.Checked) << item.Caption.toStdString();
    EXPECT_EQ(form->SystemMenuButton->menu(), form->SystemMenu->Menu());
    EXPECT_EQ(form->TrayIcon->toolTip(), "Snapholme");
    EXPECT_EQ(form->TrayIcon->contextMenu(), form->TaskbarMenu->Menu());
}

TEST_F(MainFormTest, AlwaysOnTopTogglesFromEitherMenuAndChecksBoth)
{
    auto checked = [](const TSystemMenu* m) {
        for (const auto& item : m->Items())
            if (item.Command == cmAlwaysOnTop)
                return item.Checked;
        return false;
    };
    form->TaskbarMenu->Choose(cmAlwaysOnTop);
    EXPECT_TRUE(form->OnTop);
    EXPECT_TRUE(fakes->windowManager->IsStayOnTop(form.get()));
    EXPECT_TRUE(checked(form->TaskbarMenu));
    EXPECT_TRUE(checked(form->SystemMenu));
    // A click on the item itself goes the same way.
    form->SystemMenu->ActionOf(cmAlwaysOnTop)->trigger();
    EXPECT_FALSE(form->OnTop);
    EXPECT_FALSE(fakes->windowManager->IsStayOnTop(form.get()));
    EXPECT_FALSE(checked(form->TaskbarMenu));
    EXPECT_FALSE(checked(form->SystemMenu));
}

TEST_F(MainFormTest, TheMessageHookSeesSystemCommandsFirst)
{
    QList<std::intptr_t> seen;
    auto hook = app->OnMessage;
    app->OnMessage = [&](TMessage& m, bool& handled) {
        seen.append(m.WParam);
        hook(m, handled);
    };
    form->TaskbarMenu->Choose(cmAlwaysOnTop);
    form->SystemMenu->Choose(SC_MAXIMIZE);
    Pump();
    EXPECT_EQ(seen, QList<std::intptr_t>({cmAlwaysOnTop, SC_MAXIMIZE}));
    EXPECT_TRUE(form->isMaximized());
    form->SystemMenu->Choose(SC_RESTORE);
    Pump();
    EXPECT_FALSE(form->isMaximized());
}

class SizedFromScreen : public MainFormTest, public ::testing::WithParamInterface<QSize> {
protected:
    void BeforeCreate() override
    {
        fakes->screen->image = QImage(GetParam(), QImage::Format_RGB32);
    }
};

TEST_P(SizedFromScreen, HeightIsTwoThirdsAndWidth720)
{
    const int h = GetParam().height();
    EXPECT_EQ(form->width(), 720);
    EXPECT_EQ(form->height(), h - h / 3);
}

INSTANTIATE_TEST_SUITE_P(Screens, SizedFromScreen,
                         ::testing::Values(QSize(1024, 768), QSize(800, 600), QSize(1280, 1024)));

TEST_F(MainFormTest, CreationWaitsTwoSecondsProcessingMessages)
{
    // The fake clock only moves while the program waits, so all of it is the creation's wait.
    std::uint32_t waited = 0;
    for (auto w : clock->waits)
        waited += w;
    EXPECT_GE(waited, 2000u);
}

// The splash came up some time before the main window's creation: the two seconds count from
// it, so what was built meanwhile shortens the wait and never the splash's time on the screen.
class WaitFromTheSplash : public MainFormTest, public ::testing::WithParamInterface<int> {
protected:
    void BeforeCreate() override { app->SplashShownTick = clock->now - std::uint32_t(GetParam()); }
};

TEST_P(WaitFromTheSplash, EndsTwoSecondsAfterTheSplashCameUp)
{
    std::uint32_t waited = 0;
    for (auto w : clock->waits)
        waited += w;
    const std::uint32_t before = std::uint32_t(GetParam());
    EXPECT_GE(waited + before, 2000u);
    EXPECT_EQ(waited, before >= 2000 ? 0u : 2000u - before);
}

INSTANTIATE_TEST_SUITE_P(Elapsed, WaitFromTheSplash, ::testing::Values(0, 120, 1999, 2000, 4000));

TEST_F(MainFormTest, CaptureDelayProcessesMessagesAtLeastOnce)
{
    for (int ms : {0, -5}) {
        bool ran = false;
        QMetaObject::invokeMethod(
            form.get(), [&] { ran = true; }, Qt::QueuedConnection);
        clock->waits.clear();
        form->CaptureDelay(ms);
        EXPECT_TRUE(ran) << ms;
        EXPECT_TRUE(clock->waits.isEmpty()) << ms;
    }
    // Across the wrap of the tick count the wait still ends after the full time.
    clock->now = 0xFFFFFF00u;
    clock->waits.clear();
    form->CaptureDelay(1000);
    std::uint32_t waited = 0;
    for (auto w : clock->waits)
        waited += w;
    EXPECT_EQ(waited, 1000u);
}

TEST(CaptureDelayRealClock, ReturnsAfterAtLeastTheTimeWithoutSpinning)
{
    TApplication app;
    TScreen screen;
    QTemporaryDir dir;
    app.SetExeName(dir.path() + "/snapholme32");
    auto fake = std::make_unique<TFakeClock>();
    TFakeClock* clk = fake.get();
    app.SetClock(std::move(fake));
    TFakeServices fakes;
    TMainForm form(fakes.services);
    Q_UNUSED(clk);
    app.SetClock(nullptr); // back to the real clock
    QElapsedTimer t;
    t.start();
    form.CaptureDelay(60);
    EXPECT_GE(t.elapsed(), 60);
}

TEST_F(MainFormTest, ExitWithForceCloseAsksNothing)
{
    Click("FileNewItem");
    Click("FileNewItem");
    Shown().clear();
    Click("FileExitItem");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(MainFormTest, ExitAsksEveryWindowAndCancelStopsEverything)
{
    Click("FileNewItem");
    Click("FileNewItem");
    Click("ForceClose1");
    ASSERT_FALSE(form->Item("ForceClose1")->isChecked());
    Shown().clear();
    TMessageSeam::Answer(mrCancel);
    Click("FileExitItem");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Shown().size(), 1); // the second window is not asked
    EXPECT_EQ(form->MDIChildCount(), 2);
    EXPECT_FALSE(QFile::exists(Ini()));

    Shown().clear();
    TMessageSeam::Answer(mrNo);
    TMessageSeam::Answer(mrNo);
    Click("FileExitItem");
    EXPECT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(0).Title, "Confirm");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(Ini()));
}

TEST_F(MainFormTest, CommandErrorsShowTheStandardBoxAndTheCommandEnds)
{
    form->ImageCount = 2147483647;
    Click("FileNewItem");
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Integer overflow.");
    EXPECT_EQ(Shown().at(0).Title, "Snapholme");
    EXPECT_EQ(form->MDIChildCount(), 0);
    Shown().clear();
}

TEST_F(MainFormTest, AssistiveTechnologiesReadPanelsButtonsAndItems)
{
    auto name = [](QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString("(none)");
    };
    EXPECT_EQ(name(form->StatusBar->Panel(2)), "No Image");
    Click("FileNewItem");
    EXPECT_EQ(name(form->StatusBar->Panel(2)), "Unnamed 1");
    EXPECT_EQ(name(form->Button("SpeedButton2")), "Capture rectangle");
    EXPECT_EQ(name(form->Button("ExitBtn")), "Exit");
    // Menu items are read through their menu.
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(form->Menu("Image1"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (int i = 0; i < menu->childCount(); ++i)
        items.append(menu->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(items.contains("Capture Area")) << items.join(", ").toStdString();
}
