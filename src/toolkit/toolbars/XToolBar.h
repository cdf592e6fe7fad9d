#pragma once

// Dock areas along the main window's edges and the dockable, floating toolbars in them. A
// toolbar is dragged out to float, dragged back onto any dock area, floated by a double click
// on its handle or bar (and docked back by one on the floating bar) or by the command in its
// context menu (the Menu key or Shift+F10 while it has focus), and keeps its place in the
// per-user store between runs.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolBar>
#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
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

    // While false the area takes no room, the toolbars docked in it are not seen, and it takes
    // no toolbar dropped on it.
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

    // The dock area, line (0 nearest the window's edge) and position along the line (pixels
    // from its start) the bar stands at, or last stood at while it floats. Set before Dock for
    // the start place; the bar keeps them up to date after every dock change.
    TDocks* DockBase = nullptr;
    int DockLine = 0;
    int DockPos = 0;
    QString RegistryKey;
    bool AutoSavePosition = true;
    // After every dock or undock, once the bar stands in its new place.
    std::function<void()> OnDockChanged;

    // The hint shown for the bar itself (not its buttons).
    void SetHint(const QString& hint);
    QString Hint() const { return hint_; }

    // The dock area it is docked in, or none while floating.
    TDocks* DockedTo() const;
    bool Docked() const { return DockedTo() != nullptr; }

    // Puts the bar into its start place: docks, on line DockLine at DockPos once the window
    // lays it out. Not a dock change.
    void Dock(TDocks* docks);
    // Docks at that line and position.
    void DockAt(TDocks* docks, int line, int pos);
    // Floats as a window of its own with exactly this frame (screen coordinates).
    void Float(const QRect& frame);
    // Lays the buttons out again for the current place: horizontal in the top and bottom areas
    // and while floating, vertical at the left and right.
    void ArrangeControls();

    // "Float" while docked, "Dock" while floating (back to the place it was docked at); off while
    // neither can be done. The bar's context menu holds it.
    QAction* FloatAction() const { return floatAction_; }
    // Brings the command's text and state up to the bar's place and the dock areas shown.
    void UpdateFloatAction();
    // The menu the bar's context menu shows, made anew for the bar's current place.
    QMenu* ContextMenu(QWidget* parent);

    QToolButton* AddButton(const QString& objectName, const QString& hint, const QIcon& icon,
                           int width = 28);

    // Every dock area of the window.
    QList<TDocks*>* AllDocks = nullptr;

    // The store: every bar with AutoSavePosition on takes its place from its entry under
    // RegistryKey\<its name> (ignored when missing, naming no dock area, or not numbers), and
    // writes its place there.
    static void RestorePositions(const QList<TXToolBar*>& bars);
    static void SavePositions(const QList<TXToolBar*>& bars);

    // Floating: the strip at the top that shows the caption and moves the bar; empty docked.
    QRect CaptionRect() const;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPlace {
        TDocks* Docks = nullptr; // docked there, on Line at Pos
        QRect Frame;             // floating
        int Line = 0;
        int Pos = 0;
    };
    static void Apply(QMainWindow* window, const QList<std::pair<TXToolBar*, TPlace>>& places);
    std::optional<TPlace> StoredPlace() const;
    void SavePosition();
    // Reads DockBase, DockLine, DockPos from the window's layout.
    void ReadPlace();
    void CheckPlace();
    void ToggleFloat();
    void KeepFloatFrame();
    void UpdateCaption();
    void BelowCaption();
    QFont CaptionFont() const;
    TDocks* DocksOf(int qtArea) const;

    QString hint_;
    QMainWindow* window_;
    QAction* floatAction_ = nullptr;
    // The place last reported: docked there, or floating (nullptr, floating_ true).
    QPointer<TDocks> reported_;
    bool reportedFloating_ = false;
    bool pendingShow_ = false;
    QRect floatFrame_; // the frame a float asked for, until the bar has shown there
    int captionHeight_ = 0;
    std::optional<QPoint> captionGrab_; // where the caption was taken, while moved by hand
};

} // namespace snap
