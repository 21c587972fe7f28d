#!/usr/bin/env bash
# Installs what Zelk needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TXT'
Zelk is built (build/release/src/Zelk) but there is no display to show its window.
To start it on a virtual display:
  Xvfb :99 -screen 0 1280x800x24 &
  DISPLAY=:99 build/release/src/Zelk &
and take a picture of it with: import -display :99 -window root shot.png (package imagemagick).
TXT
  exit 1
fi
exec build/release/src/Zelk
