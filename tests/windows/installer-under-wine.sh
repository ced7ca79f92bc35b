#!/usr/bin/env bash
# The Windows installer in a fresh Wine prefix: a silent install (/S) puts every
# file where it belongs and registers the uninstaller, the installed render tool
# renders, and the silent uninstall leaves the program folders, the Start menu
# and the registry as they were before.
#   installer-under-wine.sh VED-URA-<version>-win64-setup.exe
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: installer-under-wine.sh SETUP.exe" >&2; exit 2; }
setup=$(realpath "$1")
[ -f "$setup" ] || { echo "installer-under-wine: no installer at $1" >&2; exit 1; }
command -v wine >/dev/null 2>&1 || { echo "installer-under-wine: wine is missing (run scripts/setup-windows.sh)" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
wineboot -i > /dev/null 2>&1 || true
wineserver -w

c="$WINEPREFIX/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VED-URA'
# What an install may touch: the program folders and the Start menu.
snapshot() {
  (cd "$c" && find "Program Files" "ProgramData/Microsoft/Windows/Start Menu" 2>/dev/null | sort)
}
before=$(snapshot)

passed=0 failed=0
check() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then echo "ok      $name"; passed=$((passed + 1))
  else echo "FAILED  $name"; [ -n "$output" ] && printf '%s\n' "$output" | sed 's/^/        /'; failed=$((failed + 1)); fi
}
fail() { echo "$*"; exit 1; }

wine "$setup" /S > "$work/install.log" 2>&1
status=$?
wineserver -w
check "silent install exits with 0" test "$status" -eq 0

installed=(
  "Program Files/VED-URA/VED-URA.exe"
  "Program Files/VED-URA/vedura-render.exe"
  "Program Files/VED-URA/uninstall.exe"
  "Program Files/Common Files/VST3/VED-URA.vst3/Contents/x86_64-win/VED-URA.vst3"
  "Program Files/Common Files/VST3/VED-URA.vst3/Contents/Resources/moduleinfo.json"
  "ProgramData/Microsoft/Windows/Start Menu/Programs/VED-URA/VED-URA.lnk"
)
files_in_place() {
  local f
  for f in "${installed[@]}"; do [ -f "$c/$f" ] || fail "missing: C:/$f"; done
}
check "every file in its place" files_in_place
check "listed in Apps and Features" wine reg query "$key" /v UninstallString

render() {
  cd "$work" || exit 1
  { printf 'RIFF\x24\x77\x01\x00'
    printf 'WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00'
    printf 'data\x00\x77\x01\x00'; head -c 96000 /dev/urandom; } > in.wav
  wine "C:\\Program Files\\VED-URA\\vedura-render.exe" --quiet in.wav out.wav || fail "vedura-render.exe exited with $?"
  [ "$(head -c 4 out.wav)" = RIFF ] || fail "no WAV written"
}
check "the installed render tool renders" render

wine "C:\\Program Files\\VED-URA\\uninstall.exe" /S > "$work/uninstall.log" 2>&1
status=$?
wineserver -w
check "silent uninstall exits with 0" test "$status" -eq 0
after=$(snapshot)
check "the uninstaller leaves no file or folder" diff <(printf '%s\n' "$before") <(printf '%s\n' "$after")
not_registered() { ! wine reg query "$key" > /dev/null 2>&1 || fail "$key is still there"; }
check "the uninstall entry is gone" not_registered

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
