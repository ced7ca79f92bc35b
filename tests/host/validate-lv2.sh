#!/usr/bin/env bash
# Validates every Turtle file of an LV2 bundle against the installed LV2
# specification with lv2_validate (lv2-dev, sordi).
#
# JUCE 8.0.6's Turtle generator writes a few statements the validator rejects;
# they are listed below, each as a pattern over one finding ("message | subject |
# predicate | object", blank nodes as _). Any other finding fails the test.
set -euo pipefail
bundle=${1:?usage: validate-lv2.sh BUNDLE.lv2}
command -v lv2_validate >/dev/null 2>&1 || { echo "lv2_validate is missing (Debian package lv2-dev)" >&2; exit 1; }
command -v sord_validate >/dev/null 2>&1 || { echo "sord_validate is missing (Debian package sordi)" >&2; exit 1; }
shopt -s nullglob
files=("$bundle"/*.ttl)
[ "${#files[@]}" -gt 0 ] || { echo "no Turtle files in $bundle" >&2; exit 1; }
[ -f "$bundle/manifest.ttl" ] || { echo "$bundle has no manifest.ttl" >&2; exit 1; }

lv2='http://lv2plug.in/ns/lv2core#'
juce_findings=(
  # doap:maintainer and doap:release on the plug-in, which is not typed doap:Project.
  "^Subject not in domain <http://usefulinc.com/ns/doap#Project> \| urn:vedura:ved-ura \| http://usefulinc.com/ns/doap#(maintainer|release) \| _$"
  # The UI lists ui:noUserResize (a feature) as extension data...
  "^Object not in range <${lv2}ExtensionData> \| urn:vedura:ved-ura:UI \| ${lv2}extensionData \| http://lv2plug.in/ns/extensions/ui#noUserResize$"
  # ...and opts:interface (extension data) as an optional feature.
  "^Object not in range <${lv2}Feature> \| urn:vedura:ved-ura:UI \| ${lv2}optionalFeature \| http://lv2plug.in/ns/ext/options#interface$"
  # Choice and switch parameters carry lv2:portProperty, defined for ports only.
  "^Subject not in domain <${lv2}Port> \| urn:vedura:ved-ura:[A-Za-z]+ \| ${lv2}portProperty \| ${lv2}(enumeration|toggled)$"
  # The program preset's state uses a property the bundle never declares.
  "^(Use of undefined property|Property <urn:vedura:ved-ura:Program> has no label) \| _ \| urn:vedura:ved-ura:Program \| 0$"
)

set +e
report=$(lv2_validate "${files[@]}" 2>&1)
status=$?
set -e

# One line per finding: "message | subject | predicate | object".
findings=$(awk '
  function flush() { if (entry != "") print entry; entry = "" }
  /^(error|warning): / { flush(); entry = $0; sub(/^(error|warning): /, "", entry); next }
  /^[[:space:]]*$/ { next }
  /^       / && entry != "" { line = $0; sub(/^ +/, "", line); if (line ~ /^b[0-9]+$/) line = "_"; entry = entry " | " line; next }
  { flush() }
  END { flush() }' <<<"$report")

unexpected=0
known=0
while IFS= read -r finding; do
  [ -n "$finding" ] || continue
  matched=false
  for pattern in "${juce_findings[@]}"; do
    if grep -qE -- "$pattern" <<<"$finding"; then matched=true; break; fi
  done
  if $matched; then
    known=$((known + 1))
  else
    echo "unexpected: $finding" >&2
    unexpected=$((unexpected + 1))
  fi
done <<<"$findings"

if [ "$unexpected" -gt 0 ]; then
  printf '%s\n' "$report" >&2
  echo "lv2_validate: $unexpected unexpected finding(s) in $bundle" >&2
  exit 1
fi
if [ "$known" -eq 0 ] && [ "$status" -eq 0 ]; then
  echo "lv2_validate: ${#files[@]} files in $(basename "$bundle") are valid"
  exit 0
fi
if [ "$known" -eq 0 ]; then
  printf '%s\n' "$report" >&2
  echo "lv2_validate failed without a finding this script can read" >&2
  exit 1
fi
echo "lv2_validate: ${#files[@]} files in $(basename "$bundle"): no findings beyond the $known known ones of JUCE's Turtle generator"
