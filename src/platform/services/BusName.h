#pragma once

// The running program's name on the session bus; the object paths under it are its own (the
// commands at /, the compositor's hot keys at /HotKeys).
namespace snap {
inline constexpr char kBusName[] = "org.quorvellan.snapholme32";
} // namespace snap
