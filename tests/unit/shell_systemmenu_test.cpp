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
    QMenu* BarMenu(const char* name) const
    {
        QAction* a = form->Item(name);
        return a ? a->menu() : nullptr;
    }
    QMenu* System() const { return form->SystemMenu->Menu(); }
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
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form->SystemMenuButton);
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
    ASSERT_TRUE(form->SystemMenuButton->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    QMenu* opened = nullptr;
    QTimer::singleShot(50, [&] {
        opened = Open();
        CloseAll();
    });
    QTest::keyClick(form->SystemMenuButton, Qt::Key_Space);
    EXPECT_EQ(opened, System());
}

TEST_F(SystemMenuTest, ArrowKeysWalkFromHelpToTheSystemMenuToFile)
{
    QMenu* file = BarMenu("File1");
    QMenu* help = BarMenu("Help1");
    ASSERT_TRUE(file && help);
    form->menuBar()->setActiveAction(form->Item("File1"));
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
    EXPECT_EQ(Open(), BarMenu("EditMnu1"));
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
    for (TSystemMenu* menu : {form->SystemMenu, form->TaskbarMenu})
        EXPECT_EQ(checkable(menu), QStringList()) << menu->objectName().toStdString();
    form->SystemMenu->Choose(cmAlwaysOnTop);
    for (TSystemMenu* menu : {form->SystemMenu, form->TaskbarMenu})
        EXPECT_EQ(checkable(menu), QStringList({"&Always On Top+"}))
            << menu->objectName().toStdString();
    // Chosen from the menu itself, the click does not take the mark away by itself.
    form->SystemMenu->ActionOf(cmAlwaysOnTop)->trigger();
    Pump();
    EXPECT_FALSE(form->OnTop);
    for (TSystemMenu* menu : {form->SystemMenu, form->TaskbarMenu})
        EXPECT_EQ(checkable(menu), QStringList()) << menu->objectName().toStdString();
}

} // namespace
