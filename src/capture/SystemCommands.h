#pragma once

// The command numbers of the program's own items in both system menus, beside the standard
// SC_ ones. Here, below the shell, because the capture table carries the captures' numbers.

namespace snap {

inline constexpr int cmSeparator = 901; // every separator the program adds
inline constexpr int cmAlwaysOnTop = 1000;
inline constexpr int cmCaptureDesktop = 1001;
inline constexpr int cmCaptureArea = 1002;
inline constexpr int cmCaptureWindow = 1003;
inline constexpr int cmCaptureIcon = 1004;

} // namespace snap
