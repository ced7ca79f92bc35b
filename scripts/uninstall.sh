#!/usr/bin/env bash
# Removes exactly what scripts/install.sh recorded in its manifest: the files
# and bundles first, then the folders it created, and only those now empty.
#   uninstall.sh MANIFEST
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: uninstall.sh MANIFEST" >&2; exit 2; }
manifest=$1
case "$manifest" in /*) ;; *) manifest="$PWD/$manifest" ;; esac
if [ ! -f "$manifest" ]; then
  echo "nothing to uninstall: $manifest does not exist"
  exit 0
fi

entries=$(cat "$manifest")
while IFS= read -r path; do
  [ -n "$path" ] || continue
  if [ -e "$path" ] || [ -L "$path" ]; then rm -rf -- "$path"; echo "removed $path"; fi
done < <(printf '%s\n' "$entries" | grep -v '/$' || true)
rm -f -- "$manifest"

while IFS= read -r folder; do
  if rmdir -- "$folder" 2>/dev/null; then echo "removed $folder"; fi
done < <(printf '%s\n' "$entries" | grep '/$' | sort -r || true)
