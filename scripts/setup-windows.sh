#!/usr/bin/env bash
# Everything the Windows cross-build needs, on top of scripts/setup.sh:
#  - Debian's MinGW-w64 compiler, Wine, NSIS and zip;
#  - deps/juce-mingw: the JUCE tree of deps/juce with the MinGW patch set
#    (scripts/patches/mingw/*.patch, in order); deps/juce stays as Linux uses it;
#  - the static MinGW libraries the programs link (zlib from Debian's MinGW
#    package; libpng, libjpeg-turbo, pugixml, libsndfile and its codecs, libebur128 built
#    from Debian's source packages), and the newer Direct2D headers from the
#    next Debian release's mingw-w64-common, in one prefix under the cache.
# Idempotent: downloads are cached with their checksums, the library prefix is
# rebuilt only when this script or the toolchain file changes.
# Prints the prefix's path (and nothing else) on standard output.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/vedura"
juce_src="$root/deps/juce"
juce_dir="$root/deps/juce-mingw"
toolchain="$root/cmake/MinGW-w64.cmake"
jobs="${JOBS:-2}"

say() { printf '[setup-windows] %s\n' "$*" >&2; }
die() { printf '[setup-windows] error: %s\n' "$*" >&2; exit 1; }

source "$root/scripts/setup-common.sh"

packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 nsis zip unzip dpkg-dev xvfb xauth x11-utils x11-apps xdotool netpbm python3 patch
)
install_packages "system packages" "${packages[@]}"

# --- deps/juce-mingw ----------------------------------------------------------
# Made from deps/juce (scripts/setup.sh) and the patch set. Its stamp names the
# inputs, its manifest the checksum of every file after patching: a tree whose
# files differ from the manifest was changed by hand and is refused.
[ -f "$juce_src/.complete" ] || die "deps/juce is missing: run scripts/setup.sh first"
patches=("$root"/scripts/patches/mingw/*.patch)
[ -f "${patches[0]}" ] || die "no patches in scripts/patches/mingw"
stamp=$( { cat "$juce_src/.complete"; cat "$root"/scripts/patches/juce-*.patch "${patches[@]}"; } | sha256sum | cut -c1-16)

if [ -f "$juce_dir/.complete" ] && [ "$(cat "$juce_dir/.complete")" = "$stamp" ]; then
  (cd "$juce_dir" && sha256sum -c --quiet --strict .manifest >/dev/null 2>&1) \
    || die "deps/juce-mingw differs from its patched state: delete deps/juce-mingw and run this again"
  say "JUCE for MinGW: present and unchanged in deps/juce-mingw"
else
  if [ -e "$juce_dir" ] && [ ! -f "$juce_dir/.complete" ]; then
    [ -f "$juce_dir/.incomplete" ] || die "deps/juce-mingw is not a tree this script made: remove it first"
  fi
  say "JUCE for MinGW: copying deps/juce and applying ${#patches[@]} patches"
  rm -rf "$juce_dir"
  mkdir -p "$juce_dir"
  touch "$juce_dir/.incomplete"
  cp -a "$juce_src/modules" "$juce_src/cmake" "$juce_dir/"
  for p in "${patches[@]}"; do
    patch -d "$juce_dir" -p1 -N --silent --no-backup-if-mismatch < "$p" >/dev/null \
      || die "patch $(basename "$p") does not apply to a copy of deps/juce"
  done
  (cd "$juce_dir" && find modules cmake -type f -print0 | sort -z | xargs -0 sha256sum > .manifest)
  echo "$stamp" > "$juce_dir/.complete"
  rm -f "$juce_dir/.incomplete"
  say "JUCE for MinGW: ready in deps/juce-mingw"
fi

# --- Private apt lists: the next release's binaries, this release's sources ---
# The archive URI comes from this machine's own apt configuration.
mirror=$(archive_uri)
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
apt_ready=0
private_apt_options "$work"
private_apt() {
  [ "$apt_ready" -eq 1 ] && return 0
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  {
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $release main"
  } > "$work/sources.list"
  apt-get "${apt_opts[@]}" update -qq || die "apt could not read the package lists"
  apt_ready=1
}

# verified DIR: succeeds when DIR holds files and its SHA256SUMS still matches them.
verified() {
  local dir=$1 f found=0
  [ -f "$dir/SHA256SUMS" ] || return 1
  (cd "$dir" && sha256sum -c --status SHA256SUMS) || return 1
  for f in "$dir"/*; do found=1; break; done
  [ "$found" -eq 1 ]
}

# Source packages whose Debian tarball the archive does not serve (404): built
# from the .dsc's upstream tarball alone, checked against the .dsc's checksum.
upstream_only=" libebur128 "

# fetch_source NAME: Debian's source package NAME into the cache (once).
fetch_source() {
  local name=$1 dir="$cache/mingw-sources/$1"
  if verified "$dir"; then return 0; fi
  private_apt
  say "fetching the source package $name ($release)"
  rm -rf "$dir"; mkdir -p "$dir"
  if (cd "$dir" && apt-get "${apt_opts[@]}" source --download-only -qq "$name" >"$dir/../$name.log" 2>&1); then
    :
  elif [[ $upstream_only == *" $name "* ]]; then
    local orig sum
    orig=$(cd "$dir" && ls -- *.orig.tar.* 2>/dev/null | head -n 1)
    [ -n "$orig" ] && [ -f "$(ls "$dir"/*.dsc | head -n 1)" ] || die "apt-get source $name got neither its .dsc nor its upstream tarball"
    sum=$(awk -v f="$orig" '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3 == f {print $1}' "$dir"/*.dsc)
    [ -n "$sum" ] && echo "$sum  $dir/$orig" | sha256sum -c --status \
      || die "the upstream tarball of $name does not match its .dsc"
    rm -f "$dir"/*.debian.tar.*
  else
    die "apt-get source $name failed (see $cache/mingw-sources/$name.log)"
  fi
  (cd "$dir" && sha256sum -- *.dsc *.tar.* > SHA256SUMS)
}

# The Direct2D 1.2/1.3 headers from the next release's mingw-w64-common.
fetch_sdk_headers() {
  local dir="$cache/mingw-sources/mingw-w64-common"
  if ! verified "$dir"; then
    private_apt
    say "fetching mingw-w64-common (trixie) for the Direct2D headers"
    rm -rf "$dir"; mkdir -p "$dir"
    local ver
    ver=$(apt-cache "${apt_opts[@]}" madison mingw-w64-common | awk -F'|' '/trixie/ {gsub(/ /, "", $2); print $2; exit}')
    [ -n "$ver" ] || die "no trixie mingw-w64-common in the archive"
    (cd "$dir" && apt-get "${apt_opts[@]}" download -qq "mingw-w64-common=$ver") || die "download of mingw-w64-common failed"
    (cd "$dir" && sha256sum -- *.deb > SHA256SUMS)
  fi
}

# --- The static library prefix -------------------------------------------------
sources=(pugixml libpng1.6 libjpeg-turbo libogg libvorbis flac opus libsndfile libebur128 googletest)
# The prefix is named by what makes it: the recipe below (messages aside), the
# toolchain file and the compiler.
key=$( { sed -n '/^# --- The static library prefix/,$p' "${BASH_SOURCE[0]}" | grep -v '^ *say \|^ *echo '; \
         cat "$toolchain"; x86_64-w64-mingw32-g++-posix --version | head -n 1; } | sha256sum | cut -c1-16)
prefix="$cache/mingw-w64/$key"

if [ -f "$prefix/.complete" ]; then
  say "MinGW libraries: present in $prefix"
  echo "$prefix"
  exit 0
fi

for s in "${sources[@]}"; do fetch_source "$s"; done
fetch_sdk_headers

# Each library, once built, is marked in the prefix: an interrupted run resumes.
mkdir -p "$prefix/include-sdk" "$prefix/lib/pkgconfig" "$prefix/include"
build="$work/build"
mkdir -p "$build"

dpkg-deb -x "$(ls "$cache"/mingw-sources/mingw-w64-common/*.deb | head -n 1)" "$work/common"
for h in d2d1_2.h d2d1_3.h d2d1_2helper.h d2d1_3helper.h d2d1effects_1.h d2d1effects_2.h d2d1svg.h; do
  f=$(find "$work/common" -name "$h" | head -n 1)
  [ -n "$f" ] || die "mingw-w64-common has no $h"
  cp "$f" "$prefix/include-sdk/"
done

# Header-only libraries the render tool uses: the Linux packages' headers.
cp -a /usr/include/nlohmann "$prefix/include/" 2>/dev/null || die "nlohmann-json3-dev is missing: run scripts/setup.sh"
mkdir -p "$prefix/share/cmake"
cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/" || die "nlohmann-json3-dev has no CMake files"
cp -a /usr/include/CLI "$prefix/include/" 2>/dev/null || die "libcli11-dev is missing: run scripts/setup.sh"
# JACK's API headers: on Windows JUCE loads JACK's DLL at run time when it is
# installed (JACK is then one more device type), and needs only these to build.
cp -a /usr/include/jack "$prefix/include/" 2>/dev/null || die "libjack-jackd2-dev is missing: run scripts/setup.sh"

unpack() {
  local name=$1
  local dsc
  dsc=$(ls "$cache/mingw-sources/$name"/*.dsc | head -n 1)
  rm -rf "$build/$name"
  if [[ $upstream_only == *" $name "* ]]; then
    mkdir -p "$build/$name"
    tar -xf "$(ls "$cache/mingw-sources/$name"/*.orig.tar.* | head -n 1)" -C "$build/$name" --strip-components=1 \
      || die "could not unpack the upstream tarball of $name"
    return 0
  fi
  dpkg-source --no-check -x "$dsc" "$build/$name" >/dev/null || die "dpkg-source could not unpack $name"
}

cmake_lib() {
  local name=$1; shift
  [ -f "$prefix/.built-$name" ] && return 0
  say "building $name for MinGW"
  unpack "$name"
  # Opus's release tarball lacks a file its CMakeLists.txt includes (the default build type).
  [ "$name" != opus ] || : > "$build/opus/opus_buildtype.cmake"
  cmake -S "$build/$name" -B "$build/$name/_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVEDURA_MINGW_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "$@" > "$build/$name.log" 2>&1 \
    || { tail -n 30 "$build/$name.log" >&2; die "configuring $name failed"; }
  nice -n 19 cmake --build "$build/$name/_build" --parallel "$jobs" >> "$build/$name.log" 2>&1 \
    || { tail -n 30 "$build/$name.log" >&2; die "building $name failed"; }
  cmake --install "$build/$name/_build" >> "$build/$name.log" 2>&1 || die "installing $name failed"
  touch "$prefix/.built-$name"
}

# zlib: Debian's MinGW package, linked from the prefix like the rest.
cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/"

cmake_lib pugixml -DPUGIXML_BUILD_TESTS=OFF
cmake_lib libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cmake_lib libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE's loader reads libjpeg's internal header too; Debian's -dev package installs it.
[ -f "$prefix/include/jpegint.h" ] || { unpack libjpeg-turbo; cp "$build/libjpeg-turbo/jpegint.h" "$prefix/include/"; }
cmake_lib libogg -DINSTALL_DOCS=OFF
cmake_lib libvorbis
cmake_lib flac -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
cmake_lib opus -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_BUILD_TESTING=OFF -DOPUS_STACK_PROTECTOR=OFF -DOPUS_FORTIFY_SOURCE=OFF
# FLAC__NO_DLL: FLAC's headers otherwise declare its functions as DLL imports.
cmake_lib libsndfile -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
# The render tool's loudness and true-peak measurement.
cmake_lib libebur128 -DBUILD_STATIC_LIBS=ON -DENABLE_INTERNAL_QUEUE_H=ON
cmake_lib googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# sndfile.pc for static linking: its codecs and the Windows libraries they need.
sndfile_version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/sndfile.pc" | head -n 1)
cat > "$prefix/lib/pkgconfig/sndfile.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: sndfile
Description: A library for reading and writing audio files (static, MinGW)
Version: $sndfile_version
Libs: -L\${libdir} -lsndfile -lFLAC -lvorbisenc -lvorbis -lopus -logg -lshlwapi
Cflags: -I\${includedir}
EOF

touch "$prefix/.complete"
say "MinGW libraries: built into $prefix"
echo "$prefix"
