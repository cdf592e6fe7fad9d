#include "shell/SettingsLocation.h"

#include "toolkit/core/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace snap {

namespace {
Q_LOGGING_CATEGORY(lcSettingsLocation, "snap.shell.settings")
const QString kFileName = QStringLiteral("Snapholme.Ini");
} // namespace

QString UserSettingsFolder()
{
    // The base directory rules: a relative XDG_CONFIG_HOME is ignored.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/snapholme32/");
}

QString ChooseSettingsFile(const QString& exeFolder)
{
    // The same test the writer's own checks make: no write bit means read-only, even for root,
    // and a read-only mount fails access() for everyone.
    if (QFileInfo(exeFolder).isDir() && !WriteProtected(exeFolder))
        return exeFolder + kFileName;
    const QString folder = UserSettingsFolder();
    qCInfo(lcSettingsLocation, "the program's folder %s is read-only: settings in %s",
           qUtf8Printable(exeFolder), qUtf8Printable(folder));
    // Made as mkdir makes it; if that fails, the write says so with its own message.
    if (!QDir().mkpath(folder))
        qCWarning(lcSettingsLocation, "the settings folder %s could not be made",
                  qUtf8Printable(folder));
    return folder + kFileName;
}

} // namespace snap
