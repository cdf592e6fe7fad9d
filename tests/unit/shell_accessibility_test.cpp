// What a screen reader meets: every object it reaches, hidden ones included as AT-SPI lists
// them, has a fitting role and a name a person would say.

#include "MainFormFixture.h"

#include "dialogs/About.h"
#include "dialogs/CompDlg.h"
#include "dialogs/Showcfg.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/forms/Accessible.h"
#include "toolkit/forms/SystemMenu.h"
#include "toolkit/help/HelpViewer.h"

#include <QAccessible>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace {

using snaptest::MainFormTest;

// One visited object, with role and name copied during the walk so that the checks work on plain
// values afterwards. Path exists for failure messages; ObjectName is empty when the interface has
// no QObject behind it.
struct TFound {
    QString Path;
    QString ObjectName;
    QAccessible::Role Role;
    QString Name;
};

// Walks depth first and lists a parent ahead of its children. A null root gives an empty list, so
// callers that need proof of a real walk must check the size.
QList<TFound> Reachable(QAccessibleInterface* root)
{
    QList<TFound> found;
    // A std::function rather than a plain lambda, because the body calls itself through the
    // captured reference.
    std::function<void(QAccessibleInterface*, const QString&, int)> walk = [&](QAccessibleInterface*
                                                                                   a,
                                                                               const QString& path,
                                                                               int depth) {
        // child() may return null, and the depth limit ends the walk if the tree ever loops back
        // on itself. The root is at depth 0, so objects down to depth 30 are still recorded.
        if (!a || depth > 30)
            return;
        const QString name = a->text(QAccessible::Name);
        // Each step adds "/name<class objectName>" to the parent's path. A root named "App" of
        // class QApplication with no object name becomes "/App<QApplication >", and its children
        // continue from there.
        const QString here =
            path + QLatin1Char('/') + name + QLatin1Char('<') +
            QString::fromLatin1(a->object() ? a->object()->metaObject()->className() : "") +
            QLatin1Char(' ') + (a->object() ? a->object()->objectName() : QString()) +
            QLatin1Char('>');
        found.append({here, a->object() ? a->object()->objectName() : QString(), a->role(), name});
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i), here, depth + 1);
    };
    walk(root, QString(), 0);
    return found;
}

// Windows, bars and the controls a user operates must have a name. Other roles may be nameless,
// yet they still go through the role checks.
bool NeedsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::ToolBar:
    case QAccessible::StatusBar:
    case QAccessible::MenuBar:
    case QAccessible::LayeredPane:
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

// Uses EXPECT throughout, so one run reports each unfit object instead of stopping at the first.
void ExpectFittingRolesAndSpokenNames(const QList<TFound>& found)
{
    // Three signs of a name taken from code: joined capitalised words ("SaveAs"), a digit at the
    // end ("Exit1"), or "Btn" anywhere. "Capture Icon" passes because the space breaks the first
    // pattern, and "MDI" because no small letters follow its first capital.
    const QRegularExpression identifier(QStringLiteral("^[A-Z][a-z]+[A-Z]\\w*$|\\d$|Btn"));
    for (const TFound& f : found) {
        // Adds the object's path to any failure in this pass of the loop; without it the message
        // would not say which object failed.
        SCOPED_TRACE(f.Path.toStdString());
        // AT-SPI names these "unknown" and "filler": a screen reader cannot tell what they are.
        EXPECT_NE(f.Role, QAccessible::Grip);
        EXPECT_NE(f.Role, QAccessible::NoRole);
        // Qt's own scroll-area containers are plain fillers, as in every Qt program.
        if (!f.ObjectName.startsWith(QLatin1String("qt_scrollarea_"))) {
            EXPECT_NE(f.Role, QAccessible::Client);
        }
        if (NeedsName(f.Role)) {
            // Trimmed first, so a name made only of spaces counts as missing.
            EXPECT_FALSE(f.Name.trimmed().isEmpty());
            EXPECT_FALSE(identifier.match(f.Name).hasMatch()) << "an identifier, not a name";
        }
    }
}

TEST_F(MainFormTest, EveryObjectHasAFittingRoleAndASpokenName)
{
    const QList<TFound> found = Reachable(QAccessible::queryAccessibleInterface(qApp));
    // The checks loop over the list and would pass on an empty one, so a minimum size proves that
    // the walk really went into the windows.
    ASSERT_GT(found.size(), 40);
    ExpectFittingRolesAndSpokenNames(found);
}

TEST_F(MainFormTest, DialogsHaveFittingRolesAndSpokenNames)
{
    snap::TViewModifyDlg config;
    snap::TComp components;
    snap::TAboutBox1 about(fakes->services.System);
    // Each dialog is the root of its own walk and is hidden again before the next is shown. The
    // list only borrows the pointers: three dialogs live on the stack and the fourth stays owned
    // by the fixture.
    for (QWidget* dialog : QList<QWidget*>{&config, &components, &about, info.get()}) {
        dialog->show();
        ExpectFittingRolesAndSpokenNames(Reachable(QAccessible::queryAccessibleInterface(dialog)));
        dialog->hide();
    }
}

TEST_F(MainFormTest, ToolbarOverflowButtonIsANamedMenuButton)
{
    int seen = 0;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // QToolBarExtension is a private Qt class without a public header, so it is recognised by
        // its class name rather than by a cast.
        if (QLatin1String(w->metaObject()->className()) != QLatin1String("QToolBarExtension"))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ButtonMenu);
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("More buttons"));
        ++seen;
    }
    // If Qt renamed the class, the loop would check nothing; the exact count turns that into a
    // failure.
    EXPECT_EQ(seen, 5);
}

// The menu bar's corner buttons, reached from the window as a screen reader walks it: found by
// name under the window and pressed by their action.
TEST_F(MainFormTest, CornerButtonsAreNamedButtonsUnderTheWindow)
{
    snap::InstallAccessibleFactory();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    // Looks at direct children only, so a button nested deeper under the window would not be
    // found.
    auto find = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < window->childCount(); ++i)
            if (QAccessibleInterface* c = window->child(i); c && c->text(QAccessible::Name) == name)
                return c;
        return nullptr;
    };
    QAccessibleInterface* roll = find(QStringLiteral("Roll up"));
    QAccessibleInterface* system = find(QStringLiteral("System menu"));
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(system, nullptr);
    for (QAccessibleInterface* a : {roll, system}) {
        EXPECT_EQ(a->parent(), window);
        // Parent, index and child must agree in both directions, since a screen reader moves up
        // and down the tree by them.
        EXPECT_EQ(window->child(window->indexOfChild(a)), a);
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(roll->role(), QAccessible::Button);
    EXPECT_EQ(system->role(), QAccessible::ButtonMenu);

    // Press rolls up, and the name follows; pressed again it rolls down.
    auto* roller = form->findChild<snap::TWinRoller*>();
    ASSERT_NE(roller, nullptr);
    roll->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    snaptest::Pump();
    EXPECT_TRUE(roller->Roller());
    // Read again through the interface obtained before the press, so the name has to follow the
    // current state and not the one at creation.
    EXPECT_EQ(roll->text(QAccessible::Name), QStringLiteral("Roll down"));
    roll->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    snaptest::Pump();
    EXPECT_FALSE(roller->Roller());

    // Press opens the system menu; the caller is not held while it is open.
    QMenu* opened = nullptr;
    QTimer closer;
    // Runs on each turn of the event loop, a menu's own loop included, until a popup menu is
    // active. It then records the menu and closes it, so an open menu cannot hang the test.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (opened) {
            opened->close();
            closer.stop();
        }
    });
    // Started before the press on purpose: if the press ran the menu in a nested loop, the timer
    // would fire there and set opened, which the check right after the press would catch.
    closer.start(0);
    system->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, nullptr) << "the menu opened inside the press";
    // Bounded, so a menu that does not appear ends in a failed assertion and not in an endless
    // wait.
    for (int i = 0; i < 100 && !opened; ++i)
        snaptest::Pump();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened, form->MainSystemMenu()->Menu());
}

TEST(Accessible, HelpWindowIsAFrame)
{
    // This test runs without the main form fixture, so it installs the factory itself before
    // asking for the interface.
    snap::InstallAccessibleFactory();
    snap::THelpWindow help;
    help.setWindowTitle(QStringLiteral("Snapholme Help"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&help);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Window);
}

// A space goes in where a small letter meets a capital; names already spaced and runs of capitals
// come back unchanged.
TEST(Accessible, SpokenNameSplitsJoinedWords)
{
    EXPECT_EQ(snap::SpokenName(QStringLiteral("SaveAs")), QStringLiteral("Save As"));
    EXPECT_EQ(snap::SpokenName(QStringLiteral("Capture Icon")), QStringLiteral("Capture Icon"));
    EXPECT_EQ(snap::SpokenName(QStringLiteral("MDI")), QStringLiteral("MDI"));
}

} // namespace
