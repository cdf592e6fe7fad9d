// Qt's own texts follow the user's language where Qt's translations are installed; a language
// without one leaves them in English and is no error.

#include "toolkit/forms/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace snap;

namespace {

QString CancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

TEST(QtTranslationsTest, StandardButtonsFollowTheLanguageWhereATranslationIsInstalled)
{
    // Walloon: Qt has no translation for it
    EXPECT_FALSE(InstallQtTranslations(*qApp, QLocale(QLocale::Walloon)));
    EXPECT_EQ(CancelText(), QStringLiteral("Cancel"));

    // qt6-translations-l10n, which the package recommends and the test machine has
    ASSERT_TRUE(InstallQtTranslations(*qApp, QLocale(QStringLiteral("de_DE"))));
    EXPECT_EQ(CancelText(), QStringLiteral("Abbrechen"));
}

} // namespace
