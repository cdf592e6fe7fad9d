#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace snap {

// The picture of a toolbar button, by the button's name (OpenBtn, SaveBtn, SpeedButton22, ...).
// Drawn as vectors at whatever size and pixel ratio is asked for (24x24 is the design size),
// with a greyed picture for QIcon::Disabled. A name without a picture gives a null icon.
QIcon Glyph(const QString& buttonName);

// Every button name that has a picture, in toolbar order.
QStringList GlyphNames();

// The program's icon: the main window, its system menu and the desktop entry.
QIcon ProgramIcon();

// The program icon drawn at size x size pixels (used to make the installed PNG).
QImage RenderProgramIcon(int size);

} // namespace snap
