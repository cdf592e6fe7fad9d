# A private headless Wayland session for the scripts that need one, sourced by them, run as an
# unprivileged user (sway refuses to run as root): its own 0700 runtime folder, a session bus,
# sway on the headless backend with XWayland, PipeWire and the desktop portal with its wlroots
# backend. Sourcing defines start_wayland and stop_wayland; the caller's trap calls stop_wayland.
#   start_wayland FOLDER WIDTHxHEIGHT   exports WAYLAND_DISPLAY, DISPLAY (XWayland), SWAYSOCK,
#                                       DBUS_SESSION_BUS_ADDRESS, SNAP_PORTAL_PID

wl_pids=()
wl_dbus_pid=""

wl_wait_for() {
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

wl_portal_ready() {
  gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop 2>/dev/null |
    grep -q 'interface org.freedesktop.portal.Screenshot'
}

wl_has_name() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

start_wayland() {
  local folder=$1 size=$2
  export XDG_RUNTIME_DIR=$folder/run HOME=$folder/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
  chmod 0700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
  export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland

  eval "$(dbus-launch --sh-syntax)" || return 1
  wl_dbus_pid=$DBUS_SESSION_BUS_PID

  cat >"$folder/sway.cfg" <<CFG
output HEADLESS-1 resolution $size position 0 0
output HEADLESS-1 bg #204060 solid_color
xwayland enable
default_border none
default_floating_border none
focus_follows_mouse no
# A key of the user's own, which the program must leave alone (the hot-key tests press it).
bindsym F10 exec touch $XDG_RUNTIME_DIR/user-f10
CFG
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$folder/sway.cfg" >"$folder/sway.log" 2>&1 &
  wl_pids+=($!)
  wl_wait_for sh -c 'ls "$XDG_RUNTIME_DIR"/wayland-[0-9] && ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock' ||
    { cat "$folder/sway.log" >&2; return 1; }
  export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-[0-9] | head -1)")
  export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -1)
  # XWayland starts when the first X client connects; sway knows its display number.
  swaymsg exec "printf %s \"\$DISPLAY\" > '$folder/display'" >/dev/null || return 1
  wl_wait_for test -s "$folder/display" || return 1
  export DISPLAY=$(cat "$folder/display")
  # The first X client starts XWayland: one that cannot start fails here, not in the tests.
  wl_wait_for xdpyinfo || { echo "XWayland does not answer on $DISPLAY" >&2; cat "$folder/sway.log" >&2; return 1; }

  # The wlroots backend gives up when PipeWire does not answer yet, and the portal when the
  # backend is not on the bus yet: start each once the one before is there.
  pipewire >"$folder/pipewire.log" 2>&1 &
  wl_pids+=($!)
  wl_wait_for test -S "$XDG_RUNTIME_DIR/pipewire-0" || { cat "$folder/pipewire.log" >&2; return 1; }
  /usr/libexec/xdg-desktop-portal-wlr >"$folder/portal-wlr.log" 2>&1 &
  wl_pids+=($!)
  wl_wait_for wl_has_name org.freedesktop.impl.portal.desktop.wlr ||
    { cat "$folder/portal-wlr.log" >&2; return 1; }
  /usr/libexec/xdg-desktop-portal -r >"$folder/portal.log" 2>&1 &
  SNAP_PORTAL_PID=$!
  export SNAP_PORTAL_PID
  wl_pids+=($!)
  wl_wait_for wl_portal_ready || { cat "$folder/portal.log" "$folder/portal-wlr.log" >&2; return 1; }
}

stop_wayland() {
  local i
  for ((i = ${#wl_pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${wl_pids[i]}" 2>/dev/null
    kill "${wl_pids[i]}" 2>/dev/null
    wait "${wl_pids[i]}" 2>/dev/null
  done
  wl_pids=()
  if [ -n "$wl_dbus_pid" ]; then kill "$wl_dbus_pid" 2>/dev/null; wl_dbus_pid=""; fi
}
