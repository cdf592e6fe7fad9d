/*
 * Finds Qt's own translation for a locale in the folder the Qt library reports and installs it on
 * the application; the result tells whether it took effect.
 */
#include "toolkit/forms/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace snap {

namespace {
Q_LOGGING_CATEGORY(lcTranslations, "snap.forms.translations")
}

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        // English needs none; any other language without one is worth a line.
        if (locale.language() != QLocale::English && locale.language() != QLocale::C)
            qCInfo(lcTranslations, "no Qt translation for %s in %s", qUtf8Printable(locale.name()),
                   qUtf8Printable(folder));
        // The application is already its parent, so without this the unused translator would
        // linger until the application object goes.
        delete translator;
        return false;
    }
    return true;
}

} // namespace snap
