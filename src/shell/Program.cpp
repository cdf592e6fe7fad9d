#include "shell/Program.h"

#include "capture/IDlgUt.h"
#include "dialogs/About.h"
#include "dialogs/CaptureOptions.h"
#include "dialogs/CompDlg.h"
#include "dialogs/Showcfg.h"
#include "dialogs/Splash.h"
#include "documents/Iinfo16.h"
#include "documents/Iinfo256.h"
#include "formats/graphics/Metafile.h"
#include "platform/loader/PlatformLoader.h"
#include "platform/services/DisplayProbe.h"
#include "shell/CommandLine.h"
#include "shell/Main.h"
#include "shell/SessionBus.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/QtTranslations.h"
#include "toolkit/help/HelpViewer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace snap {

TProgram::~TProgram()
{
    CaptureOptions.reset();
    ViewModify.reset();
    Info.reset();
    Comp.reset();
    About.reset();
    Main.reset();
    Splash.reset();
    Help.reset();
}

std::unique_ptr<TProgram> StartProgram(TPlatformServices services)
{
    auto program = std::make_unique<TProgram>();
    program->Help = std::make_unique<THelpSystem>();
    // Until the first help command the application's help file is the bare name, found in the
    // program's folder.
    program->Help->SetHelpFileProvider([] { return Application->HelpFile; });

    program->Splash = std::make_unique<TSplashForm>();
    program->Splash->ShowNow();
    Application->SplashShownTick = Application->GetTickCount();
    program->Created.append(QStringLiteral("SplashForm"));

    // Metafiles come up at their natural size on this display, in its device pixels (an image
    // window shows a picture pixel as one of them).
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        TMetafile::SetScreenPixelsPerInch(
            qRound(primary->logicalDotsPerInchY() * primary->devicePixelRatio()));

    Application->HelpFile = QStringLiteral("SNAPHOLME.hlp");
    Application->Title = QStringLiteral("Snapholme");

    auto system = services.System;
    program->Main = std::make_unique<TMainForm>(std::move(services));
    program->Main->show();
    program->Created.append(QStringLiteral("MainForm"));
    TMainDialogs dialogs;
    dialogs.Help = program->Help.get();

    // Each creation runs on its own: an error shows the standard box and start-up goes on.
    Application->Guard([&] {
        program->About = std::make_unique<TAboutBox1>(system);
        dialogs.AboutBox1 = program->About.get();
        program->Created.append(QStringLiteral("AboutBox1"));
    });
    Application->Guard([&] {
        program->Comp = std::make_unique<TComp>();
        dialogs.Comp = program->Comp.get();
        program->Created.append(QStringLiteral("Comp"));
    });
    Application->Guard([&] {
        program->Info = std::make_unique<TInfoDlg>();
        dialogs.InfoDlg = program->Info.get();
        program->Created.append(QStringLiteral("InfoDlg"));
    });
    Application->Guard([&] {
        program->ViewModify = std::make_unique<TViewModifyDlg>();
        dialogs.ViewModifyDlg = program->ViewModify.get();
        program->Created.append(QStringLiteral("ViewModifyDlg"));
    });
    Application->Guard([&] {
        program->CaptureOptions = std::make_unique<TCaptureOptionsDlg>();
        dialogs.CaptureOptionsDlg = program->CaptureOptions.get();
        program->Created.append(QStringLiteral("CaptureOptionsDlg"));
    });

    program->Main->HandOver(dialogs);

    program->Splash->HideForGood();
    return program;
}

namespace {

TRemoteTarget MainWindowTarget(TMainForm& main)
{
    return {[&main](TCaptureKind kind) { main.RunCapture(kind); },
            [&main](const QStringList& paths) { main.OpenFiles(paths); }};
}

} // namespace

std::unique_ptr<TSessionBusName> OfferOnBus(TMainForm& main, const QDBusConnection& bus)
{
    return std::make_unique<TSessionBusName>(MainWindowTarget(main), bus);
}

namespace {

// A second launch: the work goes to the program that runs already. Only a core application is
// made for it, so this needs no display; -1 when this launch is to start the program itself.
int HandOver(const QList<TRemoteCommand>& commands, char* program)
{
    int argc = 1;
    char* argv[] = {program, nullptr};
    const QCoreApplication core(argc, argv);
    const QString connection = QStringLiteral("snapholme32-handover");
    QString error;
    THandOver handed = THandOver::NoProgram;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        handed = HandToRunningProgram(commands, bus, &error);
    }
    QDBusConnection::disconnectFromBus(connection);
    if (handed == THandOver::Delivered)
        return 0;
    if (handed == THandOver::Failed) {
        std::fprintf(stderr, "snapholme32: %s\n", qPrintable(error));
        return 1;
    }
    return -1;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine line = ParseCommandLine(args, QDir::currentPath());
    switch (line.Action) {
    case TCommandLine::TAction::Help:
        std::fputs(qPrintable(HelpText()), stdout);
        return 0;
    case TCommandLine::TAction::Version:
        std::fputs(qPrintable(VersionText()), stdout);
        return 0;
    case TCommandLine::TAction::Fail:
        std::fprintf(stderr, "%s\n", qPrintable(line.Error));
        return 2;
    case TCommandLine::TAction::Start:
        break;
    }
    if (!line.Commands.isEmpty()) {
        const int handed = HandOver(line.Commands, argv[0]);
        if (handed >= 0)
            return handed;
    }

    // Without any display, or without the Qt platform asked for, Qt would abort; say what is
    // missing and end with a status instead.
    const TDisplayEnvironment display = TDisplayEnvironment::FromProcess(argc, argv);
    const QStringList platforms = InstalledQtPlatforms(display);
    QString missing = MissingPlatform(display, platforms);
    if (missing.isEmpty())
        missing = MissingDisplay(display, platforms);
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    ChooseQtPlatform(display);
    TPlatformFailureExit platformFailure;
    QApplication app(argc, argv);
    platformFailure.Release();
    // A platform may start and still find no screen (a frame buffer that cannot be opened);
    // Qt would abort at the first window.
    if (!QGuiApplication::primaryScreen()) {
        std::fprintf(stderr,
                     "Snapholme32 Lite cannot start: the Qt platform \"%s\" finds no screen to "
                     "show its windows on.\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Snapholme"));
    InstallQtTranslations(app);
    // Names the desktop entry, so a Wayland compositor and the taskbar find the program's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvellan.snapholme32"));
    QApplication::setQuitOnLastWindowClosed(false);
    TApplication application;
    TScreen screen;
    // What cannot work in this session is refused by the command that needs it, with reason.
    TPlatformServices services = LoadPlatformServices();

    // Qt cannot paint on a display of 256 colours or fewer: say so instead of showing a
    // program that never paints.
    const int bits = services.Display ? services.Display->BitsPerPixel() : 32;
    if (bits <= 8) {
        const QString notice = bits <= 4 ? PaletteInfo16Text() : PaletteInfo256Text();
        std::fprintf(stderr,
                     "%s\n\nThis display runs at %d bits per pixel, which is not "
                     "supported: set the display to 16 bits per pixel or more.\n",
                     qPrintable(notice), bits);
        return 2;
    }

    // The name is held from before the main window is made (a launch that finds it then waits
    // for it); what comes meanwhile waits for the main window.
    TSessionBusName bus(TRemoteTarget{}, QDBusConnection::sessionBus());
    auto program = StartProgram(std::move(services));
    TMainForm* main = program->Main.get();
    bus.SetTarget(MainWindowTarget(*main));
    // This launch's own work, once the message loop runs, in the order it was given.
    QTimer::singleShot(0, main, [main, commands = line.Commands] {
        for (const TRemoteCommand& command : commands) {
            if (command.Type == TRemoteCommand::TType::Open)
                main->OpenFiles(command.Paths);
            else
                main->RunCapture(command.Kind);
        }
    });
    return QApplication::exec();
}

} // namespace snap
