#!/usr/bin/env bash
# Starts the standalone application on the current X display and waits for its
# main window to appear. Runs with a throw-away HOME so the user's settings file
# is never touched.
set -euo pipefail
app=$1
[ -x "$app" ] || { echo "standalone application not found: $app" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no X display (run under xvfb-run)" >&2; exit 1; }

home=$(mktemp -d)
log="$home/app.log"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" > "$log" 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

for _ in $(seq 1 120); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the application exited before showing its window:" >&2; cat "$log" >&2; exit 1
  fi
  if xwininfo -root -tree 2>/dev/null | grep -q '"VED-URA"'; then
    echo "window \"VED-URA\" is shown"
    exit 0
  fi
  sleep 0.5
done
echo "no window named VED-URA appeared within 60 s" >&2
exit 1
