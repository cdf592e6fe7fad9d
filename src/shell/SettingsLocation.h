#pragma once

// Where the settings file lives: beside the program while its folder takes new files, else in
// the user's configuration folder, so that an install under /usr can still be quit.

#include <QString>

namespace snap {

// $XDG_CONFIG_HOME/snapholme32/ (~/.config/snapholme32/ when unset or not absolute), ending in
// a slash.
QString UserSettingsFolder();

// exeFolder (ending in a slash) + "Snapholme.Ini" where a file can be made in that folder, else
// the same name in UserSettingsFolder(), whose folder is made when missing.
QString ChooseSettingsFile(const QString& exeFolder);

} // namespace snap
