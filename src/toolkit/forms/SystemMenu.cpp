#include "toolkit/forms/SystemMenu.h"

#include "toolkit/forms/Forms.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace snap {

namespace {
const char* const kCommand = "snapCommand";
}

TSystemMenu::TSystemMenu(QWidget* window, const QString& objectName, QObject* parent)
    : QObject(parent), window_(window), menu_(new QMenu(window))
{
    setObjectName(objectName);
    menu_->setObjectName(objectName);
    menu_->setAccessibleName(QStringLiteral("System menu"));
    connect(menu_, &QMenu::aboutToShow, this, &TSystemMenu::UpdateStates);
}

TSystemMenu::~TSystemMenu() = default;

void TSystemMenu::Add(int command, const QString& caption)
{
    InsertMenu(static_cast<int>(menu_->actions().size()), command, caption);
}

void TSystemMenu::AddFrameItems()
{
    Add(SC_RESTORE, QStringLiteral("&Restore"));
    Add(SC_MOVE, QStringLiteral("&Move"));
    Add(SC_SIZE, QStringLiteral("&Size"));
    Add(SC_MINIMIZE, QStringLiteral("Mi&nimize"));
    Add(SC_MAXIMIZE, QStringLiteral("Ma&ximize"));
    Add(0, QString());
    Add(SC_CLOSE, QStringLiteral("&Close"));
    if (QAction* close = ActionOf(SC_CLOSE))
        close->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
}

void TSystemMenu::AddTaskbarItems()
{
    Add(SC_RESTORE, QStringLiteral("&Restore"));
    Add(SC_MINIMIZE, QStringLiteral("Mi&nimize"));
    Add(0, QString());
    Add(SC_CLOSE, QStringLiteral("&Close"));
}

void TSystemMenu::InsertMenu(int position, int command, const QString& caption)
{
    const auto actions = menu_->actions();
    QAction* before = position >= 0 && position < actions.size() ? actions.at(position) : nullptr;
    auto* action = new QAction(caption, menu_);
    action->setProperty(kCommand, command);
    if (caption.isEmpty()) {
        action->setSeparator(true);
    } else {
        action->setCheckable(true);
        action->setChecked(false);
        connect(action, &QAction::triggered, this, [this, command] {
            // The check mark belongs to the program, not to the click.
            if (QAction* a = ActionOf(command))
                a->setChecked(a->property("snapChecked").toBool());
            Choose(command);
        });
    }
    menu_->insertAction(before, action);
}

bool TSystemMenu::CheckMenuItem(int command, bool checked)
{
    QAction* a = ActionOf(command);
    if (!a)
        return false;
    a->setProperty("snapChecked", checked);
    a->setChecked(checked);
    return true;
}

QList<TSystemMenu::Item> TSystemMenu::Items() const
{
    QList<Item> items;
    for (QAction* a : menu_->actions())
        items.append(Item{a->property(kCommand).toInt(), a->text(), a->isSeparator(),
                          a->property("snapChecked").toBool(), a->isEnabled()});
    return items;
}

QAction* TSystemMenu::ActionOf(int command) const
{
    for (QAction* a : menu_->actions())
        if (!a->isSeparator() && a->property(kCommand).toInt() == command)
            return a;
    return nullptr;
}

void TSystemMenu::Choose(int command)
{
    TMessage msg{WM_SYSCOMMAND, command, 0, window_};
    auto action = [this, command] { WindowAction(command); };
    if (Application)
        Application->Guard([&] { Application->Dispatch(msg, action); });
    else
        action();
}

void TSystemMenu::WindowAction(int command)
{
    QWidget* w = window_;
    if (!w)
        return;
    switch (command) {
    case SC_RESTORE:
        if (Application && Application->Minimized())
            Application->Restore();
        w->showNormal();
        w->activateWindow();
        break;
    case SC_MOVE:
        if (QWindow* h = w->windowHandle())
            h->startSystemMove();
        break;
    case SC_SIZE:
        if (QWindow* h = w->windowHandle())
            h->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        break;
    case SC_MINIMIZE:
        w->showMinimized();
        break;
    case SC_MAXIMIZE:
        w->showMaximized();
        break;
    case SC_CLOSE:
        w->close();
        break;
    default:
        break; // the system ignores numbers it does not know
    }
}

void TSystemMenu::UpdateStates()
{
    QWidget* w = window_;
    if (!w)
        return;
    const bool normal = !w->isMinimized() && !w->isMaximized() && w->isVisible();
    if (QAction* a = ActionOf(SC_RESTORE))
        a->setEnabled(!normal);
    if (QAction* a = ActionOf(SC_MOVE))
        a->setEnabled(normal);
    if (QAction* a = ActionOf(SC_SIZE))
        a->setEnabled(normal);
    if (QAction* a = ActionOf(SC_MINIMIZE))
        a->setEnabled(!w->isMinimized());
    if (QAction* a = ActionOf(SC_MAXIMIZE))
        a->setEnabled(!w->isMaximized());
}

} // namespace snap
