#!/usr/bin/env bash
# Validates every Turtle file of an LV2 bundle against the installed LV2
# schemas with lv2_validate (lv2-dev, sordi).
# The build corrects what JUCE's Turtle generator gets wrong
# (cmake/FixLv2Bundle.cmake), so any finding fails the test.
set -euo pipefail
bundle=${1:?usage: validate-lv2.sh BUNDLE.lv2}
command -v lv2_validate >/dev/null 2>&1 || { echo "lv2_validate is missing (Debian package lv2-dev)" >&2; exit 1; }
command -v sord_validate >/dev/null 2>&1 || { echo "sord_validate is missing (Debian package sordi)" >&2; exit 1; }
shopt -s nullglob
files=("$bundle"/*.ttl)
[ "${#files[@]}" -gt 0 ] || { echo "no Turtle files in $bundle" >&2; exit 1; }
[ -f "$bundle/manifest.ttl" ] || { echo "$bundle has no manifest.ttl" >&2; exit 1; }

set +e
report=$(lv2_validate "${files[@]}" 2>&1)
status=$?
set -e

if [ "$status" -ne 0 ] || grep -qE '^(error|warning): ' <<<"$report"; then
  printf '%s\n' "$report" >&2
  echo "lv2_validate: $(basename "$bundle") is not valid" >&2
  exit 1
fi

# The wrapper reads every audio port, so none may be left unconnected by a host.
if awk 'BEGIN { RS = "[]] , [[]" } /lv2:AudioPort/ && /connectionOptional/ { found = 1 } END { exit !found }' "$bundle/dsp.ttl"; then
  echo "$(basename "$bundle"): an audio port is declared connectionOptional" >&2
  exit 1
fi
echo "lv2_validate: ${#files[@]} files in $(basename "$bundle") are valid; every audio port is required"
