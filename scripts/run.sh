#!/usr/bin/env bash
# Installs what the display program needs when missing, builds it in Release and starts it
# in its own working folder ("run/"), under Xvfb when no display is present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORREL_BUILD_TESTS=OFF -DQUORREL_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"

mkdir -p run
cd run

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  echo "No display found: starting Xvfb on :$display (the window is invisible; the web UI and the main cycle still run)."
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
  done
  export DISPLAY=":$display"
fi

echo "Starting the display program in $(pwd); its storage is $(pwd)/sdcard, its log $(pwd)/desktop.log."
"$top/build/quorrel-desktop" "$@"
