#!/usr/bin/env bash
# Builds the engine and its tests on this machine with the portable lane types
# (VEDURA_PORTABLE_LANES=ON instead of SSE2) and runs them: the fast engine
# must pass the same equivalence and golden tables on that path.
# Usage: scripts/test-portable-lanes.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir=${1:-$root/build-portable}

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVEDURA_ENGINE_ONLY=ON -DVEDURA_PORTABLE_LANES=ON > /dev/null
cmake --build "$build_dir" --target vedura_engine_tests --parallel "$(nproc)"
# Only the engine suite is built here: run the tests labelled engine.
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 900 -L '^engine$'
