#!/usr/bin/env bash
# Installs the Debian 12 packages Zelk needs to build, run and test.
# Usage: scripts/install-deps.sh [build|run|test|bench]...
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

pkgs=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
      libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev libglib2.0-dev libfontconfig-dev
      libarchive-dev libxcb1-dev adwaita-icon-theme fonts-noto-cjk locales)
for want in "$@"; do
  case "$want" in
    # The session tests run a bus of their own (dbus-daemon) with gdbus as
    # the client and read the recent files with GTK's own reader, the
    # thumbnail tests read and write the shared cache with GdkPixbuf, the
    # trash tests ask gio (through gvfs) what is in the trash; the
    # screen-reader test needs a display, a bus and the AT-SPI registry.
    test)  pkgs+=(libgtest-dev libgmock-dev python3 desktop-file-utils qt6-translations-l10n fonts-dejavu-core
                  qt6-base-private-dev xvfb dbus dbus-daemon dbus-bin at-spi2-core python3-pyatspi
                  libglib2.0-bin python3-gi gir1.2-gtk-3.0 gir1.2-gdkpixbuf-2.0
                  gvfs gvfs-daemons clang-format) ;;
    bench) pkgs+=(libbenchmark-dev strace coreutils fuse3 libfuse3-dev qt6-base-private-dev
                  libvips-tools libgdk-pixbuf2.0-bin) ;;
    run)   pkgs+=(xvfb qt6-translations-l10n) ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
