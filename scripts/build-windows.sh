#!/usr/bin/env bash
# `make windows`: the Windows programs cross-built with MinGW-w64 into
# build-windows/ (VED-URA.exe, VED-URA.vst3, vedura-render.exe), then gathered
# in build-windows/dist/. Set-up first (scripts/setup.sh, scripts/setup-windows.sh).
#   scripts/build-windows.sh [BUILD_DIR] [TARGETS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir=${1:-$root/build-windows}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(VEDURA_Standalone VEDURA_VST3 vedura-render)
jobs=${JOBS:-2}

bash "$root/scripts/setup.sh"
prefix=$(bash "$root/scripts/setup-windows.sh")

# The library prefix is part of the cached compiler flags: a build folder made
# with another prefix is configured afresh (one made with the same folder under
# another spelling keeps its spelling, so nothing is rebuilt).
cached=$(sed -n 's/^VEDURA_MINGW_PREFIX:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$cached" ]; then
  if [ "$(realpath -q "$cached" || true)" = "$(realpath "$prefix")" ]; then
    prefix=$cached
  else
    rm -f "$build_dir/CMakeCache.txt"
  fi
fi

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Wine keeps its own prefix inside the build folder: nothing of the user's is touched.
export WINEPREFIX="$build_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" -DVEDURA_MINGW_PREFIX="$prefix" > /dev/null
nice -n 19 cmake --build "$build_dir" --parallel "$jobs" --target "${targets[@]}"

# Only the full build goes on to the installer and the zip.
[ $# -eq 0 ] || exit 0

version=$(sed -n 's/^project(VEDURA VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
artefacts="$build_dir/processor/VEDURA_artefacts/Release"
dist="$build_dir/dist"
rm -rf "$dist"
mkdir -p "$dist"
cp "$artefacts/Standalone/VED-URA.exe" "$build_dir/tools/render/vedura-render.exe" "$dist/"
cp -r "$artefacts/VST3/VED-URA.vst3" "$dist/"
[ -f "$dist/VED-URA.vst3/Contents/Resources/moduleinfo.json" ] \
  || { echo "build-windows: the VST3 bundle has no moduleinfo.json" >&2; exit 1; }

# Only Windows' own DLLs may be needed.
for f in "$dist/VED-URA.exe" "$dist/vedura-render.exe" "$dist/VED-URA.vst3/Contents/x86_64-win/VED-URA.vst3"; do
  x86_64-w64-mingw32-strip --strip-unneeded "$f"
  extra=$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' \
          | grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|ws2_32|wsock32|wininet|imm32|rpcrt4|dwmapi|d2d1|dwrite|dxgi|d3d11|dcomp|setupapi|msvcrt|api-ms-win-[a-z0-9-]*)\.dll$' || true)
  [ -z "$extra" ] || { echo "build-windows: $(basename "$f") needs DLLs Windows does not have: $extra" >&2; exit 1; }
done

# The installer's file lists: every file installed, and removed again.
{
  echo 'SetOutPath "$INSTDIR"'
  echo 'File "${DIST}\VED-URA.exe"'
  echo 'File "${DIST}\vedura-render.exe"'
  (cd "$dist" && find VED-URA.vst3 -type d | sort) | while read -r d; do
    echo "SetOutPath \"\$COMMONFILES64\\VST3\\${d//\//\\}\""
    (cd "$dist" && find "$d" -maxdepth 1 -type f | sort) | while read -r f; do
      echo "File \"\${DIST}\\${f//\//\\}\""
    done
  done
} > "$dist/files.nsh"
{
  echo 'Delete "$INSTDIR\VED-URA.exe"'
  echo 'Delete "$INSTDIR\vedura-render.exe"'
  (cd "$dist" && find VED-URA.vst3 -type f | sort) | while read -r f; do
    echo "Delete \"\$COMMONFILES64\\VST3\\${f//\//\\}\""
  done
  (cd "$dist" && find VED-URA.vst3 -type d | sort -r) | while read -r d; do
    echo "RMDir \"\$COMMONFILES64\\VST3\\${d//\//\\}\""
  done
} > "$dist/unfiles.nsh"

setup="$build_dir/VED-URA-$version-win64-setup.exe"
makensis -V2 -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$setup" "$root/packaging/windows/installer.nsi" >/dev/null \
  || { echo "build-windows: makensis failed" >&2; exit 1; }

# The zip: the same files, in the folders they are installed to.
zipdir="$build_dir/zip/VED-URA-$version-win64"
rm -rf "$build_dir/zip"
mkdir -p "$zipdir/VST3"
cp "$dist/VED-URA.exe" "$dist/vedura-render.exe" "$zipdir/"
cp -r "$dist/VED-URA.vst3" "$zipdir/VST3/"
zipfile="$build_dir/VED-URA-$version-win64.zip"
rm -f "$zipfile"
(cd "$build_dir/zip" && TZ=UTC zip -q -r -X "$zipfile" "VED-URA-$version-win64")
echo "windows: $setup"
echo "windows: $zipfile"
