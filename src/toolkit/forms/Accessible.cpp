/*
 * Supplies Qt's accessibility layer with replacement interfaces for a few widget classes. Factory
 * picks one by class name and returns null for the rest, which leaves them to Qt's other
 * factories. The replacements override only names, roles, actions or the list of children, and
 * pass other text queries on to QAccessibleWidget.
 */
#include "toolkit/forms/Accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QSizeGrip>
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

// Qt asks with the object's own class name first and then with those of its base classes, so
// subclasses of these widgets are served too. The names must match the meta-object's, namespace
// included.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (className == QLatin1String("QToolBarExtension"))
        return new TOverflowButtonAccessible(w);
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
