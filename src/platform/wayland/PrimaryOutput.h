#pragma once

#include <QList>
#include <QPoint>

namespace snap {

// Which of the compositor's outputs (their layout positions, in the compositor's order) is the
// primary: the one Qt takes as its primary screen where Qt shows as many screens (on XWayland
// its screens are the outputs in that order, and XWayland names no primary, so Qt takes the
// first), for the screen reads to agree with the program's own windows and monitors; else the
// one at the layout's 0,0, else the first. -1 for no outputs.
int PrimaryOutput(const QList<QPoint>& positions);

} // namespace snap
