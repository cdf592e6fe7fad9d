/*
 * Keeps named text values in an ini file, with the key path as the section name. ReadKey and
 * WriteKey look the file name up on each call, so a name set through SetFileName counts from the
 * next call on. No values are held here between calls.
 */
#include "toolkit/toolbars/Registry.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/IniFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace snap {

namespace {

QString& Override()
{
    static QString fileName;
    return fileName;
}

// No value can hold a line break, so this default tells a missing value from an empty one.
const QString kMissing = QStringLiteral("\n");

} // namespace

QString TRegistry::FileName()
{
    if (!Override().isEmpty())
        return Override();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Snapholme/Registry.ini");
}

void TRegistry::SetFileName(const QString& fileName)
{
    Override() = fileName;
}

QMap<QString, QString> TRegistry::ReadKey(const QString& key, const QStringList& names)
{
    QMap<QString, QString> values;
    const TIniFile ini(FileName());
    for (const QString& name : names) {
        // A value stored empty stays in the map and only a missing one is left out; TXToolBar
        // needs this, as its empty DockedTo means floating.
        const QString value = ini.ReadString(key, name, kMissing);
        if (value != kMissing)
            values.insert(name, value);
    }
    return values;
}

bool TRegistry::WriteKey(const QString& key, const QList<std::pair<QString, QString>>& values)
{
    const QString fileName = FileName();
    // The directory may not exist before the first write; mkpath also succeeds when it does.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    TIniFile ini(fileName);
    try {
        ini.WriteStrings(key, values);
    } catch (const EIniFileException&) {
        return false;
    }
    return true;
}

} // namespace snap
