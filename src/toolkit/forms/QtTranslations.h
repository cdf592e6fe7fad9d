#pragma once

// Qt's own texts (the file, print and colour dialogs, the standard buttons) in the user's
// language, from Qt's translations where they are installed; the program's texts are its own.

#include <QLocale>

class QCoreApplication;

namespace snap {

// Loads "qt_" + the locale's language from Qt's translations folder into app; false, with a
// log line, where no translation is installed for it (Qt's English texts stay).
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

} // namespace snap
