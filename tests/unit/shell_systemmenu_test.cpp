// The main window's system menu as a keyboard and screen-reader user meets it: the button left
// of the File menu is named and described, takes the focus first, opens with the keyboard and
// stands between the Help and File menus in the menu bar's arrow-key order; its items are
// plain, with a check mark only on Always On Top while it is on.

#include "MainFormFixture.h"
#include "capture/SystemCommands.h"

#include "toolkit/forms/SystemMenu.h"

#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using namespace snap;
using namespace snaptest;

namespace {

class SystemMenuTest : public MainFormTest {
protected:
    QMenu* BarMenu(TMainMenu menu) const { return form->Menu(menu); }
    QToolButton* Button() const
    {
        return qobject_cast<QToolButton*>(form->menuBar()->cornerWidget(Qt::TopLeftCorner));
    }
    QMenu* System() const { return form->MainSystemMenu()->Menu(); }
    // The menu that is open now, or none.
    static QMenu* Open() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void CloseAll()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        Pump();
    }
};

TEST_F(SystemMenuTest, TheButtonIsNamedDescribedAndFirstInTheTabOrder)
{
    ASSERT_NE(Button(), nullptr);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), "System menu");
    EXPECT_TRUE(button->text(QAccessible::Description).contains("always on top"))
        << button->text(QAccessible::Description).toStdString();
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(button->state().focusable);

    // Tab from the window's start lands on it first; Space opens its menu.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QTest::keyClick(form.get(), Qt::Key_Tab);
    ASSERT_TRUE(Button()->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    QMenu* opened = nullptr;
    QTimer::singleShot(50, [&] {
        opened = Open();
        CloseAll();
    });
    QTest::keyClick(Button(), Qt::Key_Space);
    EXPECT_EQ(opened, System());
}

TEST_F(SystemMenuTest, ArrowKeysWalkFromHelpToTheSystemMenuToFile)
{
    QMenu* file = BarMenu(TMainMenu::File1);
    QMenu* help = BarMenu(TMainMenu::Help1);
    ASSERT_TRUE(file && help);
    form->menuBar()->setActiveAction(file->menuAction());
    Pump();
    ASSERT_EQ(Open(), file);

    QTest::keyClick(file, Qt::Key_Left);
    Pump();
    EXPECT_EQ(Open(), System());
    EXPECT_FALSE(file->isVisible());
    QTest::keyClick(System(), Qt::Key_Right);
    Pump();
    EXPECT_EQ(Open(), file);
    QTest::keyClick(file, Qt::Key_Left);
    Pump();
    QTest::keyClick(System(), Qt::Key_Left);
    Pump();
    EXPECT_EQ(Open(), help);
    QTest::keyClick(help, Qt::Key_Right);
    Pump();
    EXPECT_EQ(Open(), System());
    // Within the bar's own menus the arrows work as ever.
    QTest::keyClick(System(), Qt::Key_Right);
    Pump();
    QTest::keyClick(file, Qt::Key_Right);
    Pump();
    EXPECT_EQ(Open(), BarMenu(TMainMenu::EditMnu1));
    CloseAll();
}

TEST_F(SystemMenuTest, ItemsArePlainAndOnlyAlwaysOnTopCarriesAMarkWhileOn)
{
    auto checkable = [](TSystemMenu* menu) {
        QStringList marked;
        for (QAction* a : menu->Menu()->actions())
            if (a->isCheckable())
                marked << a->text() + (a->isChecked() ? "+" : "-");
        return marked;
    };
    for (TSystemMenu* menu : {form->MainSystemMenu(), form->TaskbarSystemMenu()})
        EXPECT_EQ(checkable(menu), QStringList()) << menu->objectName().toStdString();
    form->MainSystemMenu()->Choose(cmAlwaysOnTop);
    for (TSystemMenu* menu : {form->MainSystemMenu(), form->TaskbarSystemMenu()})
        EXPECT_EQ(checkable(menu), QStringList({"&Always On Top+"}))
            << menu->objectName().toStdString();
    // Chosen from the menu itself, the click does not take the mark away by itself.
    form->MainSystemMenu()->ActionOf(cmAlwaysOnTop)->trigger();
    Pump();
    EXPECT_FALSE(fakes->windowManager->IsStayOnTop(form.get()));
    for (TSystemMenu* menu : {form->MainSystemMenu(), form->TaskbarSystemMenu()})
        EXPECT_EQ(checkable(menu), QStringList()) << menu->objectName().toStdString();
}

} // namespace
