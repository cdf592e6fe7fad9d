# Sourced by the install and package tests, with a display and openbox running:
#   run_once LOG COMMAND...   starts the program, waits for its main window to map, closes it
#                             with Alt+F4 as a user would and waits for it to end (status 0).
# Anything the program left on screen instead of ending (an error box) fails it.
run_once() {
  local log=$1 pid window _
  shift
  "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    for window in $(xdotool search --onlyvisible --classname '^snapholme32$' 2>/dev/null) ""; do
      [ -n "$window" ] && [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "Snapholme32 Lite" ] &&
        break
    done
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    echo "no main window came up"; cat "$log"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return 1
  fi
  # A close that comes during the start-up wait is held until the settings are in.
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "still running after Alt+F4; on screen:"
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sort -u
    cat "$log"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid" || { echo "ended with status $?"; cat "$log"; return 1; }
}
