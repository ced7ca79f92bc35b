#!/usr/bin/env bash
# Installs everything the build and the tests need, then fetches JUCE 8.0.6.
# Idempotent: installs only what is missing and reuses verified downloads.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dir="$root/deps/juce"
cache_dir="${XDG_CACHE_HOME:-$HOME/.cache}/vedura/debs"
juce_version="8.0.6"

say() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

source "$root/scripts/setup-common.sh"

packages=(
  gcc g++ cmake ninja-build pkg-config ccache make
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libpng-dev libjpeg-dev zlib1g-dev fonts-dejavu-core fonts-opendin
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils
  libcli11-dev nlohmann-json3-dev lv2-dev sordi
  debian-archive-keyring dpkg-dev ca-certificates
  lintian help2man desktop-file-utils lilv-utils liblilv-dev
  libsndfile1-dev libebur128-dev
  libpugixml-dev clang-14 libclang-rt-14-dev lld-14 patch
)

install_packages "system packages" "${packages[@]}"

# --- Patches to JUCE's own sources (scripts/patches, see the README) ---------
# Each is applied once; an applied one is recognised, and one that fits neither
# way stops the setup, so the build never runs on an unknown framework state.
apply_juce_patches() {
  local p name
  for p in "$root"/scripts/patches/juce-*.patch; do
    [ -f "$p" ] || continue
    name=$(basename "$p")
    if patch -d "$juce_dir" -p1 -R --dry-run --force --silent < "$p" >/dev/null 2>&1; then
      say "JUCE patch $name: applied"
    elif patch -d "$juce_dir" -p1 -N --dry-run --silent < "$p" >/dev/null 2>&1; then
      patch -d "$juce_dir" -p1 -N --silent --no-backup-if-mismatch < "$p" >/dev/null \
        || die "JUCE patch $name failed to apply to deps/juce"
      say "JUCE patch $name: applied now"
    else
      die "JUCE patch $name does not apply to deps/juce: delete deps/juce and run the setup again"
    fi
  done
}

# --- JUCE 8.0.6 from the next Debian release's module packages -------------
if [ -f "$juce_dir/.complete" ] && [ "$(cat "$juce_dir/.complete")" = "$juce_version" ]; then
  say "JUCE $juce_version: present in deps/juce"
  apply_juce_patches
  exit 0
fi

# The archive URI comes from this machine's own apt configuration.
mirror=$(archive_uri)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$cache_dir"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$work/sources.list"
private_apt_options "$work"

have_cached() {
  # A cached .deb counts only if its recorded checksum still matches.
  local name=$1 f
  for f in "$cache_dir"/${name}_${juce_version}+*.deb; do
    [ -f "$f" ] && [ -f "$f.sha256" ] || continue
    if (cd "$cache_dir" && sha256sum -c --status "$(basename "$f").sha256"); then
      echo "$f"; return 0
    fi
  done
  return 1
}

debs=()
need_download=0
for name in juce-modules-source juce-modules-source-data; do
  if f=$(have_cached "$name"); then debs+=("$f"); else need_download=1; fi
done

if [ "$need_download" -eq 1 ]; then
  say "fetching JUCE $juce_version module packages (Debian trixie)"
  apt-get "${apt_opts[@]}" update -qq || die "apt could not read the trixie package lists"
  debs=()
  for name in juce-modules-source juce-modules-source-data; do
    ver=$(apt-cache "${apt_opts[@]}" madison "$name" | awk -F'|' '{gsub(/ /, "", $2); print $2}' \
          | grep "^${juce_version}+" | head -n 1 || true)
    [ -n "$ver" ] || die "no $name $juce_version revision is available from the archive"
    (cd "$work" && apt-get "${apt_opts[@]}" download -qq "$name=$ver") \
      || die "download of $name=$ver failed"
    src=$(ls "$work"/${name}_*.deb | head -n 1)
    cp "$src" "$cache_dir/"
    f="$cache_dir/$(basename "$src")"
    (cd "$cache_dir" && sha256sum "$(basename "$f")" > "$(basename "$f").sha256")
    debs+=("$f")
  done
fi

extract="$work/extract"
mkdir -p "$extract"
for f in "${debs[@]}"; do dpkg-deb -x "$f" "$extract"; done
[ -d "$extract/usr/share/juce/modules" ] || die "the JUCE packages hold no modules folder"
cmake_src=$(ls -d "$extract"/usr/lib/*/cmake/JUCE-${juce_version} 2>/dev/null | head -n 1)
[ -n "$cmake_src" ] || die "the JUCE packages hold no cmake/JUCE-$juce_version folder"

rm -rf "$juce_dir"
mkdir -p "$juce_dir"
cp -a "$extract/usr/share/juce/modules" "$juce_dir/modules"
cp -a "$cmake_src" "$juce_dir/cmake"
echo "$juce_version" > "$juce_dir/.complete"
say "JUCE $juce_version installed into deps/juce"
apply_juce_patches
