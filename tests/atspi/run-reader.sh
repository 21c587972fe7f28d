#!/usr/bin/env bash
# A screen reader's view of Zelk, read through the desktop's accessibility
# bus by a real client: a private X server (Xvfb), a private D-Bus session
# with the AT-SPI bus and registry on it, Zelk showing a fixture folder with
# accessibility on, and reader.py (python3-pyatspi) walking the window.
#
# Usage: run-reader.sh ZELK_PROGRAM
# Nothing of the user's is touched: its own display, its own buses, and a
# home, settings and trash inside a fresh temporary folder.
set -euo pipefail

program=${1:?usage: run-reader.sh ZELK_PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "atspi reader: $*" >&2; exit 1; }

# Debian's own Python: pyatspi comes with the system's packages.
python=/usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-daemon dbus-send gdbus; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
done
[ -x "$launcher" ] || fail "$launcher is missing (package at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-atspi-XXXXXX")
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Everything the session writes stays in the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY

# A display of our own: Xvfb takes the first free number itself and says
# which once it takes connections (on a pipe, read with a deadline that
# only ends a start that never comes).
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
read -r -t 60 display <"$work/display" || true
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"

# A session bus of our own.
if ! bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>"$work/dbus.log"); then
  fail "the D-Bus session bus could not start: $(cat "$work/dbus.log")"
fi
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] && [ -n "$bus_pid" ] || fail "the D-Bus session bus could not start: no address"
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus and its registry, as a desktop session starts them.
"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
# The bus tells when the launcher's name appears; the timeout only ends a
# start that never comes.
gdbus wait --session --timeout 60 org.a11y.Bus >/dev/null 2>&1 \
  || fail "the AT-SPI bus could not start: $(cat "$work/atspi.log")"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q 'unix:' \
  || fail "the AT-SPI bus gives no address: $(cat "$work/atspi.log")"

# The fixture folder, with fixed times so that the reader knows the dates.
folder="$work/folder"
mkdir -p "$folder/Docs"
printf '%010d' 0 >"$folder/alpha.txt"      # 10 bytes
head -c 2048 /dev/zero >"$folder/beta.tar.gz"
: >"$folder/empty"
printf 'x' >"$folder/日本語のメモ.md"
touch -d '2024-05-06 07:08:00' "$folder"/* "$folder/Docs"

# Zelk keeps its settings beside the program: it runs from the work folder.
mkdir -p "$work/bin"
ln "$program" "$work/bin/Zelk" 2>/dev/null || cp "$program" "$work/bin/Zelk"
TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  ASAN_OPTIONS=detect_leaks=0 "$work/bin/Zelk" "$folder" >"$work/zelk.log" 2>&1 &
zelk=$!
pids+=($zelk)

if ! TZ=UTC "$python" "$here/reader.py" --folder "$folder" --pid "$zelk"; then
  echo "--- Zelk's output:" >&2
  tail -n 40 "$work/zelk.log" >&2 || true
  exit 1
fi
