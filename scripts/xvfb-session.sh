# A private X server for the scripts that need one, sourced by them: Xvfb on a display number of
# its own choosing, openbox on demand, both stopped by pid. Sourcing makes a temporary folder
# $tmp and a trap that stops both servers and removes it.

xvfb_pid=""
wm_pid=""
bus_pid=""
tmp=$(mktemp -d)

stop_wm() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; wm_pid=""; fi
}
stop_bus() {
  # The accessibility bus launcher and registry end with the session bus they were started on.
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null; wait "$bus_pid" 2>/dev/null; bus_pid=""; fi
  unset DBUS_SESSION_BUS_ADDRESS
}
stop_x() {
  stop_bus
  stop_wm
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""; fi
}
trap 'stop_x; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

# Waits up to ten seconds for a command to succeed, polling.
wait_for() {
  for _ in $(seq 200); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

# start_x WIDTHxHEIGHT [DEPTH]: Xvfb writes its display number once it is ready.
start_x() {
  local size=$1 depth=${2:-24}
  : >"$tmp/display"
  Xvfb -displayfd 3 -noreset -screen 0 "${size}x${depth}" +extension MIT-SHM -nolisten tcp \
    3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  wait_for test -s "$tmp/display" || { cat "$tmp/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
  wait_for xdpyinfo
}

# split_monitors WxH+X+Y...: the screen as RandR 1.5 monitors, the first one the primary (it takes
# the screen's output, so the server's own monitor of the whole screen gives way).
split_monitors() {
  local output i=0 g w h rest
  output=$(xrandr | awk '/ connected/ {print $1; exit}')
  for g in "$@"; do
    w=${g%%x*}; rest=${g#*x}; h=${rest%%+*}
    # Millimetres as at 96 dots per inch.
    if [ "$i" = 0 ]; then
      xrandr --setmonitor "*snap$i" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${rest#*+}" "$output"
    else
      xrandr --setmonitor "snap$i" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${rest#*+}" none
    fi >/dev/null || return 1
    i=$((i + 1))
  done
  [ "$(xrandr --listmonitors | head -n1)" = "Monitors: $#" ]
}

start_wm() {
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# start_bus: a session bus of our own; it starts the accessibility bus when first asked.
start_bus() {
  : >"$tmp/bus"
  unset AT_SPI_BUS_ADDRESS
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$tmp/bus" 2>"$tmp/bus.log" &
  bus_pid=$!
  wait_for test -s "$tmp/bus" || { cat "$tmp/bus.log" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")
}
