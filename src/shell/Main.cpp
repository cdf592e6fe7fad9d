// Creation, activation, closing, settings, command state and hints of the main window.

#include "shell/Main.h"
#include "capture/SystemCommands.h"
#include "shell/MainCaptureHost.h"
#include "shell/SettingsLocation.h"
#include "toolkit/forms/Centre.h"
#include "toolkit/help/HelpContext.h"

#include "dialogs/ProgramOptions.h"
#include "resources/Glyphs.h"
#include "toolkit/components/SysHot.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/core/Log.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/FileDialogs.h"
#include "toolkit/forms/Fonts.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/StatusBar.h"
#include "toolkit/forms/SystemMenu.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace snap {

namespace {

// The document commands that exist only while an image window is open.
using I = TMainItem;
constexpr TMainItem kDocumentItems[] = {
    I::FileCloseItem,
    I::CloseAll1,
    I::ForceClose1,
    I::FileSaveItem,
    I::FileSaveAsItem,
    I::FileExportAsItem,
    I::Information1,
    I::Print1,
    I::CopyItem,
    I::PasteItem,
    I::Rulers1,
    I::WindowCascadeItem,
    I::TileHorzontallyItem,
    I::TileVerticallyItem,
    I::WindowArrangeItem,
    I::WindowMinimizeItem,
    I::WindowNextItem,
    I::WindowPreviousItem,
    I::ZoomIn1,
    I::ZoomOut1,
    I::ActualSize1,
};
using B = TMainButton;
constexpr TMainButton kDocumentButtons[] = {
    B::SaveBtn,       B::SpeedButton22, B::CopyBtn,       B::PasteBtn,      B::SpeedButton23,
    B::SpeedButton12, B::SpeedButton28, B::SpeedButton15, B::SpeedButton16, B::SpeedButton17,
    B::SpeedButton18, B::SpeedButton8,  B::SpeedButton9};

} // namespace

TMainForm::TMainForm(TPlatformServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services))
{
    // Whether the program's folder takes the settings is decided once: a folder that turns
    // read-only later keeps the error the write gives.
    settingsFile_ = ChooseSettingsFile(Application->ExeFolder());
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Snapholme32 Lite"));
    setWindowIcon(ProgramIcon());
    SetHelpContext(this, 110);
    setFont(ArialPx(10));
    // Menus keep the desktop's own menu font, as they do in every program.
    menuBar()->setFont(QApplication::font(menuBar()));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    if (services_.Screen && Screen)
        Screen->SetSizeSource([screen = services_.Screen] { return screen->ScreenSize(); });

    Screen->SetMainForm(this);
    CreateComponents();
    CreateCaptureController();
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    ClientArea->setAccessibleName(QStringLiteral("Image windows"));
    // A closed window hands the activation back to the one active before it, not the oldest.
    ClientArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    connect(ClientArea, &QMdiArea::subWindowActivated, this, &TMainForm::SubWindowActivated);
    connect(Screen, &TScreen::ActiveFormChanged, this, &TMainForm::ActiveFormChanged);
    Application->Guard([this] { FormCreate(); });
    startedUp_ = true;
}

TMainForm::~TMainForm()
{
    SaveToolBarPositions();
    FormDestroy();
    // ~QWidget hides a shown window and deletes the client area after this object's members are
    // gone, and the client area still announces the activation it loses then.
    if (ClientArea)
        disconnect(ClientArea, nullptr, this, nullptr);
    if (Screen)
        disconnect(Screen, nullptr, this, nullptr);
    // The application outlives this window: its hooks must not call into it afterwards.
    if (Application) {
        Application->OnHint = nullptr;
        Application->OnMessage = nullptr;
    }
}

void TMainForm::HandOver(const TMainDialogs& dialogs)
{
    Dialogs = dialogs;
    HotKeysChanged();
}

QString TMainForm::SettingsFile() const
{
    return settingsFile_;
}

QSize TMainForm::StartSize() const
{
    // Windows are sized in logical pixels: at any scale the window takes the share of the screen
    // it takes at 96 dpi.
    const int h = Screen->Geometry().height();
    return {720, h - h / 3};
}

void TMainForm::FormCreate()
{
    // Two seconds with the splash up, counted from its coming up.
    std::int32_t wait = 2000;
    if (const std::optional<std::uint32_t> since = Application->SplashShownTick) {
        const std::uint32_t elapsed = Application->GetTickCount() - *since;
        wait -= static_cast<std::int32_t>(std::min<std::uint32_t>(elapsed, 2000));
        // What the first paint and the dialogs made after the wait would load for the first
        // time (fonts, glyphs, styles, the icon theme, the native window) is loaded during it.
        QTimer::singleShot(0, this, [this] {
            style()->standardIcon(QStyle::SP_DialogOkButton);
            resize(StartSize());
            winId();
            grab();
        });
    }
    CaptureDelay(wait);

    RegisterHotKeys();

    TaskbarMenu->InsertMenu(5, cmSeparator, QString());
    TaskbarMenu->InsertMenu(6, cmAlwaysOnTop, QStringLiteral("&Always On Top"));
    TaskbarMenu->InsertMenu(7, cmSeparator, QString());
    int at = 8;
    for (const TCaptureCommand& c : kCaptureCommands)
        TaskbarMenu->InsertMenu(at++, c.SystemCommand, QString::fromLatin1(c.SystemMenuText));

    SystemMenu->InsertMenu(6, cmAlwaysOnTop, QStringLiteral("&Always On Top"));
    SystemMenu->InsertMenu(7, cmSeparator, QString());
    at = 8;
    for (const TCaptureCommand& c : kCaptureCommands)
        SystemMenu->InsertMenu(at++, c.SystemCommand, QString::fromLatin1(c.SystemMenuText));
    SystemMenu->InsertMenu(at, cmSeparator, QString());

    Application->OnMessage = [this](TMessage& msg, bool& handled) {
        wmHandleMessages(msg, handled);
    };

    resize(StartSize());

    // No palette notice here: the program block refuses a display of 256 colours or fewer
    // before a window is made, since Qt cannot paint on one.
    Application->OnHint = [this] { DisplayHint(); };
    Screen->OnActiveFormChange = [this] { UpdateMenuItems(); };
    ImageCount = 0;
    StatusBar->SetPanelText(1, (Application->ExeFolder() + QStringLiteral("Images")).toLower());
    // The panel shows the program's folder; where the settings live is its tool tip.
    StatusBar->Panel(1)->setToolTip(
        QStringLiteral("Settings: %1").arg(QDir::toNativeSeparators(SettingsFile())));
    StatusBar->SetPanelText(2, QStringLiteral("No Image"));
    // Where the session gives the keys only to the window with the focus, the user is told
    // once, in the hint panel, until the first hint takes its place.
    if (!services_.Capabilities.GlobalHotKeys)
        StatusBar->SetPanelText(0, FocusOnlyHotKeys());
    else if (const QString taken = TakenHotKeys(); !taken.isEmpty())
        StatusBar->SetPanelText(0, taken);
    OpenDialog1->FileName.clear();
    OpenDialog1->FilterIndex = 1;

    if (TrayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
}

void TMainForm::FormActivate()
{
    LoadSettings();
    if (!activatedOnce_) {
        activatedOnce_ = true;
        OpenDialog1->InitialDir = FileDirectory;
        MakeDefaultImageFolder();
    }
    ResumeClose();
}

void TMainForm::FormClose(bool& allowed)
{
    allowed = false;
    try {
        SaveSettings();
    } catch (const EIniFileException& e) {
        // The error box as for any failed write, and the close stays abandoned unless the user
        // then chooses to end without the settings: a file that cannot be mended from here (too
        // large, a link to nowhere, write-protected) would otherwise keep the program open.
        Application->ShowException(e.Message);
        if (e.Reason.isEmpty() ||
            MessageDlg(e.Reason + QStringLiteral("\n\nExit without saving the settings?"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return;
        qCWarning(lcShell, "ending without saving the settings: %s", qUtf8Printable(e.Reason));
        settingsAbandoned_ = true;
    }
    allowed = true;
}

void TMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (Screen)
        Screen->OnActiveFormChange = nullptr;
    if (!settingsLoaded_ || settingsAbandoned_) {
        qCWarning(lcShell, "settings not written at the end: %s",
                  settingsAbandoned_ ? "the user chose to end without them" : "never loaded");
        return;
    }
    if (Application)
        Application->Guard([this] { SaveSettings(); });
}

// A fresh account has no image folder yet, so the first Save would fail; the default one is
// made, once at start. A folder the user chose is left to the user: Save then says it cannot
// create the file there.
void TMainForm::MakeDefaultImageFolder()
{
    if (FileDirectory != ProgramOptions::DefaultFileDirectory() || QFileInfo(FileDirectory).isDir())
        return;
    // Made as mkdir makes folders: the mode the user's umask leaves, parents too.
    if (!QDir().mkpath(FileDirectory))
        qCWarning(lcShell, "the image folder %s could not be made", qUtf8Printable(FileDirectory));
}

void TMainForm::LoadSettings()
{
    const TIniFile ini(SettingsFile());
    const TProgramOptions o = TProgramOptions::Load(ini);
    ProgramDirectory = o.ProgramDirectory;
    FileDirectory = o.FileDirectory;
    DelayTime = o.DelayTime;
    AutoSave = o.AutoSave;
    settingsLoaded_ = true;
    TellSettingsProblem(ini.ReadProblem());
}

// A file that is there but cannot be read gives the defaults; the user hears why once, not at
// every activation, and again only when the reason changes.
void TMainForm::TellSettingsProblem(const QString& problem)
{
    if (problem == settingsProblem_)
        return;
    settingsProblem_ = problem;
    if (problem.isEmpty())
        return;
    const QString file = QDir::toNativeSeparators(SettingsFile());
    qCWarning(lcShell, "settings file %s not read: %s", qUtf8Printable(file),
              qUtf8Printable(problem));
    MessageDlg(QStringLiteral("The settings file %1 cannot be read. %2\n\nThe default settings "
                              "apply, and the file is left as it is.")
                   .arg(file, problem),
               TMsgDlgType::mtWarning, mbOK, 0);
}

// A close that came before the settings (during the start-up wait, say) runs now that they are
// in, once start-up has finished.
void TMainForm::ResumeClose()
{
    if (!closeWaiting_ || !settingsLoaded_ || !startedUp_)
        return;
    closeWaiting_ = false;
    QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::SaveSettings()
{
    TIniFile ini(SettingsFile());
    // The values are matched by position to the fields of TProgramOptions. Swapping the two
    // folders would still compile and would store each under the other's setting.
    TProgramOptions{ProgramDirectory, FileDirectory, DelayTime, AutoSave}.Save(ini);
}

void TMainForm::CaptureDelay(std::int32_t milliseconds)
{
    TCaptureController::Delay(Application->Clock(), milliseconds);
}

void TMainForm::UpdateMenuItems()
{
    const bool any = MDIChildCount() > 0;
    for (TMainItem item : kDocumentItems)
        Item(item)->setEnabled(any);
    for (TMainButton button : kDocumentButtons)
        Button(button)->setEnabled(any);
}

void TMainForm::DisplayHint()
{
    StatusBar->SetPanelText(0, Application->Hint());
}

bool TMainForm::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        Application->SetHint(static_cast<QStatusTipEvent*>(e)->tip());
        // Returning true ends the handling here, so QMainWindow does not also process the tip.
        return true;
    }
    return QMainWindow::event(e);
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Showing the window again (after a capture) makes Qt rewrite its window-manager state.
    if (OnTop && services_.WindowManager)
        services_.WindowManager->SetStayOnTop(this, true);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The settings come with the first activation; a window manager that does not activate the
    // window at once must not leave the program without them (an empty image folder).
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_)
            Application->Guard([this] { FormActivate(); });
        ResumeClose();
    });
    CentreFrame(this, Screen->Geometry());
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Before the settings are in, the close would write the empty start values over them.
    if (!settingsLoaded_ || !startedUp_) {
        qCWarning(lcShell, "close waits for the settings to be loaded");
        closeWaiting_ = true;
        e->ignore();
        return;
    }
    // Every image window's close question first; one refusal keeps everything open. Nothing is
    // destroyed until the whole close is certain (the settings written too), so a close
    // abandoned for any reason leaves every window as it was.
    const int n = MDIChildCount();
    QList<QPointer<TMDIChild>> children;
    for (int i = 0; i < n; ++i)
        children.append(MDIChildren(i));
    for (const auto& child : children) {
        if (child && !child->Closing() && !child->CloseQuery()) {
            e->ignore();
            return;
        }
    }
    bool allowed = false;
    Application->Guard([&] { FormClose(allowed); });
    if (!allowed) {
        e->ignore();
        return;
    }
    for (const auto& child : children)
        if (child && !child->Closing())
            child->CloseAgreed();
    e->accept();
    // Closing the main window ends the message loop (and nothing else does: the program's
    // windows all leave the screen during a capture).
    QCoreApplication::quit();
}

void TMainForm::ActiveFormChanged(QWidget* now, QWidget* before)
{
    if (now == this && before != this)
        Application->Guard([this] { FormActivate(); });
    if (auto* child = qobject_cast<TMDIChild*>(now); child && now != before)
        Application->Guard([child] { child->FormActivate(); });
}

void TMainForm::SubWindowActivated(QMdiSubWindow* sub)
{
    if (sub) {
        // Removing before prepending keeps one entry per window: with A, B, C in the list,
        // activating C gives C, A, B. A null sub means no window is active; the history is kept
        // and the commands are still refreshed.
        history_.removeAll(sub);
        history_.prepend(sub);
    }
    Screen->NotifyActiveFormChange();
}

// Applies the same test as MDIChildren, so indexes 0 to count - 1 are valid there.
int TMainForm::MDIChildCount() const
{
    int n = 0;
    for (QMdiSubWindow* sub : ClientArea->subWindowList())
        if (auto* child = qobject_cast<TMDIChild*>(sub->widget()); child && !child->Closing())
            ++n;
    return n;
}

// Merges three sources, the first mention of a window winning: the active one, the history, then
// creation order for windows never activated. With A, B, C created, B active and history B, A, the
// result is B, A, C. Index 3 then gives null. The list is rebuilt on each call, so an index holds
// only until the next activation or close.
TMDIChild* TMainForm::MDIChildren(int index) const
{
    QList<TMDIChild*> list;
    auto add = [&list](QMdiSubWindow* sub) {
        auto* child = sub ? qobject_cast<TMDIChild*>(sub->widget()) : nullptr;
        if (child && !child->Closing() && !list.contains(child))
            list.append(child);
    };
    add(ClientArea->activeSubWindow());
    for (const auto& sub : history_)
        add(sub);
    for (QMdiSubWindow* sub : ClientArea->subWindowList(QMdiArea::CreationOrder))
        add(sub);
    return list.value(index);
}

TMDIChild* TMainForm::ActiveMDIChild() const
{
    // Unlike MDIChildren(0), this does not fall back to another window: it gives null when the
    // active one is closing.
    QMdiSubWindow* sub = ClientArea->activeSubWindow();
    auto* child = sub ? qobject_cast<TMDIChild*>(sub->widget()) : nullptr;
    return child && !child->Closing() ? child : nullptr;
}

TMDIChild* TMainForm::AddImageWindow()
{
    auto* child = new TMDIChild(*this);
    QMdiSubWindow* sub = ClientArea->addSubWindow(child);
    // QMdiArea::addSubWindow turns this attribute on for the frame it makes; with it off, closing
    // the frame does not delete it.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowIcon(ProgramIcon());
    // Sized now: while the program is off the screen for a capture nothing lays it out.
    sub->resize(sub->sizeHint());
    child->resize(child->sizeHint());
    created_.append(sub);
    // The commands depend on the number of windows, so they are refreshed once the frame is really
    // gone.
    connect(sub, &QObject::destroyed, this, [this] { Screen->NotifyActiveFormChange(); });
    sub->show();
    ClientArea->setActiveSubWindow(sub);
    return child;
}

void TMainForm::CreateImageWindow(const QString& caption)
{
    TMDIChild* child = AddImageWindow();
    // NewChild is a QPointer and becomes null by itself when the window is destroyed, so check it
    // before use.
    NewChild = child;
    child->SetCaption(caption);
    StatusBar->SetPanelText(2, ExtractFileName(caption));
}

void TMainForm::Centre()
{
    CentreFrame(this, Screen->Geometry());
}

bool TMainForm::RulersChecked() const
{
    return Item(TMainItem::Rulers1)->isChecked();
}

bool TMainForm::ForceCloseChecked() const
{
    return Item(TMainItem::ForceClose1)->isChecked();
}

void TMainForm::SetImageNamePanel(const QString& text)
{
    StatusBar->SetPanelText(2, text);
}

void TMainForm::SetCurrentImageName(const QString& name)
{
    CurrentImageName = name;
}

void TMainForm::SaveChild(TMDIChild* child)
{
    // Save is private to the form; an image window reaches it through this IChildHost method.
    Save(child);
}

} // namespace snap
