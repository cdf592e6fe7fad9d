#!/usr/bin/env bash
# Installs the built program into a temporary prefix as a packager or user would, checks what a
# desktop expects of it, and uninstalls it again.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
prefix=$(mktemp -d)
fails=0
pass=0
check() { # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then pass=$((pass + 1)); echo "ok: $name"; else fails=$((fails + 1)); echo "FAILED: $name"; fi
}

# The install writes the build's install_manifest.txt: keep the developer's own.
manifest=$build/install_manifest.txt
saved=""
if [ -f "$manifest" ]; then saved=$(mktemp); cp "$manifest" "$saved"; fi
cleanup() {
  rm -rf "$prefix"
  if [ -n "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" --strip >/dev/null || { echo "FAILED: install"; exit 1; }
app=$prefix/share/applications/org.quorvellan.snapholme32.desktop
meta=$prefix/share/metainfo/org.quorvellan.snapholme32.metainfo.xml

no_output() { local out; out=$("$@" 2>&1) || { echo "$out"; return 1; }; [ -z "$out" ] || { echo "$out"; return 1; }; }
check "desktop entry validates with no warning or hint" no_output desktop-file-validate "$app"
# The menu shows an entry whose program is there: Exec and TryExec name it by its absolute path,
# whatever PATH holds, and the entry offers the program for every type it opens.
exec_of() { sed -n "s/^$1=\([^ ]*\).*/\1/p" "$2"; }
check "Exec names the installed program" test "$(exec_of Exec "$app")" = "$prefix/lib/snapholme32/snapholme32"
check "Exec takes files" grep -qx "Exec=$prefix/lib/snapholme32/snapholme32 %F" "$app"
check "TryExec names the installed program" test "$(exec_of TryExec "$app")" = "$prefix/lib/snapholme32/snapholme32"
check "Exec's program is there" test -x "$(exec_of Exec "$app")"
for type in image/bmp image/x-icon image/vnd.microsoft.icon image/x-wmf image/x-emf image/png image/jpeg; do
  check "MimeType lists $type" grep -q "^MimeType=.*$type;" "$app"
  check "the MIME database knows $type" sh -c "grep -rqs '\"$type\"' /usr/share/mime/packages/"
done
check "KWin may lend its screenshot interface" grep -qx "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" "$app"

# With the build's own prefix (staged under DESTDIR) the entry names that prefix.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
stage=$(mktemp -d)
if DESTDIR=$stage cmake --install "$build" >/dev/null; then
  staged=$stage$configured/share/applications/org.quorvellan.snapholme32.desktop
  check "default prefix: entry validates" no_output desktop-file-validate "$staged"
  check "default prefix: Exec names $configured" \
    test "$(exec_of Exec "$staged")" = "$configured/lib/snapholme32/snapholme32"
  check "default prefix: Exec's program is there" test -x "$stage$(exec_of Exec "$staged")"
else
  check "default prefix: install" false
fi
rm -rf "$stage"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null || { echo "FAILED: install again"; exit 1; }
check "metainfo validates" appstreamcli validate --no-net --pedantic "$meta"
check "metainfo names the desktop entry" grep -q '<launchable type="desktop-id">org.quorvellan.snapholme32.desktop</launchable>' "$meta"
for size in 16 24 32 48 64 128 256; do
  check "icon ${size}x${size}" sh -c "file '$prefix/share/icons/hicolor/${size}x${size}/apps/snapholme32.png' | grep -q 'PNG image data, $size x $size'"
done
check "scalable icon" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/snapholme32.svg"
check "launcher is a relative link to the program" \
  test "$(readlink "$prefix/bin/snapholme32")" = "../lib/snapholme32/snapholme32"
check "program is stripped" sh -c "! file -L '$prefix/bin/snapholme32' | grep -q 'not stripped'"
check "launcher listed in the manifest" grep -qx "$prefix/bin/snapholme32" "$manifest"

# The launcher starts the program from its own folder, on a private X server.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$prefix/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$prefix/display" ] && break; sleep 0.05; done
DISPLAY=":$(tr -d '\n' <"$prefix/display")" QT_QPA_PLATFORM=xcb "$prefix/bin/snapholme32" \
  >"$prefix/run.log" 2>&1 &
pid=$!
sleep 3
check "launcher starts the program" kill -0 "$pid"
check "program runs from its folder" test "$(readlink /proc/$pid/exe)" = "$prefix/lib/snapholme32/snapholme32"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
rm -f "$prefix/display" "$prefix/run.log"

# Installed for everyone the program's folder is read-only: the settings go to the user's
# configuration folder and Exit works. A folder without write bits (which stops root too), and a
# read-only mount, in a mount namespace of the test's own where it may make one.
. "$(dirname "$0")/run-once.sh"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$prefix/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$prefix/display" ] && break; sleep 0.05; done
export DISPLAY=":$(tr -d '\n' <"$prefix/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
folder=$prefix/lib/snapholme32
read_only_run() { # read_only_run NAME [WRAPPER...]
  local name=$1 home=$prefix/home-$1
  shift
  mkdir -p "$home/cfg/snapholme32"
  printf '[Program Options]\r\nDelay Time=7\r\n' >"$home/cfg/snapholme32/Snapholme.Ini"
  check "$name: Exit ends the program" run_once "$prefix/run.log" "$@" \
    env HOME="$home" XDG_CONFIG_HOME="$home/cfg" QT_QPA_PLATFORM=xcb "$prefix/bin/snapholme32"
  check "$name: settings read and written back under XDG_CONFIG_HOME" \
    sh -c "grep -q '^Delay Time=7' '$home/cfg/snapholme32/Snapholme.Ini' &&
           grep -q '^File Directory=' '$home/cfg/snapholme32/Snapholme.Ini'"
  check "$name: nothing written beside the program" test ! -e "$folder/Snapholme.Ini"
  rm -rf "$home" "$prefix/run.log"
}
chmod 0555 "$folder"
read_only_run "folder without write bits"
chmod 0755 "$folder"
if unshare -m true 2>/dev/null; then
  read_only_run "read-only mount" unshare -m --propagation private sh -c \
    'mount --bind -o ro "$0" "$0" && exec "$@"' "$folder"
else
  echo "no mount namespace here: the read-only mount is not tried"
fi
kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
unset DISPLAY
rm -f "$prefix/display"

# Without any display the launcher ends with the program's own message, not a signal.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$prefix/none" \
  "$prefix/bin/snapholme32" 2>&1 </dev/null)
status=$?
check "no display: non-zero exit status, not a signal ($status)" test "$status" -ge 1 -a "$status" -lt 128
check "no display: the program's own message" sh -c "printf '%s' \"\$1\" | grep -qi 'display' && ! printf '%s' \"\$1\" | grep -qi 'reinstalling'" _ "$out"

# Uninstall leaves nothing but what the user made.
printf '[Program Options]\r\nDelay Time=5\r\n' >"$prefix/lib/snapholme32/Snapholme.Ini"
mkdir -p "$prefix/share/applications/mine" && echo keep >"$prefix/share/applications/mine/note"
cmake -DMANIFEST="$manifest" -P "$(dirname "$0")/../../cmake/Uninstall.cmake" >/dev/null
left=$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
expected="./lib ./lib/snapholme32 ./lib/snapholme32/Snapholme.Ini ./share ./share/applications ./share/applications/mine ./share/applications/mine/note "
check "uninstall leaves only the user's files (left: $left)" test "$left" = "$expected"

echo "$pass passed, $fails failed"
[ "$fails" -eq 0 ]
