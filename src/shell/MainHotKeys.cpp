// The hot keys: the keys the capture options choose, the texts that name them, and the keys
// another program held that become the program's when it lets go.

#include "shell/Main.h"

#include "capture/CaptureController.h"
#include "dialogs/About.h"
#include "dialogs/CaptureOptions.h"
#include "shell/MainItems.h"
#include "toolkit/components/SysHot.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/core/Log.h"
#include "toolkit/forms/StatusBar.h"
#include "toolkit/help/HelpViewer.h"

#include <QAction>
#include <QKeySequence>
#include <QRegularExpression>

namespace snap {

namespace {

constexpr TMainItem kHotKeyItems[] = {TMainItem::Desktop1, TMainItem::Area1,
                                      TMainItem::CaptureWindoworControl1, TMainItem::CaptureIcon1};

// The keys said as a list: "F7", "F7 and F9", "F7, F9 and F10".
QString KeyList(const QStringList& keys)
{
    if (keys.size() <= 1)
        return keys.value(0);
    return keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           keys.last();
}

} // namespace

QString TMainForm::HotKeyText(int index) const
{
    const int key = SysHotKey1 ? SysHotKey1->Key(index) : 0;
    return key ? QKeySequence(key).toString(QKeySequence::NativeText) : QStringLiteral("none");
}

QString TMainForm::HotKeySummary() const
{
    return QStringLiteral("Capture Desktop: %1  Area: %2  Window: %3  Icon: %4")
        .arg(HotKeyText(0), HotKeyText(1), HotKeyText(2), HotKeyText(3));
}

QString TMainForm::FocusOnlyHotKeys() const
{
    QStringList keys;
    for (int index = 0; index < 4; ++index)
        if (SysHotKey1 && SysHotKey1->Key(index))
            keys << HotKeyText(index);
    if (keys == QStringList{QStringLiteral("F7"), QStringLiteral("F8"), QStringLiteral("F9"),
                            QStringLiteral("F10")})
        return QStringLiteral("F7 to F10 capture only while Snapholme32 has the focus");
    if (keys.isEmpty())
        return {};
    return QStringLiteral("%1 %2 only while Snapholme32 has the focus")
        .arg(KeyList(keys),
             keys.size() == 1 ? QStringLiteral("captures") : QStringLiteral("capture"));
}

void TMainForm::RegisterHotKeys()
{
    const TCaptureOptions options = TCaptureOptions::Load(TIniFile(SettingsFile()));
    // Where the session has no global keys, no program can let one go.
    SysHotKey1->SetRetrying(services_.Capabilities.GlobalHotKeys);
    for (const TCaptureCommand& c : kCaptureCommands)
        SysHotKey1->AddHotKey(options.HotKeys[static_cast<int>(c.Kind)]);
    SysHotKey1->OnTakenOver = [this](const QList<int>& indexes) {
        QStringList keys;
        for (int index : indexes)
            keys << HotKeyText(index);
        const QString text =
            QStringLiteral("%1 %2 free again: %3 from any program")
                .arg(KeyList(keys), keys.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                     keys.size() == 1 ? QStringLiteral("it captures")
                                      : QStringLiteral("they capture"));
        qCInfo(lcShell, "%s", qUtf8Printable(text));
        StatusBar->SetPanelText(0, text);
        HotKeysChanged();
    };
    HotKeysChanged();
}

void TMainForm::UseHotKeys(const std::array<int, 4>& keys)
{
    QList<int> ordered;
    for (const TCaptureCommand& c : kCaptureCommands)
        ordered << keys[static_cast<int>(c.Kind)];
    SysHotKey1->SetKeys(ordered);
    HotKeysChanged();
    // Told once for this choice; the retries say nothing until a key comes free.
    if (services_.Capabilities.GlobalHotKeys)
        if (const QString taken = TakenHotKeys(); !taken.isEmpty()) {
            qCWarning(lcShell, "%s", qUtf8Printable(taken));
            StatusBar->SetPanelText(0, taken);
        }
}

void TMainForm::HotKeysChanged()
{
    if (!SysHotKey1)
        return;
    // The menu short cuts are the same keys, so the old key does nothing in the main window.
    for (int index = 0; index < 4; ++index)
        if (QAction* item = Item(kHotKeyItems[index]))
            item->setShortcut(QKeySequence(SysHotKey1->Key(index)));
    if (WinRoller1 && WinRoller1->Roller())
        setWindowTitle(HotKeySummary());
    if (Dialogs.AboutBox1) {
        QString line = HotKeySummary();
        if (!services_.Capabilities.GlobalHotKeys) {
            if (const QString focusOnly = FocusOnlyHotKeys(); !focusOnly.isEmpty())
                line += QLatin1Char('\n') + focusOnly;
        } else if (const QString taken = TakenHotKeys(); !taken.isEmpty())
            line += QLatin1Char('\n') + taken;
        Dialogs.AboutBox1->SetHotKeys(line);
    }
    if (Dialogs.Help) {
        // The help names the keys as F7 to F10; it names the ones in use.
        QStringList now;
        for (int index = 0; index < 4; ++index)
            now << HotKeyText(index).toHtmlEscaped();
        Dialogs.Help->SetTextFilter([now](const QString& html) {
            static const QRegularExpression keys(QStringLiteral("\\bF(7|8|9|10)\\b"));
            QString out;
            qsizetype at = 0;
            for (auto it = keys.globalMatch(html); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                out += QStringView(html).mid(at, m.capturedStart() - at);
                out += now.value(m.captured(1).toInt() - 7);
                at = m.capturedEnd();
            }
            out += QStringView(html).mid(at);
            return out;
        });
    }
}

} // namespace snap
