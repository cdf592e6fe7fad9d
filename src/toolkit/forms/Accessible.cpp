#include "toolkit/forms/Accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QSizeGrip>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace snap {

namespace {

// The toolbar's overflow button: a menu button with a name, not an unnamed check box.
class TOverflowButtonAccessible : public QAccessibleWidget {
public:
    explicit TOverflowButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ButtonMenu)
    {
        // Lets Qt report the objects connected to clicked() as controlled by this button.
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("More buttons");
        if (t == QAccessible::Description)
            return QStringLiteral("Shows the toolbar's buttons that do not fit");
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& action) override
    {
        // Press and show menu both end in the same click; other action names are ignored, as is a
        // widget that is no QAbstractButton.
        if (auto* b = qobject_cast<QAbstractButton*>(widget());
            b && (action == pressAction() || action == showMenuAction()))
            b->click();
    }
};

// A status bar whose children are its panels only: the size grip is for the mouse and has no
// role a screen reader knows.
class TStatusBarAccessible : public QAccessibleWidget {
public:
    explicit TStatusBarAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // A name set on the widget wins; the fixed text only fills in for an empty one.
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? QStringLiteral("Status bar") : name;
        }
        return QAccessibleWidget::text(t);
    }
    // childCount, child and indexOfChild must all count through Panels(), or an index from one
    // would mean another widget in the next.
    int childCount() const override { return int(Panels().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> panels = Panels();
        if (index < 0 || index >= panels.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(panels.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An object that is no widget casts to null, which Panels() never contains, so it gives -1
        // like a null child.
        return child ? int(Panels().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    // Collected afresh on each call, so panels added or removed later are seen. Child windows are
    // left out along with the size grip.
    QList<QWidget*> Panels() const
    {
        QList<QWidget*> panels;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && !qobject_cast<QSizeGrip*>(w))
                panels.append(w);
        }
        return panels;
    }
};

// A plain top-level widget is a frame with a title, not a filler.
class TFrameAccessible : public QAccessibleWidget {
public:
    explicit TFrameAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// The buttons in a menu bar's corners. Qt's menu bar lists its menus only, so a corner button
// would be an orphan a screen reader never meets: it belongs to the window instead.
QList<QWidget*> CornerWidgets(const QMainWindow* window)
{
    QList<QWidget*> corners;
    if (auto* bar = qobject_cast<QMenuBar*>(window->menuWidget()))
        for (const Qt::Corner c : {Qt::TopLeftCorner, Qt::TopRightCorner})
            if (QWidget* w = bar->cornerWidget(c))
                corners.append(w);
    return corners;
}

QMainWindow* CornerOwner(const QWidget* w)
{
    auto* bar = qobject_cast<QMenuBar*>(w->parentWidget());
    if (!bar ||
        (bar->cornerWidget(Qt::TopLeftCorner) != w && bar->cornerWidget(Qt::TopRightCorner) != w))
        return nullptr;
    return qobject_cast<QMainWindow*>(bar->parentWidget());
}

// A main window whose children include its menu bar's corner buttons, after its own.
class TMainWindowAccessible : public QAccessibleWidget {
public:
    explicit TMainWindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
    int childCount() const override
    {
        return QAccessibleWidget::childCount() + int(Corners().size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QWidget*> corners = Corners();
        if (index - own >= corners.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(corners.at(index - own));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child)
            return own;
        const int corner = int(Corners().indexOf(qobject_cast<QWidget*>(child->object())));
        return corner < 0 ? -1 : QAccessibleWidget::childCount() + corner;
    }

private:
    QList<QWidget*> Corners() const
    {
        auto* window = qobject_cast<QMainWindow*>(widget());
        return window ? CornerWidgets(window) : QList<QWidget*>();
    }
};

// A corner button: a button under the window, pressed later so that a menu it opens does not
// hold the caller (an AT-SPI request) in its event loop.
class TCornerButtonAccessible : public QAccessibleWidget {
    static bool HasMenu(const QWidget* w)
    {
        auto* t = qobject_cast<const QToolButton*>(w);
        return t && t->menu();
    }

public:
    explicit TCornerButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    // Made before the button is set in its corner or given its menu, so both are looked up late.
    QAccessible::Role role() const override
    {
        return HasMenu(widget()) ? QAccessible::ButtonMenu : QAccessible::Button;
    }
    QAccessibleInterface* parent() const override
    {
        if (QMainWindow* owner = CornerOwner(widget()))
            return QAccessible::queryAccessibleInterface(owner);
        return QAccessibleWidget::parent();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* b = qobject_cast<QAbstractButton*>(widget()); b && b->isDown())
            s.pressed = true;
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        if (HasMenu(widget()))
            names << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        auto* b = qobject_cast<QAbstractButton*>(widget());
        if (b && (action == pressAction() || (action == showMenuAction() && HasMenu(b)))) {
            if (b->isEnabled())
                QTimer::singleShot(0, b, &QAbstractButton::click);
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("QToolBarExtension"))
        return new TOverflowButtonAccessible(w);
    // Asked first with the button's own class, before Qt's factory answers for it. A button made
    // in a menu bar is one for a corner; its interface may be asked for before it is set there.
    if (qobject_cast<QAbstractButton*>(w) && qobject_cast<QMenuBar*>(w->parentWidget()) &&
        className != QLatin1String("QMenuBarExtension"))
        return new TCornerButtonAccessible(w);
    if (className == QLatin1String("QMainWindow"))
        return new TMainWindowAccessible(w);
    if (className == QLatin1String("snap::TStatusBar"))
        return new TStatusBarAccessible(w);
    if (className == QLatin1String("snap::THelpWindow"))
        return new TFrameAccessible(w);
    // the pair of arrows beside a number: a group of two buttons
    if (className == QLatin1String("snap::TSpinButton"))
        return new QAccessibleWidget(w, QAccessible::Grouping);
    return nullptr;
}

} // namespace

void InstallAccessibleFactory()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(Factory);
        installed = true;
    }
}

QString SpokenName(const QString& text)
{
    QString spoken;
    for (int i = 0; i < text.size(); ++i) {
        // Only a capital right after a lower-case letter gets a space, so "OpenURL" becomes "Open
        // URL" and "HTMLHelp" stays whole.
        if (i > 0 && text.at(i).isUpper() && text.at(i - 1).isLower())
            spoken += QLatin1Char(' ');
        spoken += text.at(i);
    }
    return spoken;
}

} // namespace snap
