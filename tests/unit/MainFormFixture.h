#pragma once

// A real main window on a temporary program folder, with fake platform services, a fake clock,
// and the message and file dialog seams installed.

#include "capture/IDlgUt.h"
#include "dialogs/ProgramOptions.h"
#include "dialogs/Showcfg.h"
#include "shell/Main.h"
#include "support/FakeServices.h"
#include "support/ImageWindows.h"
#include "support/TestSupport.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/FileDialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/StatusBar.h"
#include "toolkit/toolbars/Registry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace snaptest {

// Time passes only when the program waits, so long waits cost nothing.
class TFakeClock : public snap::IClock {
public:
    explicit TFakeClock(std::uint32_t start = 1000) : now(start) {}
    std::uint32_t Tick() override { return now; }
    void WaitForEvents(std::uint32_t ms) override
    {
        waits.append(ms);
        now += ms;
        QCoreApplication::processEvents();
    }
    std::uint32_t now;
    QList<std::uint32_t> waits;
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        app = std::make_unique<snap::TApplication>();
        screen = std::make_unique<snap::TScreen>();
        app->Title = QStringLiteral("Snapholme");
        app->SetExeName(folder.path() + QStringLiteral("/snapholme32"));
        auto c = std::make_unique<TFakeClock>();
        clock = c.get();
        app->SetClock(std::move(c));
        snap::TMessageSeam::Install();
        snap::TFileDialogSeam::Install();
        // Toolbar places go to the test's folder, never to the user's own store.
        snap::TRegistry::SetFileName(folder.path() + QStringLiteral("/Registry.ini"));
        fakes = std::make_unique<snap::TFakeServices>();
        info = std::make_unique<snap::TInfoDlg>();
        config = std::make_unique<snap::TViewModifyDlg>();
        BeforeCreate();
        Create();
    }

    // A main window with the dialogs the program would hand it, shown and active.
    void Create()
    {
        form = std::make_unique<snap::TMainForm>(fakes->services);
        dialogs.InfoDlg = info.get();
        dialogs.ViewModifyDlg = config.get();
        form->HandOver(dialogs);
        form->show();
        form->activateWindow();
        Pump(5);
    }

    void TearDown() override
    {
        Destroy();
        config.reset();
        info.reset();
        snap::TMessageSeam::Remove();
        snap::TFileDialogSeam::Remove();
        snap::TRegistry::SetFileName(QString());
        screen.reset();
        app.reset();
    }

    virtual void BeforeCreate() {}

    // Destroyed as it stands, shown: hiding it first would spare its destructor the signals the
    // client area sends while a shown window is torn down.
    void Destroy()
    {
        form.reset();
        Pump();
    }

    // Runs a menu item exactly as a click on it does.
    void Click(snap::TMainItem item)
    {
        QAction* a = form->Item(item);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString() << " is disabled";
        a->trigger();
        Pump();
    }
    void Press(snap::TMainButton button)
    {
        QToolButton* b = form->Button(button);
        ASSERT_NE(b, nullptr);
        b->click();
        Pump();
    }

    // The window's parts as a user meets them.
    snap::TStatusBar* StatusBar() const
    {
        return qobject_cast<snap::TStatusBar*>(form->statusBar());
    }
    QString Panel(int i) const { return StatusBar()->PanelText(i); }
    QMdiArea* ClientArea() const { return qobject_cast<QMdiArea*>(form->centralWidget()); }
    // The image window made last (by New, Open, Paste or a capture), while it stands.
    snap::TMDIChild* Newest() const { return NewestImageWindow(*form); }
    // Makes child the active image window, as a click on it does.
    void Activate(snap::TMDIChild* child)
    {
        ClientArea()->setActiveSubWindow(child->SubWindow());
        Pump();
    }
    // The main window active again after another window had the focus: it reads the settings
    // file then, as at every activation of its own (with no image window active).
    void Reactivate()
    {
        QWidget other;
        other.show();
        other.activateWindow();
        Pump(5);
        form->activateWindow();
        Pump(5);
    }
    // The name the Information command shows: the file-name part of the current image's name,
    // in lower case.
    QString InformationName()
    {
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        Click(snap::TMainItem::Information1);
        // Back in the main window, as the window manager brings the user back after a dialog.
        form->activateWindow();
        Pump(5);
        return info->edName->text();
    }
    // The [Program Options] as the main window writes them when it closes: File, Exit.
    snap::TProgramOptions WrittenAtExit()
    {
        Click(snap::TMainItem::FileExitItem);
        return snap::TProgramOptions::Load(snap::TIniFile(Ini()));
    }
    QString Ini() const { return folder.path() + QStringLiteral("/Snapholme.Ini"); }
    void WriteIni(const QByteArray& text)
    {
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadIni() const
    {
        QFile f(Ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<snap::TShownMessage>& Shown() { return snap::TMessageSeam::Shown(); }

    QTemporaryDir folder;
    std::unique_ptr<snap::TApplication> app;
    std::unique_ptr<snap::TScreen> screen;
    TFakeClock* clock = nullptr;
    std::unique_ptr<snap::TFakeServices> fakes;
    std::unique_ptr<snap::TInfoDlg> info;
    std::unique_ptr<snap::TViewModifyDlg> config;
    snap::TMainDialogs dialogs; // what Create hands the window
    std::unique_ptr<snap::TMainForm> form;
};

} // namespace snaptest
