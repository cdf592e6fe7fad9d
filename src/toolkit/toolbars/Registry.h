#pragma once

// The current user's part of the registry, kept in a per-user file: one ini section per key
// path ("Software\Quorvellan\...\XToolBar1"), one line per value, every value as text.

#include <QList>
#include <QMap>
#include <QString>
#include <utility>

namespace snap {

class TRegistry {
public:
    // $XDG_CONFIG_HOME/Snapholme/Registry.ini (~/.config when unset), unless a test set its own.
    static QString FileName();
    // An empty name goes back to the per-user file.
    static void SetFileName(const QString& fileName);

    // The values of one key that are present; empty when the key, the file or its text is not
    // there or not readable.
    static QMap<QString, QString> ReadKey(const QString& key, const QStringList& names);
    // Writes the values in one replacement of the store: all of them, or none and false.
    static bool WriteKey(const QString& key, const QList<std::pair<QString, QString>>& values);
};

} // namespace snap
