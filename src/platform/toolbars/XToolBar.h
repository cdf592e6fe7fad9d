#pragma once

// Dock areas along the main window's edges and the dockable, floating toolbars in them.

#include <QPointer>
#include <QString>
#include <QToolBar>
#include <functional>

class QMainWindow;
class QToolButton;

namespace snap {

class TDocks : public QObject {
    Q_OBJECT
public:
    TDocks(QMainWindow* window, Qt::ToolBarArea area, const QString& name);

    Qt::ToolBarArea Area() const { return area_; }
    QMainWindow* Window() const { return window_; }

    int ControlWidth = 28;
    int ControlHeight = 28;
    int HSpacing = 7;
    int VSpacing = 6;

    // While false the area takes no room and the toolbars docked in it are not seen.
    bool AllowVisible() const { return allowVisible_; }
    void SetAllowVisible(bool allow);

private:
    QMainWindow* window_;
    Qt::ToolBarArea area_;
    bool allowVisible_ = true;
};

class TXToolBar : public QToolBar {
    Q_OBJECT
public:
    TXToolBar(const QString& name, const QString& caption, QMainWindow* window);

    TDocks* DockBase = nullptr; // where it starts
    int DockLine = 0;
    int DockPos = 0;
    QString RegistryKey;
    bool AutoSavePosition = true;
    std::function<void()> OnDockChanged;

    // The hint shown for the bar itself (not its buttons).
    void SetHint(const QString& hint);
    QString Hint() const { return hint_; }

    // The dock area it is docked in, or none while floating.
    TDocks* DockedTo() const;
    bool Docked() const { return DockedTo() != nullptr; }

    // Puts the bar into its start place.
    void Dock(TDocks* docks);
    // Lays the buttons out again for the current place.
    void ArrangeControls();

    QToolButton* AddButton(const QString& objectName, const QString& hint, const QIcon& icon,
                           int width = 28);

    // Every dock area of the window, for DockedTo.
    QList<TDocks*>* AllDocks = nullptr;

private:
    QString hint_;
    QMainWindow* window_;
};

} // namespace snap
