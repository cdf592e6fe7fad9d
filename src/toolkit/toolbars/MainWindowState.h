#pragma once

// The toolbar part of QMainWindow::saveState(), read into lines and written back. Qt offers no
// call that floats a toolbar from code; restoring a state with the toolbar marked floating does,
// at an exact place and size, with or without a window manager.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace snap {

struct TToolBarStateItem {
    QString Name;
    bool Shown = true;
    bool Vertical = false;
    int Pos = 0;            // along the line, from its start
    int PreferredSize = -1; // -1: its natural length
    bool Floating = false;
    QRect Rect; // of the floating window, in screen coordinates
};

struct TToolBarStateLine {
    int Area = 2; // Qt's order: 0 left, 1 right, 2 top, 3 bottom
    QList<TToolBarStateItem> Items;
};

class TMainWindowState {
public:
    // Nothing when the bytes are not a state this code knows (another Qt, dock widgets).
    static std::optional<TMainWindowState> Parse(const QByteArray& state);
    QByteArray Serialize() const;

    // Floating rectangles Qt can store: positions within +-32767, sizes 1 to 32767.
    static bool Storable(const QRect& rect);

    QList<TToolBarStateLine> Lines;

private:
    QByteArray head_; // version and the (empty) dock widget part, kept as they were
};

} // namespace snap
