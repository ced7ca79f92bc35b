#!/usr/bin/env bash
# `make test-windows`: the Windows build (make windows) tested under Wine on a
# private virtual X display: the engine, plug-in and render test suites through
# CTest, vedura-render.exe against the Linux build's vedura-render byte for byte
# (the Linux build comes first: make build), the VST3 in the test host, the
# standalone application, and the installer's silent install and uninstall.
#   scripts/test-windows.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux_build=${1:-$root/build}
build_dir=${2:-$root/build-windows}
jobs=${JOBS:-2}

bash "$root/scripts/build-windows.sh" "$build_dir"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export WINEPREFIX="$build_dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
nice -n 19 cmake --build "$build_dir" --parallel "$jobs" \
    --target vedura_engine_tests vedura_plugin_tests vedura_render_tests vedura_host_tests

status=0
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build_dir" --output-on-failure -L windows --timeout 900 || status=1
bash "$root/tests/windows/render-identity.sh" "$linux_build/tools/render/vedura-render" \
    "$build_dir/tools/render/vedura-render.exe" || status=1
# The panel under Wine against the Linux build's snapshot of the same (default) state.
"$linux_build/tools/snapshot/vedura-snapshot" "$build_dir/panel-linux.png" > /dev/null || status=1
xvfb-run -a -s "-screen 0 1920x1080x24" \
    bash "$root/tests/windows/standalone-under-wine.sh" "$build_dir/dist/VED-URA.exe" "$build_dir/standalone-under-wine.png" \
    "$build_dir/panel-linux.png" || status=1
bash "$root/tests/windows/installer-under-wine.sh" "$(ls "$build_dir"/VED-URA-*-win64-setup.exe | head -n 1)" || status=1
exit "$status"
