// The main window: menus, command state, hints, settings, system menus, sizing, waits, exit.

#include "MainFormFixture.h"
#include "capture/CaptureController.h"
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

// What one menu item is expected to show. The strings are compared in full, so an empty shortcut
// or status means the item must have none; an empty tooltip instead skips the comparison.
struct ItemRow {
    TMainItem item;
    const char* name;
    const char* caption;
    const char* shortcut;
    // Empty for items without a tooltip of their own: QAction::toolTip() then falls back to the
    // item's text, so comparing with an empty string would fail.
    const char* tooltip;
    const char* status;
};

// The order of the rows does not matter, since each item is looked up by its TMainItem value. Rows
// such as ForceClose1, whose tooltip and status differ, are the ones that notice the two being
// swapped.
const ItemRow kItems[] = {
    {TMainItem::FileNewItem, "FileNewItem", "&New", "", "Create a new file", "Create a new file"},
    {TMainItem::FileOpenItem, "FileOpenItem", "&Open", "F2", "Open an existing file",
     "Open an existing file"},
    {TMainItem::CloseAll1, "CloseAll1", "Close &All", "", "Close all windows",
     "Close all open windows"},
    {TMainItem::ForceClose1, "ForceClose1", "&Force Close", "", "force Close",
     "Close all windows without prompting to save file"},
    {TMainItem::FileSaveItem, "FileSaveItem", "&Save", "", "Save current image to a PNG file",
     "Save current image to a PNG file"},
    {TMainItem::FileSaveAsItem, "FileSaveAsItem", "Save &As...", "",
     "Save current image to a file as...", "Save current image to a file as..."},
    {TMainItem::FileExportAsItem, "FileExportAsItem", "&Export As...", "",
     "Export current image as PNG, JPEG or bitmap", "Export current image as PNG, JPEG or bitmap"},
    {TMainItem::FileExitItem, "FileExitItem", "E&xit", "", "Exit the application",
     "Exit the application"},
    {TMainItem::PasteItem, "PasteItem", "Paste &New", "",
     "Paste from clipboard to create new image", "Paste from clipboard to create new image"},
    {TMainItem::ShowConfig1, "ShowConfig1", "&Configuration", "", "Configuration",
     "Set program defaults"},
    {TMainItem::CaptureOptions1, "CaptureOptions1", "Capture &Options", "", "Capture options",
     "Choose the monitors the captures cover"},
    {TMainItem::ToolBars1, "ToolBars1", "ToolBars", "", "", ""},
    {TMainItem::Desktop1, "Desktop1", "Capture &Desktop", "F7", "Capture desktop screen",
     "Capture desktop screen"},
    {TMainItem::Area1, "Area1", "Capture &Area", "F8", "Capture a selected area of the screen",
     "Capture a selected area of the screen"},
    {TMainItem::CaptureWindoworControl1, "CaptureWindoworControl1", "Capture &Window or Control",
     "F9", "Capture a selected window or control", "Capture a selected window or control"},
    {TMainItem::CaptureIcon1, "CaptureIcon1", "Capture &Icon", "F10", "", ""},
    {TMainItem::TileHorzontallyItem, "TileHorzontallyItem", "Tile &Horzontally", "",
     "Arrange windows horizontally", "Arrange windows horizontally"},
    {TMainItem::WindowNextItem, "WindowNextItem", "&Next", "", "Next", "Display next window"},
    {TMainItem::WindowPreviousItem, "WindowPreviousItem", "&Previous", "", "Previous",
     "Display previous window"},
    {TMainItem::Contents1, "Contents1", "&Contents", "F1", "Display snapholme help file contents",
     "Display snapholme help file contents"},
    {TMainItem::HelpAboutItem, "HelpAboutItem", "&About", "F11",
     "Show information about this application", "Show information about this application"},
};

// Flattens a menu into one list, so that a single comparison covers captions, order and
// separators. The mnemonic ampersands stay in the text, and a submenu counts as its caption alone;
// its own items are not descended into.
QStringList Captions(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Unlike the QMenu overload, this one keeps the command number, for separators too: one with
// command 0 gives "-0" and differs from one that carries cmSeparator.
QStringList Captions(const TSystemMenu* menu)
{
    QStringList out;
    // The number is filled in before the caption, so a percent sign in a caption is not taken for
    // a place marker.
    for (const auto& item : menu->Items())
        out.append(item.Separator ? QStringLiteral("-%1").arg(item.Command)
                                  : QStringLiteral("%1 %2").arg(item.Command).arg(item.Caption));
    return out;
}

// A system-menu item as Captions gives it; without a caption, a separator.
QString Entry(int command, const char* caption = nullptr)
{
    // A null caption, not an empty one, makes the separator. Both forms must match what Captions
    // builds character for character.
    return caption ? QStringLiteral("%1 %2").arg(command).arg(QLatin1String(caption))
                   : QStringLiteral("-%1").arg(command);
}

} // namespace

TEST_F(MainFormTest, MenusHoldEveryItemInOrderWithCaptionsShortcutsAndHints)
{
    QStringList bar;
    for (QAction* a : form->menuBar()->actions())
        bar.append(a->text());
    EXPECT_EQ(bar, QStringList({"&File", "&Edit", "&Image", "&Window", "&Help"}));
    // Just the first 14 entries are compared, so whatever follows Exit in the File menu is left
    // open. A menu with fewer entries still fails, because mid() then returns a shorter list.
    EXPECT_EQ(Captions(form->Menu(TMainMenu::File1)).mid(0, 14),
              QStringList({"&New", "&Open", "&Close", "Close &All", "&Force Close", "&Save",
                           "Save &As...", "&Export As...", "&Information", "-", "&Print",
                           "Print &Setup", "-", "E&xit"}));
    EXPECT_EQ(Captions(form->Menu(TMainMenu::EditMnu1)),
              QStringList({"&Copy", "Paste &New", "-", "&Preferences"}));
    EXPECT_EQ(Captions(form->Menu(TMainMenu::Preferences1)),
              QStringList({"&Configuration", "Capture &Options", "ToolBars", "Rulers"}));
    EXPECT_EQ(Captions(form->Menu(TMainMenu::Window1)),
              QStringList({"&Cascade", "Tile &Horzontally", "Tile &Vertically", "&Arrange Icons",
                           "&Minimize All", "&Next", "&Previous"}));
    EXPECT_EQ(Captions(form->Menu(TMainMenu::Help1)),
              QStringList({"&Contents", "Com&ponents", "&About"}));

    for (const ItemRow& row : kItems) {
        SCOPED_TRACE(row.name);
        QAction* a = form->Item(row.item);
        // A missing item ends the test here, as the lines below would dereference a null pointer.
        // The other checks are EXPECTs, so one run reports every wrong property of a row.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), row.name);
        EXPECT_EQ(a->text(), QString::fromLatin1(row.caption));
        // An empty key sequence converts to an empty string, so rows with no shortcut also prove
        // that none was assigned.
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(row.shortcut));
        EXPECT_EQ(a->statusTip(), QString::fromLatin1(row.status));
        if (*row.tooltip) {
            EXPECT_EQ(a->toolTip(), QString::fromLatin1(row.tooltip));
        }
    }
    // The start state other tests build on: with ForceClose1 checked, exit asks nothing, and one
    // click on it turns the questions on.
    EXPECT_TRUE(form->Item(TMainItem::ForceClose1)->isChecked());
    EXPECT_TRUE(form->Item(TMainItem::ToolBars1)->isChecked());
    EXPECT_TRUE(form->Item(TMainItem::Rulers1)->isChecked());
    EXPECT_EQ(form->Menu(TMainMenu::File1)->menuAction()->statusTip(), "File related commands");
    EXPECT_EQ(HelpContextOf(form->Menu(TMainMenu::Preferences1)), 1230);
    EXPECT_EQ(form->windowTitle(), "Snapholme32 Lite");
    EXPECT_EQ(HelpContextOf(form.get()), 110);
}

// Walks through none open, one open and none again. The last round matters because it shows that
// the commands are switched off again, not just switched on by the first window.
TEST_F(MainFormTest, DocumentCommandsFollowTheNumberOfImageWindows)
{
    // Expected enabled exactly while an image window is open. PasteItem is among them although its
    // hint speaks of creating a new image.
    const TMainItem document[] = {TMainItem::FileCloseItem,
                                  TMainItem::CloseAll1,
                                  TMainItem::ForceClose1,
                                  TMainItem::FileSaveItem,
                                  TMainItem::FileSaveAsItem,
                                  TMainItem::FileExportAsItem,
                                  TMainItem::Information1,
                                  TMainItem::Print1,
                                  TMainItem::CopyItem,
                                  TMainItem::PasteItem,
                                  TMainItem::Rulers1,
                                  TMainItem::WindowCascadeItem,
                                  TMainItem::TileHorzontallyItem,
                                  TMainItem::TileVerticallyItem,
                                  TMainItem::WindowArrangeItem,
                                  TMainItem::WindowMinimizeItem,
                                  TMainItem::WindowNextItem,
                                  TMainItem::WindowPreviousItem};
    const TMainButton documentButtons[] = {
        TMainButton::SaveBtn,       TMainButton::SpeedButton22, TMainButton::CopyBtn,
        TMainButton::PasteBtn,      TMainButton::SpeedButton23, TMainButton::SpeedButton12,
        TMainButton::SpeedButton28, TMainButton::SpeedButton15, TMainButton::SpeedButton16,
        TMainButton::SpeedButton17, TMainButton::SpeedButton18, TMainButton::SpeedButton8,
        TMainButton::SpeedButton9};
    // These must stay enabled in both states, so check tests them without looking at its argument.
    // An item moved between the two lists changes what the program is expected to allow.
    const TMainItem always[] = {
        TMainItem::FileNewItem,  TMainItem::FileOpenItem, TMainItem::FileExitItem,
        TMainItem::PrintSetup1,  TMainItem::ShowConfig1,  TMainItem::ToolBars1,
        TMainItem::Desktop1,     TMainItem::Area1,        TMainItem::CaptureWindoworControl1,
        TMainItem::CaptureIcon1, TMainItem::Contents1,    TMainItem::Components1,
        TMainItem::HelpAboutItem};
    const TMainButton alwaysButtons[] = {TMainButton::OpenBtn,       TMainButton::SpeedButton1,
                                         TMainButton::SpeedButton2,  TMainButton::SpeedButton3,
                                         TMainButton::SpeedButton33, TMainButton::SpeedButton4,
                                         TMainButton::SpeedButton32, TMainButton::ExitBtn};
    // EXPECT rather than ASSERT, so one pass names every item or button in the wrong state. The
    // surrounding SCOPED_TRACE tells which of the three rounds failed.
    auto check = [&](bool open) {
        auto name = [](const QObject* o) { return o->objectName().toStdString(); };
        for (TMainItem n : document)
            EXPECT_EQ(form->Item(n)->isEnabled(), open) << name(form->Item(n));
        for (TMainButton n : documentButtons)
            EXPECT_EQ(form->Button(n)->isEnabled(), open) << name(form->Button(n));
        for (TMainItem n : always)
            EXPECT_TRUE(form->Item(n)->isEnabled()) << name(form->Item(n));
        for (TMainButton n : alwaysButtons)
            EXPECT_TRUE(form->Button(n)->isEnabled()) << name(form->Button(n));
    };
    {
        SCOPED_TRACE("none open");
        check(false);
    }
    Click(TMainItem::FileNewItem);
    {
        SCOPED_TRACE("one open");
        check(true);
    }
    Click(TMainItem::FileCloseItem);
    {
        SCOPED_TRACE("closed again");
        check(false);
    }
}

// The frame's layout asks its client area for a size hint whenever a window is added; the hint
// does not depend on the image windows, so adding one costs the same with hundreds open.
TEST_F(MainFormTest, TheClientAreasSizeHintIgnoresTheImageWindows)
{
    // Asks for far more room than the area does, so an area that folded its windows' hints into
    // its own would have to grow when this one is added.
    class THuge : public QWidget {
    public:
        QSize sizeHint() const override { return {5000, 4000}; }
    };
    // Both hints are taken before any window exists; they are the values the later ones must
    // equal.
    const QSize area = ClientArea()->sizeHint();
    const QSize frame = form->sizeHint();
    for (int i = 0; i < 30; ++i)
        Click(TMainItem::FileNewItem);
    ClientArea()->addSubWindow(new THuge)->show();
    // Lets layout requests posted by the new windows run before the hints are read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(ClientArea()->sizeHint(), area);
    EXPECT_EQ(form->sizeHint(), frame);
    // Guards the test's own premise: if the area's hint were already 5000 wide, the huge widget
    // could not enlarge it and the equal hints would prove nothing.
    EXPECT_LT(area.width(), 5000);
}

// Builds the form without the fixture, and reads the buttons straight after the constructor,
// without showing the form. SpeedButton22, SpeedButton23 and SpeedButton9 are still enabled here,
// while the fixture's tests expect them disabled with no image window open.
TEST(MainFormLayout, StartStatesBeforeTheFirstActiveFormChange)
{
    TApplication app;
    TScreen screen;
    QTemporaryDir dir;
    app.SetExeName(dir.path() + "/snapholme32");
    // Must be in place before the form is made, because the creation waits on the application's
    // clock. The fake one moves on by itself during a wait, so no real time is spent.
    app.SetClock(std::make_unique<TFakeClock>());
    TFakeServices fakes;
    // Declared last, so it is destroyed first, while the fakes, the screen and the application it
    // uses still exist.
    TMainForm form(fakes.services);
    for (TMainButton off : {TMainButton::SaveBtn, TMainButton::CopyBtn, TMainButton::PasteBtn})
        EXPECT_FALSE(form.Button(off)->isEnabled()) << form.Button(off)->objectName().toStdString();
    for (TMainButton on : {TMainButton::SpeedButton22, TMainButton::SpeedButton23,
                           TMainButton::SpeedButton9, TMainButton::OpenBtn})
        EXPECT_TRUE(form.Button(on)->isEnabled()) << form.Button(on)->objectName().toStdString();
}

TEST_F(MainFormTest, HintsSplitIntoTooltipAndStatusText)
{
    QToolButton* save = form->Button(TMainButton::SaveBtn);
    EXPECT_EQ(save->toolTip(), "Save");
    EXPECT_EQ(save->accessibleName(), "Save");
    // Plays the pointer entering the button: Qt announces a status text with this event and passes
    // it from the widget up through its parents. The button's statusTip() supplies the long half
    // of the hint, the tooltip the short one.
    QStatusTipEvent enter(save->statusTip());
    QCoreApplication::sendEvent(save, &enter);
    EXPECT_EQ(Panel(0), "Save image to disk");
    EXPECT_EQ(app->Hint(), "Save image to disk");
    // An empty tip is how Qt reports that the pointer has left, and it must clear the panel.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(save, &leave);
    EXPECT_EQ(Panel(0), "");

    // A menu item's whole hint when it has no bar.
    form->Item(TMainItem::FileNewItem)->showStatusText(form.get());
    EXPECT_EQ(Panel(0), "Create a new file");
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar3)->toolTip(), "Double click or drag to undock");
}

TEST_F(MainFormTest, StatusPanelsAtStartAndAccessible)
{
    EXPECT_EQ(StatusBar()->PanelCount(), 3);
    // The three panel widths add up to 300 + 250 + 175 = 725, more than the 720 the form is
    // created with, so the form is widened before they are measured.
    form->resize(1000, form->height());
    Pump();
    EXPECT_EQ(StatusBar()->Panel(0)->width(), 300);
    EXPECT_EQ(StatusBar()->Panel(1)->width(), 250);
    EXPECT_EQ(StatusBar()->Panel(2)->width(), 175);
    // The whole path is lowered, not just the last folder, since the temporary folder's name may
    // hold capitals as well.
    EXPECT_EQ(Panel(1), (folder.path() + "/Images").toLower());
    EXPECT_EQ(Panel(2), "No Image");
    EXPECT_FALSE(StatusBar()->Panel(2)->accessibleDescription().isEmpty());
}

// The settings are read once after the form closes and once after it is destroyed. Equal bytes
// show that the destruction leaves the file as the close wrote it.
TEST_F(MainFormTest, FirstStartUsesDefaultsAndExitWritesThemTwiceTheSame)
{
    // Without a file at the start, the values found later can come from nothing but the program's
    // defaults.
    EXPECT_FALSE(QFile::exists(Ini()));

    Click(TMainItem::FileExitItem);
    EXPECT_FALSE(form->isVisible());
    const QByteArray afterClose = ReadIni();
    Destroy();
    EXPECT_EQ(ReadIni(), afterClose);
    EXPECT_TRUE(afterClose.contains("[Program Options]"));
    EXPECT_TRUE(afterClose.contains("Delay Time=800"));
    EXPECT_TRUE(afterClose.contains("Auto Save=1"));
    EXPECT_TRUE(
        afterClose.contains("File Directory=" + QDir::homePath().toUtf8() + "/capture/images"));
    // The line end belongs to the expected text: without it, a longer path that merely begins with
    // this folder would match too.
    EXPECT_TRUE(
        afterClose.contains("Program Directory=" + QDir::homePath().toUtf8() + "/capture\n"))
        << afterClose.constData();
}

class SettingsFromFile : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        // Section and keys are spelled in another case than the program writes them, to show that
        // reading ignores case. 0x1F4 is hexadecimal for 256 + 240 + 4 = 500, and 5 stands for a
        // true value that comes back as 1. The comment, the foreign sections, the unknown key and
        // the line with bytes that are not text must all survive a save.
        WriteIni("; kept\n[Other]\nx=1\n\x01\xff garbage line\n[program options]\n"
                 "delay time=0x1F4\nAUTO SAVE=5\nFile Directory=/pictures/shots\n"
                 "Unknown=keep me\n[Last]\ny=2\n");
    }
};

TEST_F(SettingsFromFile, AreReadOnActivationAndForeignLinesSurviveTheSave)
{
    // Open starts in the folder read.
    Click(TMainItem::FileOpenItem);
    // last() on an empty list is not allowed, so the test stops here if no dialog was asked for.
    ASSERT_FALSE(TFileDialogSeam::Asked().isEmpty());
    EXPECT_EQ(TFileDialogSeam::Asked().last().InitialDir, "/pictures/shots");

    // Each activation reads the file again; the open dialog keeps the first one's folder.
    const QByteArray ini = ReadIni();
    QByteArray changed = ini;
    changed.replace("File Directory=/pictures/shots", "File Directory=/elsewhere");
    WriteIni(changed);
    Reactivate();
    Click(TMainItem::FileOpenItem);
    EXPECT_EQ(TFileDialogSeam::Asked().last().InitialDir, "/pictures/shots");
    Click(TMainItem::FileNewItem);
    // The new window's name carries the changed folder, which proves that the second activation
    // did read the file. The dialog's unchanged folder is therefore not the result of a skipped
    // read.
    EXPECT_EQ(form->ActiveMDIChild()->Caption(), "/elsewhere/Unnamed 1");
    Click(TMainItem::FileCloseItem);

    // Puts the first contents back and has them read, so that the values and lines checked after
    // the exit are those of the original file.
    WriteIni(ini);
    Reactivate();
    const TProgramOptions written = WrittenAtExit();
    EXPECT_EQ(written.DelayTime, 500);
    EXPECT_TRUE(written.AutoSave);
    EXPECT_EQ(written.FileDirectory, "/pictures/shots");
    const QByteArray saved = ReadIni();
    // The two settings are looked for in the program's own spelling, though the file had "delay
    // time" and "AUTO SAVE". The first fragment spans several lines, so it also checks that they
    // stay together and in order.
    for (const char* kept : {"; kept\n[Other]\nx=1\n\x01\xff garbage line\n", "Unknown=keep me\n",
                             "[Last]\ny=2\n", "Delay Time=500", "Auto Save=1"})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.constData();
}

TEST_F(MainFormTest, UnwritableSettingsKeepTheProgramRunningOnExit)
{
    Click(TMainItem::FileExitItem); // creates the file
    // The first exit merely hid the form; it has to be visible again for the second exit to be
    // refused.
    form->show();
    Pump();
    TImmutableFile locked(Ini());
    // Where the file cannot be locked the save would succeed, so the test is skipped with the
    // reason instead of failing.
    if (!locked.ok())
        GTEST_SKIP() << locked.why().toStdString();
    // Drops earlier messages, so that positions 0 and 1 below belong to the second exit.
    Shown().clear();
    Click(TMainItem::FileExitItem);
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
    // Shared by both menus, but placed differently: the taskbar menu has these at its end, after
    // Close, while the main menu has them before Close, with one more separator between.
    const QStringList additions = {
        Entry(cmAlwaysOnTop, "&Always On Top"),      Entry(cmSeparator),
        Entry(cmCaptureDesktop, "Capture &Desktop"), Entry(cmCaptureArea, "Capture &Rectangle"),
        Entry(cmCaptureWindow, "Capture &Object"),   Entry(cmCaptureIcon, "Capture &Icon")};
    EXPECT_EQ(Captions(form->TaskbarSystemMenu()),
              QStringList({Entry(SC_RESTORE, "&Restore"), Entry(SC_MINIMIZE, "Mi&nimize"), Entry(0),
                           Entry(SC_CLOSE, "&Close"), Entry(cmSeparator)}) +
                  additions);
    EXPECT_EQ(Captions(form->MainSystemMenu()),
              QStringList({Entry(SC_RESTORE, "&Restore"), Entry(SC_MOVE, "&Move"),
                           Entry(SC_SIZE, "&Size"), Entry(SC_MINIMIZE, "Mi&nimize"),
                           Entry(SC_MAXIMIZE, "Ma&ximize"), Entry(0)}) +
                  additions + QStringList({Entry(cmSeparator), Entry(SC_CLOSE, "&Close")}));
    for (const auto* menu : {form->TaskbarSystemMenu(), form->MainSystemMenu()})
        for (const auto& item : menu->Items())
            EXPECT_FALSE(item.Checked) << item.Caption.toStdString();
    auto* button = qobject_cast<QToolButton*>(form->menuBar()->cornerWidget(Qt::TopLeftCorner));
    ASSERT_NE(button, nullptr);
    // Compares pointers: the corner button must open the very menu whose items were checked above,
    // not a copy that could fall behind. The tray icon is held to the same rule.
    EXPECT_EQ(button->menu(), form->MainSystemMenu()->Menu());
    auto* tray = form->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Snapholme");
    EXPECT_EQ(tray->contextMenu(), form->TaskbarSystemMenu()->Menu());
}

TEST_F(MainFormTest, AlwaysOnTopTogglesFromEitherMenuAndChecksBoth)
{
    // Also gives false when the menu has no such item, so it is the EXPECT_TRUE checks that prove
    // the item is there.
    auto checked = [](const TSystemMenu* m) {
        for (const auto& item : m->Items())
            if (item.Command == cmAlwaysOnTop)
                return item.Checked;
        return false;
    };
    // Switched on from one menu and off from the other, so each menu must update the shared state
    // as well as the other's check mark.
    form->TaskbarSystemMenu()->Choose(cmAlwaysOnTop);
    EXPECT_TRUE(fakes->windowManager->IsStayOnTop(form.get()));
    EXPECT_TRUE(checked(form->TaskbarSystemMenu()));
    EXPECT_TRUE(checked(form->MainSystemMenu()));
    // A click on the item itself goes the same way.
    form->MainSystemMenu()->ActionOf(cmAlwaysOnTop)->trigger();
    EXPECT_FALSE(fakes->windowManager->IsStayOnTop(form.get()));
    EXPECT_FALSE(checked(form->TaskbarSystemMenu()));
    EXPECT_FALSE(checked(form->MainSystemMenu()));
}

TEST_F(MainFormTest, TheMessageHookSeesSystemCommandsFirst)
{
    QList<std::intptr_t> seen;
    // The handler in place is copied before it is replaced. The wrapper passes each message on to
    // it, so the commands still take effect while being recorded.
    auto hook = app->OnMessage;
    app->OnMessage = [&](TMessage& m, bool& handled) {
        seen.append(m.WParam);
        hook(m, handled);
    };
    form->TaskbarSystemMenu()->Choose(cmAlwaysOnTop);
    form->MainSystemMenu()->Choose(SC_MAXIMIZE);
    Pump();
    // Compared before SC_RESTORE is chosen, which would add a third entry. The list's order is the
    // order of the two choices.
    EXPECT_EQ(seen, QList<std::intptr_t>({cmAlwaysOnTop, SC_MAXIMIZE}));
    EXPECT_TRUE(form->isMaximized());
    form->MainSystemMenu()->Choose(SC_RESTORE);
    Pump();
    EXPECT_FALSE(form->isMaximized());
}

class SizedFromScreen : public MainFormTest, public ::testing::WithParamInterface<QSize> {
protected:
    void BeforeCreate() override
    {
        // Set before the form is created, because the form takes its height from the screen at
        // that time.
        fakes->screen->image = QImage(GetParam(), QImage::Format_RGB32);
    }
};

TEST_P(SizedFromScreen, HeightIsTwoThirdsAndWidth720)
{
    const int h = GetParam().height();
    EXPECT_EQ(form->width(), 720);
    // The third is rounded down before it is subtracted, so the height is rounded up: 768 gives
    // 512 and 600 gives 400, but 1024 gives 1024 - 341 = 683, where 1024 * 2 / 3 would give 682.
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
    // Unsigned arithmetic: if the clock stands below the parameter, the tick wraps round, and a
    // 32-bit difference still yields the intended elapsed time.
    void BeforeCreate() override { app->SplashShownTick = clock->now - std::uint32_t(GetParam()); }
};

TEST_P(WaitFromTheSplash, EndsTwoSecondsAfterTheSplashCameUp)
{
    std::uint32_t waited = 0;
    for (auto w : clock->waits)
        waited += w;
    const std::uint32_t before = std::uint32_t(GetParam());
    EXPECT_GE(waited + before, 2000u);
    // The exact remainder: 120 already gone leaves 1880, 1999 leaves 1, and 2000 or 4000 leave
    // nothing. The case distinction keeps 2000 - 4000 from wrapping to a huge unsigned number.
    EXPECT_EQ(waited, before >= 2000 ? 0u : 2000u - before);
}

INSTANTIATE_TEST_SUITE_P(Elapsed, WaitFromTheSplash, ::testing::Values(0, 120, 1999, 2000, 4000));

TEST_F(MainFormTest, CaptureDelayProcessesMessagesAtLeastOnce)
{
    for (int ms : {0, -5}) {
        bool ran = false;
        // A queued call runs when events are processed, not at once, so ran becomes true only if
        // Delay handles messages even with no time to wait.
        QMetaObject::invokeMethod(
            form.get(), [&] { ran = true; }, Qt::QueuedConnection);
        clock->waits.clear();
        TCaptureController::Delay(app->Clock(), ms);
        EXPECT_TRUE(ran) << ms;
        EXPECT_TRUE(clock->waits.isEmpty()) << ms;
    }
    // Across the wrap of the tick count the wait still ends after the full time.
    clock->now = 0xFFFFFF00u;
    // The clock now stands 256 ticks before the wrap, so a wait of 1000 ends at tick 744.
    // Comparing the current tick with a computed end tick would go wrong here; the elapsed
    // difference does not.
    clock->waits.clear();
    TCaptureController::Delay(app->Clock(), 1000);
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
    QElapsedTimer t;
    t.start();
    TCaptureController::Delay(app.Clock(), 60);
    // Just a lower limit, measured with a timer independent of the application's clock; a busy
    // machine may make the wait longer.
    EXPECT_GE(t.elapsed(), 60);
}

// Relies on ForceClose1 being checked at the start: two windows are open, yet no question appears.
TEST_F(MainFormTest, ExitWithForceCloseAsksNothing)
{
    Click(TMainItem::FileNewItem);
    Click(TMainItem::FileNewItem);
    Shown().clear();
    Click(TMainItem::FileExitItem);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(MainFormTest, ExitAsksEveryWindowAndCancelStopsEverything)
{
    Click(TMainItem::FileNewItem);
    Click(TMainItem::FileNewItem);
    Click(TMainItem::ForceClose1);
    ASSERT_FALSE(form->Item(TMainItem::ForceClose1)->isChecked());
    Shown().clear();
    // One answer is enough, because cancelling at the first window must end the whole exit: both
    // windows stay open and no settings file is written.
    TMessageSeam::Answer(mrCancel);
    Click(TMainItem::FileExitItem);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Shown().size(), 1); // the second window is not asked
    EXPECT_EQ(form->MDIChildCount(), 2);
    EXPECT_FALSE(QFile::exists(Ini()));

    Shown().clear();
    // One answer for each of the two windows. No lets the closing go on, so this time the form
    // closes and the settings are written.
    TMessageSeam::Answer(mrNo);
    TMessageSeam::Answer(mrNo);
    Click(TMainItem::FileExitItem);
    EXPECT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(0).Title, "Confirm");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(Ini()));
}

TEST_F(MainFormTest, CommandErrorsShowTheStandardBoxAndTheCommandEnds)
{
    // Given without a full stop, while the box is expected to show one: the error display adds it.
    fakes->screen->failWith = QStringLiteral("The screen could not be read");
    Click(TMainItem::Desktop1);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "The screen could not be read.");
    EXPECT_EQ(Shown().at(0).Title, "Snapholme");
    // A failed capture must not leave an empty image window behind.
    EXPECT_EQ(form->MDIChildCount(), 0);
    Shown().clear();
}

TEST_F(MainFormTest, AssistiveTechnologiesReadPanelsButtonsAndItems)
{
    // An object without an accessible interface gives "(none)", so the comparison fails with a
    // readable text instead of a null pointer being used.
    auto name = [](QObject* o) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString("(none)");
    };
    EXPECT_EQ(name(StatusBar()->Panel(2)), "No Image");
    Click(TMainItem::FileNewItem);
    EXPECT_EQ(name(StatusBar()->Panel(2)), "Unnamed 1");
    EXPECT_EQ(name(form->Button(TMainButton::SpeedButton2)), "Capture rectangle");
    EXPECT_EQ(name(form->Button(TMainButton::ExitBtn)), "Exit");
    // Menu items are read through their menu.
    QAccessibleInterface* menu =
        QAccessible::queryAccessibleInterface(form->Menu(TMainMenu::Image1));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // The accessible names come without the mnemonic mark, so the item captioned "Capture &Area"
    // is looked for as "Capture Area".
    for (int i = 0; i < menu->childCount(); ++i)
        items.append(menu->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(items.contains("Capture Area")) << items.join(", ").toStdString();
}
