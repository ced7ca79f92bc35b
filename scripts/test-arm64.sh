#!/usr/bin/env bash
# Builds the engine and its tests for arm64 (cmake/aarch64-linux-gnu.cmake) and
# runs them under qemu: the lane types take their portable path there, and the
# floating-point contraction stays off as on x86-64 (the engine's flags), so the
# equivalence and golden tables hold on both. Installs the cross tools first
# (scripts/setup-cross.sh). Usage: scripts/test-arm64.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir=${1:-$root/build-arm64}
bash "$root/scripts/setup-cross.sh"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DVEDURA_ENGINE_ONLY=ON -DVEDURA_GTEST_SOURCES=/usr/src/googletest > /dev/null
cmake --build "$build_dir" --target vedura_engine_tests --parallel "$(nproc)"
# Under emulation the whole suite takes long; the tables that tie the fast
# engine and its stages to the reference (and the reference to its golden
# renders) are what differs between targets. The full suite runs natively with
# the same lane code (scripts/test-portable-lanes.sh). The 96 kHz programme
# scenarios run the same code as the 44.1 and 48 kHz ones for twice as long, so
# they are left to the native runs too.
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 1800 \
    -R 'FastEngineEquivalence|FastStage|GoldenRender|EngineExponential|StereoOversampler' -E '_96k_programme'
