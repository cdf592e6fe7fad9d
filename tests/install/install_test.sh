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
