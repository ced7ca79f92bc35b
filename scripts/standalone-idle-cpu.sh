#!/usr/bin/env bash
# Measures what the open standalone window costs while nothing moves: starts the
# application on a private virtual display (no audio device, a throw-away
# HOME), waits for its window, lets it settle, then reads the process's own CPU
# accounting (/proc/PID/stat, user + system time) over a stretch of seconds,
# and the virtual X server's over the same stretch.
#
#   scripts/standalone-idle-cpu.sh build/processor/VEDURA_artefacts/Release/Standalone/VED-URA [SECONDS]
set -euo pipefail

app=${1:-}
seconds=${2:-20}
[ -n "$app" ] || { echo "usage: $0 STANDALONE_APP [SECONDS]" >&2; exit 2; }
[ -x "$app" ] || { echo "standalone application not found: $app" >&2; exit 1; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "SECONDS must be a whole number above 0: $seconds" >&2; exit 2; }
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is missing: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup()
{
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb writes the number it picked to the descriptor.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

HOME="$work" XDG_CONFIG_HOME="$work/.config" "$app" > "$work/app.log" 2>&1 &
app_pid=$!

shown=0
for _ in $(seq 1 120); do
  kill -0 "$app_pid" 2>/dev/null || { echo "the application exited:" >&2; cat "$work/app.log" >&2; exit 1; }
  if xwininfo -root -tree 2>/dev/null | grep -q '"VED-URA"'; then shown=1; break; fi
  sleep 0.5
done
[ "$shown" = 1 ] || { echo "no window named VED-URA appeared within 60 s" >&2; exit 1; }
sleep 3

# utime + stime in clock ticks: fields 14 and 15 of /proc/PID/stat, counted
# after the command name, which is in parentheses and may hold spaces.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

app_before=$(cpu_ticks "$app_pid")
x_before=$(cpu_ticks "$xvfb_pid")
sleep "$seconds"
app_after=$(cpu_ticks "$app_pid")
x_after=$(cpu_ticks "$xvfb_pid")

hz=$(getconf CLK_TCK)
awk -v a=$((app_after - app_before)) -v x=$((x_after - x_before)) -v hz="$hz" -v s="$seconds" 'BEGIN {
  printf "standalone: %.2f %% of a core over %d s\n", 100 * a / hz / s, s
  printf "X server:   %.2f %% of a core over %d s\n", 100 * x / hz / s, s
}'
