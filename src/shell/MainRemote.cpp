// The main window and what lies outside it: work from the command line and the session bus,
// and the hot keys others hold.

#include "shell/Main.h"

#include "capture/CaptureController.h"
#include "toolkit/components/SysHot.h"
#include "toolkit/forms/Forms.h"

#include <QKeySequence>

namespace snap {

// Work that comes before the first activation finds the settings read, as a menu command would.
void TMainForm::ReadSettingsOnce()
{
    if (!settingsLoaded_)
        LoadSettings();
}

void TMainForm::RunCapture(TCaptureKind kind)
{
    Application->Guard([this, kind] {
        ReadSettingsOnce();
        Capture(kind);
    });
}

void TMainForm::OpenFiles(const QStringList& paths)
{
    Application->Guard([this] { ReadSettingsOnce(); });
    // One error box for each file that fails; the others still open.
    for (const QString& path : paths)
        Application->Guard([this, path] { OpenFile(path); });
}

QString TMainForm::TakenHotKeys() const
{
    QStringList taken;
    for (int index : SysHotKey1->Missing())
        taken << HotKeyText(index);
    if (taken.isEmpty())
        return {};
    const QString keys = taken.size() == 1
                             ? taken.first()
                             : taken.mid(0, taken.size() - 1).join(QStringLiteral(", ")) +
                                   QStringLiteral(" and ") + taken.last();
    return QStringLiteral("%1 %2 held by another program or the desktop's key settings: %3 "
                          "only while Snapholme32 has the focus")
        .arg(keys, taken.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             taken.size() == 1 ? QStringLiteral("it captures") : QStringLiteral("they capture"));
}

} // namespace snap
