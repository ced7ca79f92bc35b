#!/usr/bin/env bash
# Installs the built plug-ins and programs into the user's folders and records
# every path in a manifest before it is written, so even an interrupted install
# is undone exactly by scripts/uninstall.sh. Folders that had to be created are
# recorded with a trailing '/'.
#   install.sh ARTEFACTS_DIR RENDER_TOOL VST3_DIR LV2_DIR BIN_DIR MANIFEST
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: install.sh ARTEFACTS RENDER_TOOL VST3_DIR LV2_DIR BIN_DIR MANIFEST" >&2; exit 2; }

absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
artefacts=$1
render_tool=$2
vst3=$(absolute "$3")
lv2=$(absolute "$4")
bin=$(absolute "$5")
manifest=$(absolute "$6")

record() { grep -qxF -- "$1" "$manifest" 2>/dev/null || printf '%s\n' "$1" >> "$manifest"; }

# Creates a folder and its missing parents, recording each one it creates.
folder() {
  [ -d "$1" ] && return 0
  folder "$(dirname "$1")"
  mkdir -- "$1"
  record "$1/"
}

put() {
  record "$2"
  rm -rf -- "$2"
  cp -R -- "$1" "$2"
  echo "installed $2"
}

# The manifest's own folders first, recorded once the manifest exists.
created=()
d=$(dirname "$manifest")
while [ ! -d "$d" ]; do created=("$d" "${created[@]}"); d=$(dirname "$d"); done
mkdir -p -- "$(dirname "$manifest")"
touch "$manifest"
for d in "${created[@]}"; do record "$d/"; done

folder "$vst3"
folder "$lv2"
folder "$bin"
put "$artefacts/VST3/VED-URA.vst3" "$vst3/VED-URA.vst3"
put "$artefacts/LV2/VED-URA.lv2" "$lv2/VED-URA.lv2"
put "$artefacts/Standalone/VED-URA" "$bin/VED-URA"
put "$render_tool" "$bin/vedura-render"
echo "manifest: $manifest (make uninstall removes what it lists)"
