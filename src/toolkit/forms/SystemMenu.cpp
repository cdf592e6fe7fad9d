/*
 * Builds a window's system menu and carries out what is chosen from it. Each item carries a
 * command number, by which it is later found, checked and enabled. A chosen item becomes a
 * WM_SYSCOMMAND message that passes through the application's guard and hook, and WindowAction
 * then acts on the window unless the hook handled the message. Item states are refreshed each time
 * the menu is about to open. Once FollowMenuBar has been called, the Left and Right keys also lead
 * between this menu and the ends of the menu bar.
 */
#include "toolkit/forms/SystemMenu.h"

#include "toolkit/forms/Forms.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace snap {

namespace {
const char* const kCommand = "snapCommand";
}

// The window is the menu's parent, so Qt deletes the menu along with it.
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
    // The present item count is one past the last position, which InsertMenu treats as the end.
    InsertMenu(static_cast<int>(menu_->actions().size()), command, caption);
}

void TSystemMenu::AddFrameItems()
{
    Add(SC_RESTORE, QStringLiteral("&Restore"));
    Add(SC_MOVE, QStringLiteral("&Move"));
    Add(SC_SIZE, QStringLiteral("&Size"));
    Add(SC_MINIMIZE, QStringLiteral("Mi&nimize"));
    Add(SC_MAXIMIZE, QStringLiteral("Ma&ximize"));
    // An empty caption makes a separator.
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
    // A position below zero or past the last item leaves before null, and insertAction then
    // appends. With five items, position 2 goes before the third and position 5 goes to the end.
    QAction* before = position >= 0 && position < actions.size() ? actions.at(position) : nullptr;
    auto* action = new QAction(caption, menu_);
    action->setProperty(kCommand, command);
    if (caption.isEmpty()) {
        action->setSeparator(true);
    } else {
        // A plain item: it shows a check mark only while the program has checked it.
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
    // The wanted state is kept in a property of its own because a click changes the action's
    // checked flag; the click handler and Items read it from here.
    a->setProperty("snapChecked", checked);
    // Unchecked, the item is drawn plain, with no empty box where the mark would go.
    a->setCheckable(checked);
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
    // Separators are passed over, so the 0 they carry never matches a command. Where two items
    // share a number, the first one is found.
    for (QAction* a : menu_->actions())
        if (!a->isSeparator() && a->property(kCommand).toInt() == command)
            return a;
    return nullptr;
}

void TSystemMenu::Choose(int command)
{
    TMessage msg{WM_SYSCOMMAND, command, 0, window_};
    auto action = [this, command] { WindowAction(command); };
    // Guard wraps the hook as well as the window's action, so an Exception from either ends in the
    // error box. Without an application object the action runs bare, with neither hook nor guard.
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
        // While the whole program is minimized its windows are off the screen, so they are brought
        // back before this one is shown and activated.
        if (Application && Application->Minimized())
            Application->Restore();
        w->showNormal();
        w->activateWindow();
        break;
    case SC_MOVE:
        // The native window handle is null until the window has been created; there is then
        // nothing to move. The drag itself is run by the window system.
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

void TSystemMenu::FollowMenuBar(QMenuBar* bar, QWidget* anchor)
{
    bar_ = bar;
    anchor_ = anchor;
    bar->installEventFilter(this);
    menu_->installEventFilter(this);
    // The filters go on the edge menus as they stand now, so call this after the bar has been
    // filled. When the bar has just one menu, both passes reach the same one, and Qt keeps a
    // single filter.
    for (bool first : {true, false})
        if (QAction* edge = EdgeMenu(first))
            edge->menu()->installEventFilter(this);
}

void TSystemMenu::Popup()
{
    QWidget* at = anchor_ ? anchor_.data() : window_.data();
    if (!at)
        return;
    // Opens below the anchor's bottom-left corner, or at the window's top-left corner when there
    // is no anchor. popup returns at once, so the first item can be highlighted for the keyboard
    // straight after.
    menu_->popup(at->mapToGlobal(anchor_ ? QPoint(0, at->height()) : QPoint(0, 0)));
    if (!menu_->actions().isEmpty())
        menu_->setActiveAction(menu_->actions().constFirst());
}

// The bar's first or last menu that can open.
QAction* TSystemMenu::EdgeMenu(bool first) const
{
    if (!bar_)
        return nullptr;
    QList<QAction*> actions = bar_->actions();
    // Only the local copy of the list is reversed. With File, Edit and a disabled Help, the last
    // menu is Edit.
    if (!first)
        std::reverse(actions.begin(), actions.end());
    for (QAction* a : actions)
        if (a->menu() && a->isVisible() && a->isEnabled())
            return a;
    return nullptr;
}

bool TSystemMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !bar_)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return QObject::eventFilter(watched, event);
    QAction* first = EdgeMenu(true);
    QAction* last = EdgeMenu(false);
    if (watched == menu_) {
        // On to the bar's menus, which open as they do from one another.
        QAction* next = key == Qt::Key_Right ? first : last;
        if (!next)
            return false;
        menu_->hide();
        bar_->setActiveAction(next);
        return true;
    }
    // From the first menu leftwards, or the last rightwards, the system menu comes between.
    QAction* edge = key == Qt::Key_Left ? first : last;
    // With File, Edit and Help on the bar, Left in File or Right in Help counts as leaving the
    // edge, while Left in Edit passes through. A highlighted item that has a submenu keeps the
    // key, so that Right can open it. When the key reaches the bar itself, the edge entry must be
    // the active one.
    const bool fromEdge =
        edge && (watched == edge->menu() ? edge->menu()->activeAction() == nullptr ||
                                               !edge->menu()->activeAction()->menu()
                                         : watched == bar_.data() && bar_->activeAction() == edge);
    if (!fromEdge)
        return QObject::eventFilter(watched, event);
    // The bar's menu is closed and its entry cleared before the system menu opens, so the two are
    // not shown together.
    if (edge->menu()->isVisible())
        edge->menu()->hide();
    bar_->setActiveAction(nullptr);
    Popup();
    return true;
}

void TSystemMenu::UpdateStates()
{
    QWidget* w = window_;
    if (!w)
        return;
    // A maximized window can be restored or minimized, but not moved, sized or maximized again. A
    // hidden one does not count as normal, so Restore stays available. Each item is looked up
    // first because a menu need not hold them all: the taskbar set has no Move, Size or Maximize.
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
