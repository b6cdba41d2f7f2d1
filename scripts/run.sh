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
  # The program starts once this Xvfb answers: its socket file comes before
  # that, and a server that lost the race for the number never writes the file.
  ready=$(mktemp)
  # A session of its own: Ctrl+C reaches the program alone, which closes its
  # window before the server goes. -noreset: left to itself the server resets
  # whenever its last client leaves (the check below is one, and so may be any
  # other client) and drops a connection that arrives just then, such as the
  # program's.
  setsid Xvfb ":$display" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$ready"' EXIT
  # A loaded machine may take many seconds to start it.
  deadline=$((SECONDS + 60))
  until [ -s "$ready" ] && xdpyinfo -display ":$display" >/dev/null 2>&1; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb on :$display ended before it answered a connection; the display program is not started." >&2
      exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "Xvfb on :$display did not answer a connection within 60 s; the display program is not started." >&2
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$display"
  # Tells the program that this server is ours, for what it says when it cannot reach it.
  export QUORREL_DESKTOP_XVFB_DISPLAY=":$display"
fi

echo "Starting the display program in $(pwd); its storage is $(pwd)/sdcard, its log $(pwd)/desktop.log."
"$top/build/quorrel-desktop" "$@"
