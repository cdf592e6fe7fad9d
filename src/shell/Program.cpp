#include "shell/Program.h"

#include "platform/forms/Forms.h"
#include "platform/services/FakeServices.h"
#include "shell/Main.h"

#include <QApplication>

namespace snap {

int RunProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Snapholme"));
    TApplication application;
    TScreen screen;

    application.HelpFile = QStringLiteral("SNAPHOLME.hlp");
    application.Title = QStringLiteral("Snapholme");

    static TFakeServices fakes;
    int code = 0;
    {
        TMainForm mainForm(fakes.services);
        mainForm.show();
        code = QApplication::exec();
    }
    return code == 0 ? 0 : code;
}

} // namespace snap
