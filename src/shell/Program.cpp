#include "shell/Program.h"

#include "capture/IDlgUt.h"
#include "platform/forms/Forms.h"
#include "platform/x11/X11Services.h"
#include "shell/Main.h"

#include <QApplication>
#include <cstdio>

namespace snap {

int RunProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Snapholme"));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr,
                     "Snapholme32 Lite needs an X11 display (the Qt platform \"xcb\"); "
                     "this session offers \"%s\".\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    TApplication application;
    TScreen screen;

    application.HelpFile = QStringLiteral("SNAPHOLME.hlp");
    application.Title = QStringLiteral("Snapholme");

    int code = 0;
    {
        TMainForm mainForm(MakeX11Services());
        mainForm.show();
        TInfoDlg infoDlg;
        InfoDlg = &infoDlg;
        code = QApplication::exec();
        InfoDlg = nullptr;
    }
    return code;
}

} // namespace snap
