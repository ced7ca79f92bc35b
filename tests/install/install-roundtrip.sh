#!/usr/bin/env bash
# Installs the built products into a throw-away home (whose path has a space and
# already holds other plug-ins), checks they are there, uninstalls, and checks
# that exactly the tree from before is left.
set -euo pipefail
root=$1 artefacts=$2 render_tool=$3
home=$(mktemp -d)/"a home"
trap 'rm -rf "$(dirname "$home")"' EXIT
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin"
touch "$home/.vst3/Other.vst3/keep" "$home/.local/bin/other-tool"
before=$(cd "$home" && find . | sort)

bash "$root/scripts/install.sh" "$artefacts" "$render_tool" "$home/.vst3" "$home/.lv2" "$home/.local/bin" \
  "$home/.local/share/vedura/install-manifest" > /dev/null
for path in .vst3/VED-URA.vst3/Contents/x86_64-linux/VED-URA.so .lv2/VED-URA.lv2/manifest.ttl \
            .local/bin/VED-URA .local/bin/vedura-render; do
  [ -e "$home/$path" ] || { echo "not installed: $path" >&2; exit 1; }
done
[ -x "$home/.local/bin/vedura-render" ] || { echo "vedura-render is not executable" >&2; exit 1; }

bash "$root/scripts/uninstall.sh" "$home/.local/share/vedura/install-manifest" > /dev/null
after=$(cd "$home" && find . | sort)
if [ "$before" != "$after" ]; then
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
  echo "uninstall did not restore the tree from before the install" >&2
  exit 1
fi
echo "install and uninstall round trip: ok"
