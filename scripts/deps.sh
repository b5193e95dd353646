#!/usr/bin/env bash
# Installs the Debian packages the build, the program, the tests and the
# benchmarks need (SQLite and libcsv: the history's database and its CSV
# export; bfs: a reference the disk search is measured against; mpv: the
# plain player the playback CPU is measured against; dbus-daemon: a private
# session bus for the desktop notifier's test;
# Xorg with the dummy driver: a display of two monitors for full screen;
# cpp-httplib and libqrencode: the request server and the table cards'
# QR codes (poppler-utils: the cards' PDF rendered and read back in their
# test); libxcb: why a display cannot be opened; fontconfig: the
# font configuration read while the first window is made; chromium with its driver and Selenium: the guests' page tested
# in a real browser),
# ccache: rebuilds take what was compiled before;
# and the tools that build and check the Debian package, only those that
# are missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libqt6opengl6-dev qt6-qpa-plugins
  libmpv-dev libarchive-dev libgl-dev libgl1-mesa-dri libxcb1-dev libfontconfig-dev
  libsqlite3-dev libcsv-dev
  libcpp-httplib-dev libqrencode-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libebur128-dev
  libgtest-dev libbenchmark-dev bfs
  clang libclang-rt-14-dev
  chromium chromium-driver python3-selenium
  ffmpeg mpv xvfb xauth x11-utils imagemagick dosfstools openbox xdotool dbus-daemon
  pulseaudio pulseaudio-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  fonts-liberation fonts-dejavu-core
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info
  poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
