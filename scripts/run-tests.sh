#!/usr/bin/env bash
# Runs the whole test suite. The editor tests need an X display: they always run
# on a private virtual one, so they never open windows on the user's desktop.
set -euo pipefail
build_dir=${1:-build}
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is missing: run scripts/setup.sh" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 2560x1440x24" \
    ctest --test-dir "$build_dir" --output-on-failure --parallel 2 --timeout 900
