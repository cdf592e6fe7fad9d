// Building the main window's menus, toolbars, status bar and system menus.

#include "shell/Main.h"

#include "capture/CaptureController.h"
#include "toolkit/help/HelpContext.h"

#include "resources/Glyphs.h"
#include "toolkit/components/SysHot.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/forms/FileDialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/StatusBar.h"
#include "toolkit/forms/SystemMenu.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace snap {

namespace {

using Handler = void (TMainForm::*)();

struct MenuEntry {
    const char* menu; // the menu it belongs to; an entry without name is the menu itself
    const char* name;
    const char* caption;
    const char* shortcut;
    const char* hint;
    int check; // -1 not checkable, 0 unchecked, 1 checked
};

const MenuEntry kMenus[] = {
    {"File1", nullptr, "&File", nullptr, "File related commands", -1},
    {"File1", "FileNewItem", "&New", nullptr, "Create a new file", -1},
    {"File1", "FileOpenItem", "&Open", "F2", "Open an existing file", -1},
    {"File1", "FileCloseItem", "&Close", nullptr, "Close the current window", -1},
    {"File1", "CloseAll1", "Close &All", nullptr, "Close all windows|Close all open windows", -1},
    {"File1", "ForceClose1", "&Force Close", nullptr,
     "force Close|Close all windows without prompting to save file", 1},
    {"File1", "FileSaveItem", "&Save", nullptr, "Save current image to a PNG file", -1},
    {"File1", "FileSaveAsItem", "Save &As...", nullptr, "Save current image to a file as...", -1},
    {"File1", "Information1", "&Information", nullptr, "Display image information", -1},
    {"File1", "N6", "-", nullptr, nullptr, -1},
    {"File1", "Print1", "&Print", nullptr, "Print image", -1},
    {"File1", "PrintSetup1", "Print &Setup", nullptr, "Setup default printer", -1},
    {"File1", "N3", "-", nullptr, nullptr, -1},
    {"File1", "FileExitItem", "E&xit", nullptr, "Exit the application", -1},
    {"EditMnu1", nullptr, "&Edit", nullptr, "Edit related commands", -1},
    {"EditMnu1", "CopyItem", "&Copy", nullptr, "Copy to clipboard", -1},
    {"EditMnu1", "PasteItem", "Paste &New", nullptr, "Paste from clipboard to create new image",
     -1},
    {"EditMnu1", "N4", "-", nullptr, nullptr, -1},
    {"Preferences1", nullptr, "&Preferences", nullptr, nullptr, -1},
    {"Preferences1", "ShowConfig1", "&Configuration", nullptr, "Configuration|Set program defaults",
     -1},
    {"Preferences1", "ToolBars1", "ToolBars", nullptr, nullptr, 1},
    {"Preferences1", "Rulers1", "Rulers", nullptr, nullptr, 1},
    {"Image1", nullptr, "&Image", nullptr, "Image related commands", -1},
    {"Image1", "Desktop1", "Capture &Desktop", "F7", "Capture desktop screen", -1},
    {"Image1", "Area1", "Capture &Area", "F8", "Capture a selected area of the screen", -1},
    {"Image1", "CaptureWindoworControl1", "Capture &Window or Control", "F9",
     "Capture a selected window or control", -1},
    {"Image1", "CaptureIcon1", "Capture &Icon", "F10", nullptr, -1},
    {"Window1", nullptr, "&Window", nullptr, "Window related commands", -1},
    {"Window1", "WindowCascadeItem", "&Cascade", nullptr, "Arrange windows to overlap", -1},
    {"Window1", "TileHorzontallyItem", "Tile &Horzontally", nullptr, "Arrange windows horizontally",
     -1},
    {"Window1", "TileVerticallyItem", "Tile &Vertically", nullptr, "Arrange windows vertically",
     -1},
    {"Window1", "WindowArrangeItem", "&Arrange Icons", nullptr, "Arrange window icons at bottom",
     -1},
    {"Window1", "WindowMinimizeItem", "&Minimize All", nullptr, "Minimize all windows", -1},
    {"Window1", "WindowNextItem", "&Next", nullptr, "Next|Display next window", -1},
    {"Window1", "WindowPreviousItem", "&Previous", nullptr, "Previous|Display previous window", -1},
    {"Help1", nullptr, "&Help", nullptr, "Help topics", -1},
    {"Help1", "Contents1", "&Contents", "F1", "Display snapholme help file contents", -1},
    {"Help1", "Components1", "Com&ponents", nullptr,
     "Components|List the components this program is built with, and the acknowledgements", -1},
    {"Help1", "HelpAboutItem", "&About", "F11", "Show information about this application", -1},
};

const struct {
    const char* menu;
    int helpContext;
} kMenuHelp[] = {{"File1", 1210},  {"EditMnu1", 1220}, {"Preferences1", 1230},
                 {"Image1", 1240}, {"Window1", 1250},  {"Help1", 1260}};

struct ButtonEntry {
    const char* name;
    const char* hint;
    Handler handler;
    bool enabled;
    int width;
};

// Every entry point runs its command through the application's guard.
void Run(TMainForm* form, Handler handler)
{
    Application->Guard([form, handler] { (form->*handler)(); });
}

} // namespace

void TMainForm::CreateComponents()
{
    ClientArea = new QMdiArea(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setBackground(QBrush(Qt::white));
    ClientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ClientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(ClientArea);

    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    QFont statusFont(QStringLiteral("Arial"));
    statusFont.setPixelSize(13);
    StatusBar->setFont(statusFont);
    StatusBar->SetPanels({300, 250, 175}, {QStringLiteral("Hint"), QStringLiteral("Image folder"),
                                           QStringLiteral("Image name")});
    setStatusBar(StatusBar);

    OpenDialog1 = std::make_unique<TOpenDialog>();
    OpenDialog1->ObjectName = QStringLiteral("OpenDialog1");
    OpenDialog1->Filter = QStringLiteral(
        "Image files (*.BMP, *.WMF, *.ICO)|*.BMP; *.WMF; *.ICO |Bitmap files (*.BMP)|*.BMP|WMF "
        "files (*.WMF)|*.WMF|Icon files (*.ICO)|*.ICO");
    OpenDialog1->DefaultExt = QStringLiteral("*.bmp");
    OpenDialog1->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist;

    SaveDialog1 = std::make_unique<TSaveDialog>();
    SaveDialog1->ObjectName = QStringLiteral("SaveDialog1");
    SaveDialog1->Title = QStringLiteral("Save Image As");
    SaveDialog1->Filter = QStringLiteral(
        "Image files (*.BMP, WMF, *ICO)|*.BMP; *.WMF; *.ICO |Bitmap files (*.BMP)|*.BMP|Metafiles "
        "(*.WMF)|*.WMF|Icon files (*.ICO)|*.ICO");
    SaveDialog1->DefaultExt = QStringLiteral("bmp");
    SaveDialog1->FileName = QStringLiteral("*.bmp");
    SaveDialog1->Options = ofOverwritePrompt | ofHideReadOnly | ofCreatePrompt;

    CreateMenus();
    CreateToolBars();
    CreateSystemMenus();
    WireCommands();

    SysHotKey1 = new TSysHotKey(services_.HotKeys, this);
    SysHotKey1->setObjectName(QStringLiteral("SysHotKey1"));
    SysHotKey1->OnHotKey = [this](int index) {
        Application->Guard([this, index] { SysHotKey1HotKey(index); });
    };
    WinRoller1 = new TWinRoller(this, services_.WindowManager);
    WinRoller1->setObjectName(QStringLiteral("WinRoller1"));
    WinRoller1->OnRoller = [this](int state) {
        Application->Guard([this, state] { WinRoller1Roller(state); });
    };
}

void TMainForm::CreateMenus()
{
    QMap<QString, QMenu*> menus;
    for (const MenuEntry& e : kMenus) {
        const QString menuName = QString::fromLatin1(e.menu);
        if (!e.name) {
            QMenu* parentMenu = menuName == QLatin1String("Preferences1")
                                    ? menus.value(QStringLiteral("EditMnu1"))
                                    : nullptr;
            QMenu* menu = parentMenu ? parentMenu->addMenu(QString::fromLatin1(e.caption))
                                     : menuBar()->addMenu(QString::fromLatin1(e.caption));
            menu->setObjectName(menuName);
            menu->menuAction()->setObjectName(menuName);
            menu->setToolTipsVisible(true);
            if (e.hint) {
                menu->menuAction()->setStatusTip(GetLongHint(QString::fromLatin1(e.hint)));
                menu->menuAction()->setToolTip(GetShortHint(QString::fromLatin1(e.hint)));
            }
            menus.insert(menuName, menu);
            continue;
        }
        QMenu* menu = menus.value(menuName);
        if (qstrcmp(e.caption, "-") == 0) {
            QAction* sep = menu->addSeparator();
            sep->setObjectName(QString::fromLatin1(e.name));
            continue;
        }
        auto* action = new QAction(QString::fromLatin1(e.caption), this);
        action->setObjectName(QString::fromLatin1(e.name));
        if (e.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        if (e.hint) {
            const QString hint = QString::fromLatin1(e.hint);
            action->setStatusTip(GetLongHint(hint));
            action->setToolTip(GetShortHint(hint));
        } else {
            action->setStatusTip(QString());
        }
        if (e.check >= 0) {
            action->setCheckable(true);
            action->setChecked(e.check == 1);
        }
        menu->addAction(action);
    }
    connect(menus.value(QStringLiteral("File1")), &QMenu::aboutToShow, this,
            &TMainForm::UpdateWindowList);
    for (const auto& h : kMenuHelp)
        if (QMenu* m = menus.value(QString::fromLatin1(h.menu)))
            SetHelpContext(m, h.helpContext);
}

void TMainForm::CreateToolBars()
{
    static const struct {
        const char* name;
        const char* caption;
        ButtonEntry buttons[7];
    } kToolBars[] = {
        {"XToolBar1",
         "File",
         {{"OpenBtn", "Open|Open an image", &TMainForm::FileOpenItemClick, true, 28},
          {"SaveBtn", "Save|Save image to disk", &TMainForm::FileSaveItemClick, false, 28},
          {"SpeedButton22", "SaveAs|Save image to another file or image type",
           &TMainForm::FileSaveAsItemClick, true, 28}}},
        {"XToolBar2",
         "Copy",
         {{"CopyBtn", "Copy|Copy the image to the clipboard", &TMainForm::CopyItemClick, false, 28},
          {"PasteBtn", "Paste New|Create a new image from the clipboard",
           &TMainForm::PasteItemClick, false, 28}}},
        {"XToolBar3",
         "Capture",
         {{"SpeedButton1", "Capture desktop|Capture the entire screen", nullptr, true, 28},
          {"SpeedButton2", "Capture rectangle|Capture a rectangular area of the screen", nullptr,
           true, 28},
          {"SpeedButton3", "Capture window or control|Capture a selected window or control",
           nullptr, true, 28},
          {"SpeedButton33", "Capture Icon|Capture icon size image", nullptr, true, 28}}},
        {"XToolBar4",
         "Windows",
         {{"SpeedButton15", "Cascade|Cascade windows", &TMainForm::WindowCascadeItemClick, true,
           28},
          {"SpeedButton16", "Tile Horizontal|Tile windows horizontally",
           &TMainForm::TileHorzontallyItemClick, true, 28},
          {"SpeedButton17", "Tile Vertical|Tile windows vertically",
           &TMainForm::TileVerticallyItemClick, true, 28},
          {"SpeedButton18", "Arrange icons|Arrange icons", &TMainForm::WindowArrangeItemClick, true,
           28},
          {"SpeedButton23", "Close|Close the current window", &TMainForm::FileCloseItemClick, true,
           28},
          {"SpeedButton8", "Previous Window|Goto previous window",
           &TMainForm::WindowPreviousItemClick, true, 28},
          {"SpeedButton9", "Next Window|Goto next window", &TMainForm::WindowNextItemClick, true,
           28}}},
        {"XToolBar5",
         "Print",
         {{"SpeedButton12", "Print|Print the image", &TMainForm::Print1Click, true, 28},
          {"SpeedButton28", "Image Information|Display image information",
           &TMainForm::Information1Click, true, 28},
          {"SpeedButton4", "Help|Display help file contents", &TMainForm::SpeedButton4Click, true,
           28},
          {"SpeedButton32", "About|Display application information", &TMainForm::HelpAboutItemClick,
           true, 28},
          {"ExitBtn", "Exit|Exit this application", &TMainForm::FileExitItemClick, true, 30}}},
    };
    Docks1 = new TDocks(this, Qt::TopToolBarArea, QStringLiteral("Docks1"));
    Docks2 = new TDocks(this, Qt::LeftToolBarArea, QStringLiteral("Docks2"));
    Docks3 = new TDocks(this, Qt::RightToolBarArea, QStringLiteral("Docks3"));
    Docks4 = new TDocks(this, Qt::BottomToolBarArea, QStringLiteral("Docks4"));
    docks_ = {Docks1, Docks2, Docks3, Docks4};
    TXToolBar** bars[] = {&XToolBar1, &XToolBar2, &XToolBar3, &XToolBar4, &XToolBar5};
    const int positions[] = {0, 107, 179, 307, 533};
    int i = 0;
    for (const auto& t : kToolBars) {
        auto* bar =
            new TXToolBar(QString::fromLatin1(t.name), QString::fromLatin1(t.caption), this);
        bar->AllDocks = &docks_;
        bar->RegistryKey = QStringLiteral("Software\\Quorvellan\\Snapholme\\Free\\ToolBars");
        bar->DockLine = 0;
        bar->DockPos = positions[i];
        bar->SetHint(QStringLiteral("Double click or drag to undock"));
        for (const ButtonEntry& b : t.buttons) {
            if (!b.name)
                break;
            const QString name = QString::fromLatin1(b.name);
            QToolButton* button =
                bar->AddButton(name, QString::fromLatin1(b.hint), Glyph(name), b.width);
            button->setEnabled(b.enabled);
            if (const Handler handler = b.handler)
                connect(button, &QToolButton::clicked, this,
                        [this, handler] { Run(this, handler); });
        }
        bar->Dock(Docks1);
        *bars[i] = bar;
        ++i;
    }
    // The capture buttons run their capture, as the table of captures says.
    for (const TCaptureCommand& c : kCaptureCommands) {
        const TCaptureKind kind = c.Kind;
        connect(Button(c.Button), &QToolButton::clicked, this,
                [this, kind] { Application->Guard([this, kind] { Capture(kind); }); });
    }
    XToolBar1->OnDockChanged = [this] { XToolBar1DockChanged(); };
    XToolBar2->OnDockChanged = [this] { XToolBar2DockChanged(); };
    XToolBar3->OnDockChanged = [this] { XToolBar3DockChanged(); };
    XToolBar4->OnDockChanged = [this] { XToolBar4DockChanged(); };
    XToolBar5->OnDockChanged = [this] { XToolBar5DockChanged(); };
    RestoreToolBarPositions();
}

void TMainForm::CreateSystemMenus()
{
    SystemMenu = new TSystemMenu(this, QStringLiteral("SystemMenu"), this);
    SystemMenu->AddFrameItems();
    TaskbarMenu = new TSystemMenu(this, QStringLiteral("TaskbarMenu"), this);
    TaskbarMenu->AddTaskbarItems();

    // The window icon at the left of the menu bar opens the system menu, as does Alt+Space.
    SystemMenuButton = new QToolButton(menuBar());
    SystemMenuButton->setObjectName(QStringLiteral("SystemMenuButton"));
    SystemMenuButton->setIcon(ProgramIcon());
    SystemMenuButton->setAutoRaise(true);
    SystemMenuButton->setAccessibleName(QStringLiteral("System menu"));
    SystemMenuButton->setAccessibleDescription(
        QStringLiteral("Restore, move, size, minimize, maximize or close the window, keep it "
                       "always on top, and the four captures"));
    SystemMenuButton->setToolTip(QStringLiteral("System menu (Alt+Space)"));
    SystemMenuButton->setPopupMode(QToolButton::InstantPopup);
    SystemMenuButton->setMenu(SystemMenu->Menu());
    menuBar()->setCornerWidget(SystemMenuButton, Qt::TopLeftCorner);
    // Reached from the keyboard as the menu bar's first stop: first in the window's tab order,
    // and Left from the File menu (Right from the Help menu) opens it.
    SystemMenuButton->setFocusPolicy(Qt::TabFocus);
    // Qt moves a widget only behind one that takes the focus itself, which the window does not.
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    setTabOrder(this, SystemMenuButton);
    setFocusPolicy(policy);
    SystemMenu->FollowMenuBar(menuBar(), SystemMenuButton);
    auto* altSpace = new QShortcut(QKeySequence(QStringLiteral("Alt+Space")), this);
    connect(altSpace, &QShortcut::activated, SystemMenu, &TSystemMenu::Popup);

    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(TaskbarMenu->Menu());
    // The taskbar button's text is the application's title.
    TrayIcon->setToolTip(Application->Title);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger)
                    TaskbarMenu->Choose(SC_RESTORE);
            });
}

void TMainForm::WireCommands()
{
    static const struct {
        const char* name;
        Handler handler;
    } kItemHandlers[] = {
        {"FileNewItem", &TMainForm::FileNewItemClick},
        {"FileOpenItem", &TMainForm::FileOpenItemClick},
        {"FileCloseItem", &TMainForm::FileCloseItemClick},
        {"CloseAll1", &TMainForm::CloseAll1Click},
        {"ForceClose1", &TMainForm::ForceClose1Click},
        {"FileSaveItem", &TMainForm::FileSaveItemClick},
        {"FileSaveAsItem", &TMainForm::FileSaveAsItemClick},
        {"Information1", &TMainForm::Information1Click},
        {"Print1", &TMainForm::Print1Click},
        {"PrintSetup1", &TMainForm::PrintSetup1Click},
        {"FileExitItem", &TMainForm::FileExitItemClick},
        {"CopyItem", &TMainForm::CopyItemClick},
        {"PasteItem", &TMainForm::PasteItemClick},
        {"ShowConfig1", &TMainForm::ShowConfig1Click},
        {"ToolBars1", &TMainForm::ToolBars1Click},
        {"Rulers1", &TMainForm::Rulers1Click},
        {"WindowCascadeItem", &TMainForm::WindowCascadeItemClick},
        {"TileHorzontallyItem", &TMainForm::TileHorzontallyItemClick},
        {"TileVerticallyItem", &TMainForm::TileVerticallyItemClick},
        {"WindowArrangeItem", &TMainForm::WindowArrangeItemClick},
        {"WindowMinimizeItem", &TMainForm::WindowMinimizeItemClick},
        {"WindowNextItem", &TMainForm::WindowNextItemClick},
        {"WindowPreviousItem", &TMainForm::WindowPreviousItemClick},
        {"Contents1", &TMainForm::Contents1Click},
        {"Components1", &TMainForm::Components1Click},
        {"HelpAboutItem", &TMainForm::HelpAboutItemClick},
    };
    for (const auto& h : kItemHandlers) {
        QAction* action = Item(h.name);
        const Handler handler = h.handler;
        connect(action, &QAction::triggered, this, [this, action, handler] {
            // The handlers own the check marks: undo the toggle the click made.
            if (action->isCheckable())
                action->setChecked(!action->isChecked());
            Run(this, handler);
        });
    }
    for (const TCaptureCommand& c : kCaptureCommands) {
        const TCaptureKind kind = c.Kind;
        connect(Item(c.MenuItem), &QAction::triggered, this,
                [this, kind] { Application->Guard([this, kind] { Capture(kind); }); });
    }
}

QAction* TMainForm::Item(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

QToolButton* TMainForm::Button(const char* name) const
{
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

QMenu* TMainForm::Menu(const char* name) const
{
    return findChild<QMenu*>(QString::fromLatin1(name));
}

} // namespace snap
