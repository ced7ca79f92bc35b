#!/usr/bin/env bash
# The Windows render tool (under Wine) writes the very bytes the Linux one does:
# every quality mode, both precisions, every sample format, a side-chain, a
# saved state, automation, FLAC in and out, and a file name outside ASCII.
#   render-identity.sh LINUX_VEDURA_RENDER WINDOWS_VEDURA_RENDER.exe
# Prints one line per scenario and a table of the output sizes; exits non-zero
# if any output differs or either program fails.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: render-identity.sh LINUX_VEDURA_RENDER WINDOWS_VEDURA_RENDER.exe" >&2; exit 2; }
linux=$(realpath "$1") windows=$(realpath "$2")
[ -x "$linux" ] || { echo "render-identity: no Linux vedura-render at $1" >&2; exit 1; }
[ -f "$windows" ] || { echo "render-identity: no vedura-render.exe at $2" >&2; exit 1; }
command -v wine >/dev/null 2>&1 || { echo "render-identity: wine is missing (run scripts/setup-windows.sh)" >&2; exit 1; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir linux windows

# wav NAME SECONDS: 16-bit stereo 48 kHz noise (the same file feeds both programs).
wav() {
  local bytes=$(($2 * 48000 * 4)) le
  le() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  { printf 'RIFF'; le $((bytes + 36))
    printf 'WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00'
    printf 'data'; le "$bytes"; head -c "$bytes" /dev/urandom; } > "$1"
}
wav input.wav 2
wav sidechain.wav 2
wav "entrée ünï.wav" 1
# A saved state and a FLAC input, made by the Linux program.
"$linux" --quiet --threshold -22 --ratio 10 --attack 1 --mix 60 --save-state settings.state input.wav state-source.wav \
  || { echo "render-identity: the Linux program could not save a state" >&2; exit 1; }
"$linux" --quiet --format s24 input.wav input.flac \
  || { echo "render-identity: the Linux program could not write FLAC" >&2; exit 1; }

# name|input|output file|options
scenarios=(
  "master s24|input.wav|out.wav|--quality master --format s24"
  "render f32|input.wav|out.wav|--quality render --format f32 --threshold -20 --makeup 3"
  "studio f64|input.wav|out.wav|--quality studio --format f64 --auto-release"
  "master f64, noise|input.wav|out.wav|--quality master --format f64 --noise --threshold -30"
  "render f64|input.wav|out.wav|--quality render --format f64 --ratio 4"
  "float precision s16|input.wav|out.wav|--precision float --format s16 --noise"
  "side-chain|input.wav|out.wav|--sidechain ../sidechain.wav --sc-hpf 90 --threshold -24 --format f64"
  "saved state|input.wav|out.wav|--state ../settings.state --format f32"
  "automation|input.wav|out.wav|--set-at 24000:ratio=2 --set-at 48000:mix=40 --reset-at 72000 --block 100"
  "FLAC in and out|input.flac|out.flac|--format s16 --tail 1"
  "name outside ASCII|entrée ünï.wav|sortie é.wav|--format s24"
)

failed=0
table="scenario|bytes|identical"
for s in "${scenarios[@]}"; do
  IFS='|' read -r name input output options <<< "$s"
  # shellcheck disable=SC2086
  (cd linux && "$linux" --quiet $options "../$input" "$output") > linux.log 2>&1 \
    || { echo "FAILED  $name: the Linux program failed: $(cat linux.log)"; failed=1; continue; }
  # shellcheck disable=SC2086
  (cd windows && wine "$windows" --quiet $options "../$input" "$output") > windows.log 2>&1 \
    || { echo "FAILED  $name: vedura-render.exe failed: $(tr -d '\r' < windows.log)"; failed=1; continue; }
  if cmp -s "linux/$output" "windows/$output"; then
    echo "ok      $name"
    table+=$'\n'"$name|$(stat -c %s "linux/$output")|yes"
  else
    echo "FAILED  $name: the outputs differ ($(cmp "linux/$output" "windows/$output" 2>&1 | head -n 1))"
    table+=$'\n'"$name|$(stat -c %s "linux/$output")|NO"
    failed=1
  fi
  rm -f "linux/$output" "windows/$output"
done
echo
column -t -s '|' <<< "$table"
exit "$failed"
