// Building the main window's menus, toolbars, status bar and system menus.

#include "shell/Main.h"

#include "capture/CaptureController.h"
#include "toolkit/help/HelpContext.h"

#include "resources/Glyphs.h"
#include "toolkit/components/SysHot.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/forms/FileDialogs.h"
#include "toolkit/forms/Fonts.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/MdiLayout.h"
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
#include <optional>

namespace snap {

namespace {

using Handler = void (TMainForm::*)();

// One row of a menu. Rows that the table leaves out are zero-filled, and their null name marks the
// end of the menu; a null item cannot mark it, since separators have none either.
struct ItemEntry {
    std::optional<TMainItem> item; // none for a separator
    const char* name;
    const char* caption;
    const char* shortcut;
    // Up to two texts parted by a bar, the short one first; null for no hint.
    const char* hint;
    int check;       // -1 not checkable, 0 unchecked, 1 checked
    Handler handler; // null for the captures (wired in WireCommands)
};

// One menu with its rows. A submenu must stand after its parent in the table, because the parent's
// QMenu is looked up in menus_ while the table is being walked.
struct MenuEntry {
    TMainMenu menu;
    std::optional<TMainMenu> parent; // none: on the menu bar
    const char* name;
    const char* caption;
    const char* hint;
    int helpContext;
    // The File menu fills all 14 places and so has no empty row at its end; the loop over the
    // array stops there by itself. One more row there needs a larger array, or the table does not
    // compile.
    ItemEntry items[14];
};

// One tool button. As in the menus, a null name ends the row list of a bar.
struct ButtonEntry {
    TMainButton button;
    const char* name;
    const char* hint;
    Handler handler; // null for the captures (wired in WireCommands)
    // The state at start only: Save, Copy and Paste New begin disabled, the others enabled.
    bool enabled;
    int width;
};

// Every entry point runs its command through the application's guard.
void Run(TMainForm* form, Handler handler)
{
    // Form and handler are captured by value, so the guarded call depends on nothing in the
    // caller's frame. The handler must not be null; the code that connects it tests for that
    // first.
    Application->Guard([form, handler] { (form->*handler)(); });
}

} // namespace

// Builds the window's parts in an order the later steps rely on: the status bar comes before the
// view parts that add to it, and the menus and toolbars come before the commands that are wired to
// them. Most parts are children of the window and are destroyed with it by Qt; the three file
// dialogs are held by unique_ptr instead.
void TMainForm::CreateComponents()
{
    ClientArea = new TMdiArea(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setBackground(QBrush(Qt::white));
    ClientArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ClientArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(ClientArea);

    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFont(ArialPx(13));
    StatusBar->SetPanels({300, 250, 175}, {QStringLiteral("Hint"), QStringLiteral("Image folder"),
                                           QStringLiteral("Image name")});
    setStatusBar(StatusBar);

    OpenDialog1 = std::make_unique<TOpenDialog>();
    OpenDialog1->ObjectName = QStringLiteral("OpenDialog1");
    // A filter is a list of pairs, caption then patterns, all parted by bars, with semicolons
    // between the patterns of one pair. This one has four pairs, the first of which covers the
    // three single types after it. A bar too many or too few would shift every pair behind it.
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

    // Export As: the type list decides the format where the name's extension does not; no
    // default extension, so a name typed without one takes its type's.
    ExportDialog1 = std::make_unique<TSaveDialog>();
    ExportDialog1->ObjectName = QStringLiteral("ExportDialog1");
    ExportDialog1->Title = QStringLiteral("Export Image As");
    ExportDialog1->Filter =
        QStringLiteral("PNG image (*.png)|*.png|JPEG image (*.jpg, *.jpeg)|*.jpg; "
                       "*.jpeg|Windows bitmap (*.bmp)|*.bmp");
    ExportDialog1->Options = ofOverwritePrompt | ofHideReadOnly;

    // CreateViewParts adds the readout panel after the status bar's own panels, so StatusBar must
    // have its panels by now. WireCommands comes last because it connects items and buttons that
    // CreateMenus and CreateToolBars have stored.
    CreateMenus();
    CreateViewParts();
    CreateToolBars();
    CreateSystemMenus();
    WireCommands();

    SysHotKey1 = new TSysHotKey(services_.HotKeys, this);
    SysHotKey1->setObjectName(QStringLiteral("SysHotKey1"));
    // The index is turned into a capture by SysHotKey1HotKey, and one that belongs to no capture
    // does nothing. The guard gives a hot key the same error handling as a menu command.
    SysHotKey1->OnHotKey = [this](int index) {
        Application->Guard([this, index] { SysHotKey1HotKey(index); });
    };
    WinRoller1 = new TWinRoller(this, services_.WindowManager);
    WinRoller1->setObjectName(QStringLiteral("WinRoller1"));
    // State 1 puts the hot key summary in the caption and state 0 puts the program's title back;
    // WinRoller1Roller ignores other values.
    WinRoller1->OnRoller = [this](int state) {
        Application->Guard([this, state] { WinRoller1Roller(state); });
    };
}

// Walks a constant table and makes a menu for each entry and an action or separator for each row,
// storing menus and actions under their enum index for Menu() and Item(). Adding a command means
// adding a row here along with its TMainItem value.
void TMainForm::CreateMenus()
{
    using F = TMainForm;
    static const MenuEntry kMenus[] = {
        {TMainMenu::File1,
         std::nullopt,
         "File1",
         "&File",
         "File related commands",
         1210,
         {{TMainItem::FileNewItem, "FileNewItem", "&New", nullptr, "Create a new file", -1,
           &F::FileNewItemClick},
          {TMainItem::FileOpenItem, "FileOpenItem", "&Open", "F2", "Open an existing file", -1,
           &F::FileOpenItemClick},
          {TMainItem::FileCloseItem, "FileCloseItem", "&Close", nullptr, "Close the current window",
           -1, &F::FileCloseItemClick},
          {TMainItem::CloseAll1, "CloseAll1", "Close &All", nullptr,
           "Close all windows|Close all open windows", -1, &F::CloseAll1Click},
          {TMainItem::ForceClose1, "ForceClose1", "&Force Close", nullptr,
           "force Close|Close all windows without prompting to save file", 1, &F::ForceClose1Click},
          {TMainItem::FileSaveItem, "FileSaveItem", "&Save", nullptr,
           "Save current image to a PNG file", -1, &F::FileSaveItemClick},
          {TMainItem::FileSaveAsItem, "FileSaveAsItem", "Save &As...", nullptr,
           "Save current image to a file as...", -1, &F::FileSaveAsItemClick},
          {TMainItem::FileExportAsItem, "FileExportAsItem", "&Export As...", nullptr,
           "Export current image as PNG, JPEG or bitmap", -1, &F::FileExportAsItemClick},
          {TMainItem::Information1, "Information1", "&Information", nullptr,
           "Display image information", -1, &F::Information1Click},
          {std::nullopt, "N6", "-", nullptr, nullptr, -1, nullptr},
          {TMainItem::Print1, "Print1", "&Print", nullptr, "Print image", -1, &F::Print1Click},
          {TMainItem::PrintSetup1, "PrintSetup1", "Print &Setup", nullptr, "Setup default printer",
           -1, &F::PrintSetup1Click},
          {std::nullopt, "N3", "-", nullptr, nullptr, -1, nullptr},
          {TMainItem::FileExitItem, "FileExitItem", "E&xit", nullptr, "Exit the application", -1,
           &F::FileExitItemClick}}},
        {TMainMenu::EditMnu1,
         std::nullopt,
         "EditMnu1",
         "&Edit",
         "Edit related commands",
         1220,
         {{TMainItem::CopyItem, "CopyItem", "&Copy", nullptr, "Copy to clipboard", -1,
           &F::CopyItemClick},
          {TMainItem::PasteItem, "PasteItem", "Paste &New", nullptr,
           "Paste from clipboard to create new image", -1, &F::PasteItemClick},
          {std::nullopt, "N4", "-", nullptr, nullptr, -1, nullptr}}},
        {TMainMenu::Preferences1,
         TMainMenu::EditMnu1,
         "Preferences1",
         "&Preferences",
         nullptr,
         1230,
         {{TMainItem::ShowConfig1, "ShowConfig1", "&Configuration", nullptr,
           "Configuration|Set program defaults", -1, &F::ShowConfig1Click},
          {TMainItem::CaptureOptions1, "CaptureOptions1", "Capture &Options", nullptr,
           "Capture options|Choose the monitors the captures cover", -1, &F::CaptureOptions1Click},
          {TMainItem::ToolBars1, "ToolBars1", "ToolBars", nullptr, nullptr, 1, &F::ToolBars1Click},
          {TMainItem::Rulers1, "Rulers1", "Rulers", nullptr, nullptr, 1, &F::Rulers1Click}}},
        {TMainMenu::Image1,
         std::nullopt,
         "Image1",
         "&Image",
         "Image related commands",
         1240,
         {{TMainItem::Desktop1, "Desktop1", "Capture &Desktop", "F7", "Capture desktop screen", -1,
           nullptr},
          {TMainItem::Area1, "Area1", "Capture &Area", "F8",
           "Capture a selected area of the screen", -1, nullptr},
          {TMainItem::CaptureWindoworControl1, "CaptureWindoworControl1",
           "Capture &Window or Control", "F9", "Capture a selected window or control", -1, nullptr},
          {TMainItem::CaptureIcon1, "CaptureIcon1", "Capture &Icon", "F10", nullptr, -1, nullptr},
          {std::nullopt, "N7", "-", nullptr, nullptr, -1, nullptr},
          {TMainItem::ZoomIn1, "ZoomIn1", "Zoom I&n", "Ctrl++", "Zoom in|Show the picture larger",
           -1, &F::ZoomIn1Click},
          {TMainItem::ZoomOut1, "ZoomOut1", "Zoom &Out", "Ctrl+-",
           "Zoom out|Show the picture smaller", -1, &F::ZoomOut1Click},
          {TMainItem::ActualSize1, "ActualSize1", "Act&ual Size", "Ctrl+0",
           "Actual size|Show the picture one pixel to a screen pixel", -1, &F::ActualSize1Click}}},
        {TMainMenu::Window1,
         std::nullopt,
         "Window1",
         "&Window",
         "Window related commands",
         1250,
         {{TMainItem::WindowCascadeItem, "WindowCascadeItem", "&Cascade", nullptr,
           "Arrange windows to overlap", -1, &F::WindowCascadeItemClick},
          {TMainItem::TileHorzontallyItem, "TileHorzontallyItem", "Tile &Horzontally", nullptr,
           "Arrange windows horizontally", -1, &F::TileHorzontallyItemClick},
          {TMainItem::TileVerticallyItem, "TileVerticallyItem", "Tile &Vertically", nullptr,
           "Arrange windows vertically", -1, &F::TileVerticallyItemClick},
          {TMainItem::WindowArrangeItem, "WindowArrangeItem", "&Arrange Icons", nullptr,
           "Arrange window icons at bottom", -1, &F::WindowArrangeItemClick},
          {TMainItem::WindowMinimizeItem, "WindowMinimizeItem", "&Minimize All", nullptr,
           "Minimize all windows", -1, &F::WindowMinimizeItemClick},
          {TMainItem::WindowNextItem, "WindowNextItem", "&Next", nullptr,
           "Next|Display next window", -1, &F::WindowNextItemClick},
          {TMainItem::WindowPreviousItem, "WindowPreviousItem", "&Previous", nullptr,
           "Previous|Display previous window", -1, &F::WindowPreviousItemClick}}},
        {TMainMenu::Help1,
         std::nullopt,
         "Help1",
         "&Help",
         "Help topics",
         1260,
         {{TMainItem::Contents1, "Contents1", "&Contents", "F1",
           "Display snapholme help file contents", -1, &F::Contents1Click},
          {TMainItem::Components1, "Components1", "Com&ponents", nullptr,
           "Components|List the components this program is built with, and the "
           "acknowledgements",
           -1, &F::Components1Click},
          {TMainItem::HelpAboutItem, "HelpAboutItem", "&About", "F11",
           "Show information about this application", -1, &F::HelpAboutItemClick}}},
    };
    // Table order is screen order, since menus and rows are appended as they come. Preferences1
    // follows EditMnu1, whose rows are already in, so the submenu lands below Copy, Paste New and
    // the separator N4.
    for (const MenuEntry& m : kMenus) {
        const QString caption = QString::fromLatin1(m.caption);
        QMenu* menu = m.parent ? Menu(*m.parent)->addMenu(caption) : menuBar()->addMenu(caption);
        menus_[Index(m.menu)] = menu;
        menu->setObjectName(QString::fromLatin1(m.name));
        // A QMenu and the action that stands for it in its parent are two objects, so both get the
        // name. The hint goes to the action, because that is what the user points at.
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        // Qt does not show the tool tips of menu items unless the menu is told to.
        menu->setToolTipsVisible(true);
        if (m.hint) {
            menu->menuAction()->setStatusTip(GetLongHint(QString::fromLatin1(m.hint)));
            menu->menuAction()->setToolTip(GetShortHint(QString::fromLatin1(m.hint)));
        }
        SetHelpContext(menu, m.helpContext);
        for (const ItemEntry& e : m.items) {
            // Reached in the shorter menus: Help has three rows, so the fourth, zero-filled one
            // ends the loop.
            if (!e.name)
                break;
            // A separator has no enum value and so is not stored in items_; it can be found by its
            // object name only.
            if (!e.item) {
                menu->addSeparator()->setObjectName(QString::fromLatin1(e.name));
                continue;
            }
            // The action belongs to the window and not to the menu, as QMenu::addAction does not
            // take over an existing action. It therefore lives as long as the window does.
            auto* action = new QAction(QString::fromLatin1(e.caption), this);
            items_[Index(*e.item)] = action;
            action->setObjectName(QString::fromLatin1(e.name));
            if (e.shortcut) {
                // The text is parsed by QKeySequence: "F2" is a single key, and "Ctrl++" is Ctrl
                // with the plus key, the last plus being the key itself. The context limits the
                // shortcut to times when this window is active.
                action->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            if (e.hint) {
                const QString hint = QString::fromLatin1(e.hint);
                // The status tip takes the long text and the tool tip the short one: "Next|Display
                // next window" gives "Display next window" in the status bar and "Next" beside the
                // pointer.
                action->setStatusTip(GetLongHint(hint));
                action->setToolTip(GetShortHint(hint));
            } else {
                action->setStatusTip(QString());
            }
            // A row with -1 stays a plain command. ForceClose1, ToolBars1 and Rulers1 have 1 and
            // start checked.
            if (e.check >= 0) {
                action->setCheckable(true);
                action->setChecked(e.check == 1);
            }
            menu->addAction(action);
            // The four capture rows have no handler, because Capture needs a kind and a Handler
            // takes no argument. WireCommands connects them; a handler here as well would run two
            // commands on one click.
            if (const Handler handler = e.handler)
                connect(action, &QAction::triggered, this, [this, action, handler] {
                    // The handlers own the check marks: undo the toggle the click made.
                    if (action->isCheckable())
                        action->setChecked(!action->isChecked());
                    // The handler sees the check mark as it was before the click: a checked Rulers
                    // item is unchecked by Qt, checked again above, and only then is the handler
                    // run. setChecked does not emit triggered, so the undo does not come back into
                    // this lambda.
                    Run(this, handler);
                });
        }
    }
    // The list of open windows is brought up to date each time the File menu is about to open, so
    // windows may come and go in between without touching the menu.
    connect(Menu(TMainMenu::File1), &QMenu::aboutToShow, this, &TMainForm::UpdateWindowList);
}

// Makes the four docks, then the five bars with their buttons from a table, docks every bar at the
// top, and last restores the saved positions over that layout. The docks must come first, since
// the bars are given the list of them and are put into one straight away.
void TMainForm::CreateToolBars()
{
    using F = TMainForm;
    // The shape is that of the menu table. The Windows bar fills all seven button places, so an
    // eighth button there needs a larger array.
    static const struct {
        TMainToolBar bar;
        const char* name;
        const char* caption;
        // Place along the dock line, rising from bar to bar so that each has room: the Copy bar at
        // 107 holds two buttons of 28, 56 together, and the next bar starts 72 further on at 179.
        // Wider or additional buttons call for moving the bars behind them.
        int position;
        ButtonEntry buttons[7];
    } kToolBars[] = {
        {TMainToolBar::XToolBar1,
         "XToolBar1",
         "File",
         0,
         {{TMainButton::OpenBtn, "OpenBtn", "Open|Open an image", &F::FileOpenItemClick, true, 28},
          {TMainButton::SaveBtn, "SaveBtn", "Save|Save image to disk", &F::FileSaveItemClick, false,
           28},
          {TMainButton::SpeedButton22, "SpeedButton22",
           "SaveAs|Save image to another file or image type", &F::FileSaveAsItemClick, true, 28}}},
        {TMainToolBar::XToolBar2,
         "XToolBar2",
         "Copy",
         107,
         {{TMainButton::CopyBtn, "CopyBtn", "Copy|Copy the image to the clipboard",
           &F::CopyItemClick, false, 28},
          {TMainButton::PasteBtn, "PasteBtn", "Paste New|Create a new image from the clipboard",
           &F::PasteItemClick, false, 28}}},
        {TMainToolBar::XToolBar3,
         "XToolBar3",
         "Capture",
         179,
         {{TMainButton::SpeedButton1, "SpeedButton1", "Capture desktop|Capture the entire screen",
           nullptr, true, 28},
          {TMainButton::SpeedButton2, "SpeedButton2",
           "Capture rectangle|Capture a rectangular area of the screen", nullptr, true, 28},
          {TMainButton::SpeedButton3, "SpeedButton3",
           "Capture window or control|Capture a selected window or control", nullptr, true, 28},
          {TMainButton::SpeedButton33, "SpeedButton33", "Capture Icon|Capture icon size image",
           nullptr, true, 28}}},
        {TMainToolBar::XToolBar4,
         "XToolBar4",
         "Windows",
         307,
         {{TMainButton::SpeedButton15, "SpeedButton15", "Cascade|Cascade windows",
           &F::WindowCascadeItemClick, true, 28},
          {TMainButton::SpeedButton16, "SpeedButton16", "Tile Horizontal|Tile windows horizontally",
           &F::TileHorzontallyItemClick, true, 28},
          {TMainButton::SpeedButton17, "SpeedButton17", "Tile Vertical|Tile windows vertically",
           &F::TileVerticallyItemClick, true, 28},
          {TMainButton::SpeedButton18, "SpeedButton18", "Arrange icons|Arrange icons",
           &F::WindowArrangeItemClick, true, 28},
          {TMainButton::SpeedButton23, "SpeedButton23", "Close|Close the current window",
           &F::FileCloseItemClick, true, 28},
          {TMainButton::SpeedButton8, "SpeedButton8", "Previous Window|Goto previous window",
           &F::WindowPreviousItemClick, true, 28},
          {TMainButton::SpeedButton9, "SpeedButton9", "Next Window|Goto next window",
           &F::WindowNextItemClick, true, 28}}},
        {TMainToolBar::XToolBar5,
         "XToolBar5",
         "Print",
         533,
         {{TMainButton::SpeedButton12, "SpeedButton12", "Print|Print the image", &F::Print1Click,
           true, 28},
          {TMainButton::SpeedButton28, "SpeedButton28",
           "Image Information|Display image information", &F::Information1Click, true, 28},
          {TMainButton::SpeedButton4, "SpeedButton4", "Help|Display help file contents",
           &F::SpeedButton4Click, true, 28},
          {TMainButton::SpeedButton32, "SpeedButton32", "About|Display application information",
           &F::HelpAboutItemClick, true, 28},
          {TMainButton::ExitBtn, "ExitBtn", "Exit|Exit this application", &F::FileExitItemClick,
           true, 30}}},
    };
    // One dock for each side of the window. Dock() finds them by their area, so their order in the
    // list does not matter to it.
    docks_ = {new TDocks(this, Qt::TopToolBarArea, QStringLiteral("Docks1")),
              new TDocks(this, Qt::LeftToolBarArea, QStringLiteral("Docks2")),
              new TDocks(this, Qt::RightToolBarArea, QStringLiteral("Docks3")),
              new TDocks(this, Qt::BottomToolBarArea, QStringLiteral("Docks4"))};
    for (const auto& t : kToolBars) {
        auto* bar =
            new TXToolBar(QString::fromLatin1(t.name), QString::fromLatin1(t.caption), this);
        toolBars_[Index(t.bar)] = bar;
        // The bar gets the address of the form's list and not a list of its own, so docks_ must
        // stay in place while the bars use it.
        bar->AllDocks = &docks_;
        bar->RegistryKey = QStringLiteral("Software\\Quorvellan\\Snapholme\\Free\\ToolBars");
        bar->DockLine = 0;
        // Only the starting place: RestoreToolBarPositions runs after all bars are made and may
        // move them.
        bar->DockPos = t.position;
        bar->SetHint(QStringLiteral("Double click or drag to undock"));
        for (const ButtonEntry& b : t.buttons) {
            if (!b.name)
                break;
            // The name serves twice, as the button's object name and as the key for its picture,
            // so renaming a button in the table also changes which glyph is looked up.
            const QString name = QString::fromLatin1(b.name);
            QToolButton* button =
                bar->AddButton(name, QString::fromLatin1(b.hint), Glyph(name), b.width);
            buttons_[Index(b.button)] = button;
            button->setEnabled(b.enabled);
            // The capture buttons have no handler and are connected in WireCommands. Others share
            // theirs with a menu item, so Open does the same from the bar as from the File menu.
            if (const Handler handler = b.handler)
                connect(button, &QToolButton::clicked, this,
                        [this, handler] { Run(this, handler); });
        }
        // Docked once its buttons are in, so the bar has its full content when the dock takes it.
        bar->Dock(Dock(Qt::TopToolBarArea));
    }
    // The callbacks are set after the loop, so the first docking above reports nothing, and before
    // the restore, so they are in place when the saved positions are applied.
    ToolBar(TMainToolBar::XToolBar1)->OnDockChanged = [this] { XToolBar1DockChanged(); };
    ToolBar(TMainToolBar::XToolBar2)->OnDockChanged = [this] { XToolBar2DockChanged(); };
    ToolBar(TMainToolBar::XToolBar3)->OnDockChanged = [this] { XToolBar3DockChanged(); };
    ToolBar(TMainToolBar::XToolBar4)->OnDockChanged = [this] { XToolBar4DockChanged(); };
    ToolBar(TMainToolBar::XToolBar5)->OnDockChanged = [this] { XToolBar5DockChanged(); };
    RestoreToolBarPositions();
}

// Makes two separate menus, one for the window's frame and one for the tray icon. The frame menu
// opens in two ways, from the button in the menu bar's corner and with Alt+Space, and both use the
// same TSystemMenu.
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
    // The button shows an icon and no text, so a screen reader has only this name and the
    // description to read out.
    SystemMenuButton->setAccessibleName(QStringLiteral("System menu"));
    SystemMenuButton->setAccessibleDescription(
        QStringLiteral("Restore, move, size, minimize, maximize or close the window, keep it "
                       "always on top, and the four captures"));
    SystemMenuButton->setToolTip(QStringLiteral("System menu (Alt+Space)"));
    // A click opens the menu at once; the button has no action of its own that a delayed popup
    // would leave room for.
    SystemMenuButton->setPopupMode(QToolButton::InstantPopup);
    SystemMenuButton->setMenu(SystemMenu->Menu());
    menuBar()->setCornerWidget(SystemMenuButton, Qt::TopLeftCorner);
    // Reached from the keyboard as the menu bar's first stop: first in the window's tab order,
    // and Left from the File menu (Right from the Help menu) opens it.
    SystemMenuButton->setFocusPolicy(Qt::TabFocus);
    // Qt moves a widget only behind one that takes the focus itself, which the window does not.
    const Qt::FocusPolicy policy = focusPolicy();
    // The window takes the focus policy just for the setTabOrder call. The old policy must be put
    // back afterwards, or the window itself would become a stop for the Tab key.
    setFocusPolicy(Qt::TabFocus);
    setTabOrder(this, SystemMenuButton);
    setFocusPolicy(policy);
    SystemMenu->FollowMenuBar(menuBar(), SystemMenuButton);
    auto* altSpace = new QShortcut(QKeySequence(QStringLiteral("Alt+Space")), this);
    connect(altSpace, &QShortcut::activated, SystemMenu, &TSystemMenu::Popup);

    // Only made and set up here; a QSystemTrayIcon stays invisible until it is shown.
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    // The tray icon does not take ownership of the menu, so TaskbarMenu has to live as long as the
    // icon may open it. Both are children of the window.
    TrayIcon->setContextMenu(TaskbarMenu->Menu());
    // The taskbar button's text is the application's title.
    TrayIcon->setToolTip(Application->Title);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                // Trigger is the plain click, which restores the window. Other reasons are ignored
                // here, and Qt opens the context menu by itself.
                if (r == QSystemTrayIcon::Trigger)
                    TaskbarMenu->Choose(SC_RESTORE);
            });
}

// Needs the menus and toolbars to exist: before that Item() and Button() return null, and a
// connect to null fails with no more than a warning at run time.
void TMainForm::WireCommands()
{
    // The captures' menu items and buttons start their capture.
    for (const TCaptureEntryPoints& c : kCaptureEntryPoints) {
        // A copy for the lambdas to hold by value, so they do not refer to the loop's entry. Item
        // and button get the same lambda, and the hot keys end in the same Capture, so a capture
        // runs alike however it is started.
        const TCaptureKind kind = c.Kind;
        auto run = [this, kind] { Application->Guard([this, kind] { Capture(kind); }); };
        // No check mark has to be undone as in CreateMenus, because the capture rows are not
        // checkable.
        connect(Item(c.Item), &QAction::triggered, this, run);
        connect(Button(c.Button), &QToolButton::clicked, this, run);
    }
}

// Finds the dock by comparing areas, which is enough for a list of four.
TDocks* TMainForm::Dock(Qt::ToolBarArea side) const
{
    for (TDocks* dock : docks_)
        if (dock->Area() == side)
            return dock;
    // Reached for an area that is not one of the four sides, and for any side before
    // CreateToolBars has filled docks_. Callers that may ask that early must test the result.
    return nullptr;
}

} // namespace snap
