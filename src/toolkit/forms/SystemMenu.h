#pragma once

// A window's system menu: items with command numbers, inserted by position, checked by command.
// Choosing an item dispatches a WM_SYSCOMMAND through the application's message hook before
// the window's own action runs.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace snap {

class TSystemMenu : public QObject {
    Q_OBJECT
public:
    // window: the window whose standard commands the menu carries out.
    TSystemMenu(QWidget* window, const QString& objectName, QObject* parent = nullptr);
    ~TSystemMenu() override;

    QMenu* Menu() const { return menu_; }

    // The standard items of a frame window: Restore, Move, Size, Minimize, Maximize, -, Close.
    void AddFrameItems();
    // The items the taskbar button's menu keeps: Restore, Minimize, -, Close.
    void AddTaskbarItems();

    // Inserts before position (0-based); a position past the end appends. An empty caption
    // makes a separator.
    void InsertMenu(int position, int command, const QString& caption);
    // Sets or clears the check mark of the item with that command; false when there is none.
    bool CheckMenuItem(int command, bool checked);

    struct Item {
        int Command = 0;
        QString Caption;
        bool Separator = false;
        bool Checked = false;
        bool Enabled = true;
    };
    QList<Item> Items() const;
    QAction* ActionOf(int command) const;

    // Runs the command as if the user had chosen it.
    void Choose(int command);

    // Makes the menu the first stop of the menu bar's keyboard order, opened under anchor:
    // Left from the first menu opens it, Right from the last; from it, Right goes on to the
    // first menu and Left to the last.
    void FollowMenuBar(QMenuBar* bar, QWidget* anchor);
    // Opens the menu under its anchor (or at the window's top-left), without waiting.
    void Popup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* EdgeMenu(bool first) const;
    QPointer<QMenuBar> bar_;
    QPointer<QWidget> anchor_;

    void Add(int command, const QString& caption);
    void WindowAction(int command);
    void UpdateStates();
    QPointer<QWidget> window_;
    QMenu* menu_;
};

} // namespace snap
