#pragma once

#include "platform/services/PlatformServices.h"

#include <QStringList>
#include <memory>

class QApplication;
class QDBusConnection;

namespace snap {

class TAboutBox1;
class TCaptureOptionsDlg;
class TComp;
class TInfoDlg;
class TSplashForm;
class TViewModifyDlg;

class TMainForm;
class THelpSystem;
class TSessionBusName;

// Everything the program block creates, destroyed in reverse order at the end.
struct TProgram {
    std::unique_ptr<THelpSystem> Help;
    std::unique_ptr<TSplashForm> Splash;
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TAboutBox1> About;
    std::unique_ptr<TComp> Comp;
    std::unique_ptr<TInfoDlg> Info;
    std::unique_ptr<TViewModifyDlg> ViewModify;
    std::unique_ptr<TCaptureOptionsDlg> CaptureOptions;
    // The start-up forms in the order they were created, for the record.
    QStringList Created;
    ~TProgram();
};

// Start-up up to the message loop: the splash, title and help file, the main window, the
// dialogs that live for the whole run, the splash hidden. Needs the application objects.
std::unique_ptr<TProgram> StartProgram(TPlatformServices services);

// The main window's captures and Open for other processes, under the program's name on bus.
std::unique_ptr<TSessionBusName> OfferOnBus(TMainForm& main, const QDBusConnection& bus);

// The whole program: set up the application, start up, run the message loop; the exit code.
int RunProgram(int argc, char** argv);

} // namespace snap
