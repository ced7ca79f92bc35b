#!/usr/bin/env bash
# The Windows standalone application under Wine, on the current X display: its
# window "VED-URA" appears, the application keeps running for 10 s, a picture
# of the screen is taken (and its panel compared with the Linux snapshot of the
# same state, allowing for the typeface: compare-panel.py), and it closes
# cleanly when asked (WM_CLOSE).
#   standalone-under-wine.sh VED-URA.exe [SCREENSHOT.png [LINUX_SNAPSHOT.png]]
# Runs in a throw-away Wine prefix, so no settings of the user's are touched.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: standalone-under-wine.sh VED-URA.exe [SCREENSHOT.png [LINUX_SNAPSHOT.png]]" >&2; exit 2; }
app=$(realpath "$1") shot=${2:-} snapshot=${3:-}
[ -f "$app" ] || { echo "standalone-under-wine: no application at $1" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "standalone-under-wine: no X display (run under xvfb-run)" >&2; exit 1; }
for tool in wine wineserver xwininfo xwd xwdtopnm pnmdepth pnmtopng pngtopnm xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "standalone-under-wine: $tool is missing (run scripts/setup-windows.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
log="$work/app.log"
pid=""
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i > /dev/null 2>&1 || true
# The pointer away from where the window opens, so no tooltip covers the panel.
xdotool mousemove 0 0 2>/dev/null || true

wine "$app" > "$log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 240); do
  kill -0 "$pid" 2>/dev/null || { echo "the application exited before showing its window:" >&2; cat "$log" >&2; exit 1; }
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"VED-URA": \(/ { print $1; exit }')
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "no window named VED-URA appeared within 120 s" >&2; exit 1; }
echo "window \"VED-URA\" is shown"

sleep 10
kill -0 "$pid" 2>/dev/null || { echo "the application ended within 10 s:" >&2; cat "$log" >&2; exit 1; }
echo "still running after 10 s"

if [ -n "$shot" ]; then
  # The whole screen: Wine's top-level X window may be a frame the panel is drawn into.
  if xwd -silent -root | xwdtopnm 2>/dev/null | pnmdepth 255 > "$work/screen.ppm" 2>/dev/null && pnmtopng < "$work/screen.ppm" > "$shot.tmp" 2>/dev/null \
     && [ -s "$shot.tmp" ]; then
    mv "$shot.tmp" "$shot"
    echo "picture: $shot"
  else
    rm -f "$shot.tmp"; echo "no picture could be taken" >&2; exit 1
  fi
  if [ -n "$snapshot" ]; then
    # The window as it is now (Wine may have made it anew since it appeared):
    # "... WIDTHxHEIGHT+X+Y  +ABSX+ABSY" in the tree of windows.
    geometry=$(xwininfo -root -tree | awk '/"VED-URA": \(/ { split($(NF-1), size, /[x+]/); split($NF, at, "+");
                                                           print at[2], at[3], size[1], size[2]; exit }')
    [ -n "$geometry" ] || { echo "the window VED-URA is gone" >&2; exit 1; }
    pngtopnm "$snapshot" > "$work/panel.ppm" 2>/dev/null || { echo "cannot read the Linux snapshot $snapshot" >&2; exit 1; }
    # shellcheck disable=SC2086
    python3 "$(dirname "$0")/compare-panel.py" "$work/screen.ppm" "$work/panel.ppm" $geometry || exit 1
  fi
fi

# As a user closing it: WM_CLOSE to its windows, then its exit status.
wine taskkill /im VED-URA.exe > /dev/null 2>&1 || true
for _ in $(seq 1 60); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the application did not close within 30 s of being asked" >&2; exit 1
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "the application exited with status $status:" >&2; cat "$log" >&2; exit 1; }
echo "closed cleanly"
