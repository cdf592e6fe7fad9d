#pragma once

// The main frame window: menus, toolbars, status bar, the image windows and the shared state.

#include "documents/Childwin.h"
#include "platform/services/PlatformServices.h"
#include "shell/MainItems.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QSystemTrayIcon;
class QToolButton;

namespace snap {

class ISelectionOverlays;
class TAboutBox1;
class TBitmap;
class TCaptureController;
class TCaptureOptionsDlg;
class TComp;
class TDocks;
class TFileDialog;
class THelpSystem;
class TInfoDlg;
class TOpenDialog;
class TSaveDialog;
class TStatusBar;
class TSysHotKey;
class TSystemMenu;
class TViewModifyDlg;
class TWinRoller;
class TXToolBar;
struct TMessage;

// The dialogs and the help the main window opens. The program object owns them and hands them
// over once they are made; one that could not be made is null and its command does nothing.
// Printer: where Print prints; none, the system's default printer, which the main window makes
// at the first print command and keeps for the run.
struct TMainDialogs {
    QPointer<TAboutBox1> AboutBox1;
    QPointer<TComp> Comp;
    QPointer<TInfoDlg> InfoDlg;
    QPointer<TViewModifyDlg> ViewModifyDlg;
    QPointer<TCaptureOptionsDlg> CaptureOptionsDlg;
    QPointer<THelpSystem> Help;
    QPrinter* Printer = nullptr;
};

class TMainForm : public QMainWindow, public IChildHost {
    Q_OBJECT
public:
    explicit TMainForm(TPlatformServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The program object's dialogs and help, handed over once they are made.
    void HandOver(const TMainDialogs& dialogs);

    // Work from outside the window (the command line, the session bus), run as the menu
    // commands run it: an error shows the standard error box. Each path opens as Open opens
    // the file chosen in its dialog.
    void RunCapture(TCaptureKind kind);
    void OpenFiles(const QStringList& paths);

    // The image windows: index 0 the active one, then the most recently active first.
    int MDIChildCount() const;
    TMDIChild* MDIChildren(int index) const;
    TMDIChild* ActiveMDIChild() const;

    // The menus, items, buttons, toolbars and docks the program builds, by name; the docks by
    // their side of the window.
    QMenu* Menu(TMainMenu menu) const { return menus_[Index(menu)]; }
    QAction* Item(TMainItem item) const { return items_[Index(item)]; }
    QToolButton* Button(TMainButton button) const { return buttons_[Index(button)]; }
    TXToolBar* ToolBar(TMainToolBar bar) const { return toolBars_[Index(bar)]; }
    TDocks* Dock(Qt::ToolBarArea side) const;
    // The window's own system menu and the taskbar button's (the tray icon's).
    TSystemMenu* MainSystemMenu() const { return SystemMenu; }
    TSystemMenu* TaskbarSystemMenu() const { return TaskbarMenu; }

protected:
    bool event(QEvent* event) override;
    // The toolbars' menu: floats or docks each of them, so that also a bar none of whose
    // buttons can take the focus is moved from the keyboard.
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shared state.
    std::int32_t DelayTime = 0;
    QString ProgramDirectory;
    QString FileDirectory;
    bool AutoSave = false;
    std::int32_t ImageCount = 0;
    QString CurrentImageName;
    QPointer<TMDIChild> NewChild;
    bool OnTop = false;
    enum class TileMode { Horizontal, Vertical };
    TileMode CurrentTileMode = TileMode::Horizontal;
    TMainDialogs Dialogs;

    // Components.
    QMdiArea* ClientArea = nullptr;
    TStatusBar* StatusBar = nullptr;
    TSystemMenu* SystemMenu = nullptr;
    TSystemMenu* TaskbarMenu = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QToolButton* SystemMenuButton = nullptr;
    TSysHotKey* SysHotKey1 = nullptr;
    TWinRoller* WinRoller1 = nullptr;
    std::unique_ptr<TOpenDialog> OpenDialog1;
    std::unique_ptr<TSaveDialog> SaveDialog1;
    std::unique_ptr<TSaveDialog> ExportDialog1;
    std::array<QMenu*, CountOf<TMainMenu>()> menus_{};
    std::array<QAction*, CountOf<TMainItem>()> items_{};
    std::array<QToolButton*, CountOf<TMainButton>()> buttons_{};
    std::array<TXToolBar*, CountOf<TMainToolBar>()> toolBars_{};

    // IChildHost
    bool RulersChecked() const override;
    bool ForceCloseChecked() const override;
    void SetImageNamePanel(const QString& text) override;
    void SetCurrentImageName(const QString& name) override;
    void SaveChild(TMDIChild* child) override;
    void SetReadoutPanel(const QString& text) override; // MainView.cpp
    QList<QAction*> ViewActions() const override;

    QString SettingsFile() const;
    void CaptureDelay(std::int32_t milliseconds);
    void CreateImageWindow(const QString& caption);
    // A new image window in the client area, sized and active; not yet recorded anywhere.
    TMDIChild* AddImageWindow();

    // Building (MainComponents.cpp).
    void CreateComponents();
    void CreateMenus();
    void CreateToolBars();
    void CreateSystemMenus();
    void WireCommands();

    // Creation, activation, settings, command state (Main.cpp).
    void FormCreate();
    QSize StartSize() const;
    void FormActivate();
    void FormClose(bool& allowed);
    void FormDestroy();
    void LoadSettings();
    void MakeDefaultImageFolder();
    void SaveSettings();
    void TellSettingsProblem(const QString& problem);
    void ResumeClose();
    void UpdateMenuItems();
    void DisplayHint();
    void ActiveFormChanged(QWidget* now, QWidget* before);
    void SubWindowActivated(QMdiSubWindow* sub);
    void Centre();

    // System menus (MainSystem.cpp).
    void wmHandleMessages(TMessage& msg, bool& handled);
    void ToggleOnTop();

    // File menu (MainFile.cpp).
    void FileNewItemClick();
    void FileOpenItemClick();
    void OpenFile(const QString& path);
    void ReadSettingsOnce(); // MainRemote.cpp
    // The hot keys another program or the desktop's settings hold, said for the hint panel;
    // empty when every key is the program's (MainRemote.cpp).
    QString TakenHotKeys() const;
    void FileCloseItemClick();
    void FileSaveItemClick();
    void FileSaveAsItemClick();
    void FileExportAsItemClick(); // MainExport.cpp
    void Information1Click();
    void Print1Click();
    void PrintSetup1Click();
    void FileExitItemClick(); // printing in MainPrint.cpp
    void Save(TMDIChild* child);
    QPrinter& Printer();
    std::unique_ptr<QPrinter> printer_; // the default printer, once a print command needs it

    // Edit menu (MainEdit.cpp; the configuration in MainConfig.cpp, ToolBars in MainToolBars.cpp).
    void CopyItemClick();
    void PasteItemClick();
    void ShowConfig1Click();
    void CaptureOptions1Click(); // MainCaptureOptions.cpp
    void ToolBars1Click();
    void Rulers1Click();

    // The captures, hot keys and roll-up (MainCapture.cpp): wiring to the capture controller.
    class TCaptureHost;
    void CreateCaptureController();
    void Capture(TCaptureKind kind);
    void SysHotKey1HotKey(int index);
    void WinRoller1Roller(int state);
    // The hot keys the capture options choose and the texts naming them (MainHotKeys.cpp).
    void RegisterHotKeys();
    void UseHotKeys(const std::array<int, 4>& keys); // by TCaptureKind, 0 for none
    void HotKeysChanged();
    QString HotKeyText(int index) const;
    QString HotKeySummary() const;
    QString FocusOnlyHotKeys() const; // where keys reach only the window with the focus
    std::unique_ptr<TCaptureHost> captureHost_;
    std::unique_ptr<ISelectionOverlays> overlays_;
    std::unique_ptr<TCaptureController> capture_;

    // Zoom, in the Image menu and the image windows' context menu (MainView.cpp).
    void ZoomIn1Click();
    void ZoomOut1Click();
    void ActualSize1Click();
    // The second Zoom In key and the readout panel after the status bar's own.
    void CreateViewParts();
    QPointer<QLabel> ReadoutPanel; // the status bar may go before the image windows

    // Window menu (MainWindows.cpp).
    void WindowCascadeItemClick();
    void TileHorzontallyItemClick();
    void TileVerticallyItemClick();
    void WindowArrangeItemClick();
    void WindowMinimizeItemClick();
    void WindowNextItemClick();
    void WindowPreviousItemClick();
    void CloseAll1Click();
    void ForceClose1Click();
    void ActivateNeighbour(int step);
    // The list of open image windows below the File menu's own items.
    void UpdateWindowList();
    QList<QAction*> windowList_;

    // Help menu (MainHelp.cpp).
    void Contents1Click();
    void SpeedButton4Click();
    void HelpAboutItemClick();
    void Components1Click();

    // Toolbars (MainToolBars.cpp).
    void XToolBar1DockChanged();
    void XToolBar2DockChanged();
    void XToolBar3DockChanged();
    void XToolBar4DockChanged();
    void XToolBar5DockChanged();
    void DockChanged(TXToolBar* bar);
    QList<TXToolBar*> ToolBars() const;
    void RestoreToolBarPositions();
    void SaveToolBarPositions();

    TPlatformServices services_;
    QList<TDocks*> docks_;
    QList<QPointer<QMdiSubWindow>> history_; // most recently active first
    QList<QPointer<QMdiSubWindow>> created_; // creation order, for Next and Previous
    bool activatedOnce_ = false;
    bool shownOnce_ = false;
    bool destroyed_ = false;
    // Until the first LoadSettings the state holds empty start values, which a write would put
    // over the user's settings; a close asked for before then waits for them.
    bool startedUp_ = false; // FormCreate has run
    bool settingsLoaded_ = false;
    bool closeWaiting_ = false;
    bool settingsAbandoned_ = false; // the user chose to end without saving them
    QString settingsProblem_;        // why the file could not be read, as last told
    QString settingsFile_;           // chosen once, when the window is made
};

} // namespace snap
