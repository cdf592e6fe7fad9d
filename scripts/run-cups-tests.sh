#!/usr/bin/env bash
# Runs the printing tests (label cups) against a private CUPS server: its own configuration,
# spool and socket under a temporary folder, two queues whose device is a file (SnapTestA, the
# default, and SnapTestB), stopped again on every way out. The system's CUPS is never touched.
#   scripts/run-cups-tests.sh BUILD_DIR
#   scripts/run-cups-tests.sh BUILD_DIR COMMAND...   runs COMMAND against the server instead
set -uo pipefail

build=${1:?usage: run-cups-tests.sh BUILD_DIR [COMMAND...]}
build=$(cd "$build" && pwd)
shift

# A machine without CUPS cannot run these tests: that is a failure, never a pass.
for tool in cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null ||
    { echo "FAILED: $tool is not installed (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
[ -r "$ppd" ] || { echo "FAILED: no $ppd (scripts/setup-deps.sh installs cups-filters)" >&2; exit 1; }

tmp=$(mktemp -d)
cupsd_pid=""
stop_cups() {
  if [ -n "$cupsd_pid" ]; then kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null; cupsd_pid=""; fi
}
trap 'stop_cups; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

# The filters run as the server's unprivileged user: they must reach the spool and the temp folder.
chmod 755 "$tmp"
mkdir -p "$tmp/root/ppd" "$tmp/spool" "$tmp/tmp" "$tmp/cache" "$tmp/state" "$tmp/log" "$tmp/out" "$tmp/home"
chmod 755 "$tmp/root" "$tmp/spool" "$tmp/cache" "$tmp/state" "$tmp/log"
chmod 1777 "$tmp/tmp"
chmod 777 "$tmp/out"

socket=$tmp/cups.sock
cat >"$tmp/root/cupsd.conf" <<EOF
Listen $socket
LogLevel warn
Browsing No
WebInterface No
DefaultPaperSize Letter
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

user_lines=""
if [ "$(id -u)" -ne 0 ]; then
  # Without root the server runs its filters as the caller.
  user_lines="User $(id -un)
Group $(id -gn)"
fi
cat >"$tmp/root/cups-files.conf" <<EOF
ServerRoot $tmp/root
RequestRoot $tmp/spool
TempDir $tmp/tmp
CacheDir $tmp/cache
StateDir $tmp/state
AccessLog $tmp/log/access_log
ErrorLog $tmp/log/error_log
PageLog $tmp/log/page_log
FileDevice Yes
SystemGroup root $(id -gn)
$user_lines
EOF

cupsd -f -c "$tmp/root/cupsd.conf" -s "$tmp/root/cups-files.conf" >"$tmp/log/cupsd.out" 2>&1 &
cupsd_pid=$!

export CUPS_SERVER=$socket
up=0
for _ in $(seq 200); do
  if ! kill -0 "$cupsd_pid" 2>/dev/null; then break; fi
  if lpstat -r 2>/dev/null | grep -q "is running"; then up=1; break; fi
  sleep 0.05
done
if [ "$up" != 1 ]; then
  echo "FAILED: a private cupsd could not be started:" >&2
  cat "$tmp/log/cupsd.out" "$tmp/log/error_log" 2>/dev/null >&2
  exit 1
fi

for queue in SnapTestA SnapTestB; do
  if ! lpadmin -p "$queue" -E -v "file://$tmp/out/$queue.out" -P "$ppd" 2>"$tmp/log/lpadmin.err"; then
    echo "FAILED: lpadmin could not create $queue:" >&2
    cat "$tmp/log/lpadmin.err" "$tmp/log/error_log" 2>/dev/null >&2
    exit 1
  fi
done
lpadmin -d SnapTestA || { echo "FAILED: lpadmin could not make SnapTestA the default" >&2; exit 1; }

# The tests find the queues' output files here and know the server is theirs to change
# (they add queues of their own the same way, file://$SNAP_CUPS_OUT/NAME.out on this PPD).
export SNAP_CUPS_OUT=$tmp/out
export SNAP_CUPS_PPD=$ppd
# A private home: lpoptions of the caller's own must not pick another default printer.
export HOME=$tmp/home
export QT_QPA_PLATFORM=offscreen

status=0
if [ "$#" -gt 0 ]; then
  "$@" || status=1
else
  ctest --test-dir "$build" -L '^cups$' --no-tests=error --output-on-failure || status=1
fi
if [ "$status" -ne 0 ]; then
  echo "== cupsd error log" >&2
  cat "$tmp/log/error_log" 2>/dev/null >&2
fi
exit $status
