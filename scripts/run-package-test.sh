#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian, installs it with apt as a
# user would, runs the program from its menu entry once as an unprivileged user on a private X
# server, then purges it and checks that nothing of it is left.
#   run-package-test.sh BUILD_DIR
# Needs root (apt) and a machine where snapholme32 is not installed otherwise.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-package-test.sh BUILD_DIR}" && pwd)
fails=0
pass=0
check() { # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then pass=$((pass + 1)); echo "ok: $name"; else fails=$((fails + 1)); echo "FAILED: $name"; fi
}
[ "$(id -u)" -eq 0 ] || { echo "FAILED: the package test installs with apt and needs root"; exit 1; }
for tool in cpack lintian dpkg-shlibdeps desktop-file-validate runuser dbus-run-session xdotool openbox Xvfb; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/setup-deps.sh)"; exit 1; }
done
if dpkg-query -W -f='${Status}' snapholme32 2>/dev/null | grep -q "installed"; then
  echo "FAILED: snapholme32 is installed already; purge it first"; exit 1
fi

work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && { kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; }
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  # never leave the package behind on the machine
  if dpkg-query -W -f='${Status}' snapholme32 2>/dev/null | grep -q "installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q snapholme32 >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The build's install rules go into the package; cpack runs them into a folder of its own.
cmake --build "$build" --target snapholme32 >/dev/null || { echo "FAILED: build"; exit 1; }
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1
fi
deb=$(ls "$work"/out/snapholme32_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAILED: no package made"; exit 1; }
echo "package: $(basename "$deb")"

check "lintian finds no error" lintian --fail-on error "$deb"
fields=$(dpkg-deb -f "$deb" Depends Recommends)
for dep in libqt6widgets6 qt6-qpa-plugins libxcb1; do
  check "depends on $dep" sh -c "printf '%s' \"\$1\" | grep -q '^Depends:.*$dep'" _ "$fields"
done
for rec in at-spi2-core fonts-liberation qt6-translations-l10n; do
  check "recommends $rec" sh -c "printf '%s' \"\$1\" | grep -q '^Recommends:.*$rec'" _ "$fields"
done

# Nothing of the package may be on the machine before it is installed.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/contents"
before=$(while read -r p; do [ -e "$p" ] && [ ! -d "$p" ] && echo "$p"; done <"$work/contents")
check "none of its files is there before (there: $before)" test -z "$before"

DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1
check "apt installs it" sh -c "dpkg-query -W -f='\${Status}' snapholme32 | grep -q 'install ok installed'"
dpkg -L snapholme32 >"$work/listed"
app=/usr/share/applications/org.quorvellan.snapholme32.desktop
check "the menu entry validates" desktop-file-validate "$app"
exec_line=$(sed -n 's/^Exec=//p' "$app")
program=${exec_line%% *}
check "the menu entry names /usr/lib/snapholme32/snapholme32" test "$program" = /usr/lib/snapholme32/snapholme32
check "the menu entry's program is there" test -x "$program"
check "Open With offers it for PNG" grep -qs '^image/png=.*org.quorvellan.snapholme32.desktop' \
  /usr/share/applications/mimeinfo.cache
check "the program's folder is not writable by users" sh -c "! runuser -u nobody -- test -w /usr/lib/snapholme32"

# From the menu, as an ordinary user with a home of their own and a session bus of their own.
. "$here/tests/install/run-once.sh"
home=$work/home
mkdir -p "$home" && chown nobody: "$home" && chmod 0755 "$work"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '\n' <"$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
# %F: no files
check "runs from the menu as nobody and Alt+F4 ends it" run_once "$work/run.log" \
  runuser -u nobody -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  QT_QPA_PLATFORM=xcb dbus-run-session -- "$program"
settings=$home/.config/snapholme32/Snapholme.Ini
check "its settings are in the user's ~/.config" grep -qs '^\[Program Options\]' "$settings"
check "the settings file is the user's" test "$(stat -c %U "$settings" 2>/dev/null)" = nobody
check "nothing written beside the program" test ! -e /usr/lib/snapholme32/Snapholme.Ini
kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; wm=""
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; xvfb=""

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q snapholme32 >"$work/purge.log" 2>&1
check "apt purges it" sh -c "! dpkg-query -W -f='\${Status}' snapholme32 2>/dev/null | grep -q installed"
left=$(while read -r p; do
  if [ -d "$p" ]; then
    # its own folders go; shared ones (/usr/share/icons/...) stay for the others
    case "$p" in /usr/lib/snapholme32 | /usr/share/doc/snapholme32) echo "$p" ;; esac
  elif [ -e "$p" ] || [ -L "$p" ]; then
    echo "$p"
  fi
done <"$work/listed")
check "nothing of it is left after the purge (left: $left)" test -z "$left"
check "Open With no longer offers it" sh -c "! grep -qs 'org.quorvellan.snapholme32' /usr/share/applications/mimeinfo.cache"

echo "$pass passed, $fails failed"
[ "$fails" -eq 0 ]
