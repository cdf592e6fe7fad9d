#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the program need.
# Safe to run again; uses sudo only when not root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6printsupport6 libqt6svg6 qt6-svg-dev
  libgl-dev libegl-dev libxkbcommon-dev
  libxcb1-dev libxcb-shm0-dev libxcb-sync-dev libxcb-keysyms1-dev libxcb-icccm4-dev libxcb-randr0-dev libx11-dev libx11-xcb-dev
  libatspi2.0-dev zlib1g-dev
  # style and fuzzing
  clang clang-format libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool xclip x11-utils x11-xserver-utils imagemagick
  poppler-utils ghostscript cups cups-client cups-filters e2fsprogs
  desktop-file-utils appstream lintian qt6-translations-l10n
  maim scrot hyperfine
  python3-gi gir1.2-gtk-3.0 x11-apps dbus-daemon
  # a headless Wayland session for the Wayland tests: compositor, XWayland, portal, input
  sway swaybg xwayland grim wtype pipewire xdg-desktop-portal xdg-desktop-portal-wlr
  xdg-desktop-portal-gtk libglib2.0-bin libwayland-dev qt6-wayland
  # runtime: fonts metric-compatible with Arial, accessibility bus
  fonts-liberation fonts-liberation2 fonts-dejavu-core fontconfig at-spi2-core dbus-x11
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
