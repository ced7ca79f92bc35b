#!/usr/bin/env bash
# The sanitizer runs of CI, each in its own build folder:
#  - build-asan: AddressSanitizer + UndefinedBehaviorSanitizer (clang, with
#    libFuzzer instrumentation so the fuzzer shares the build): engine, plug-in,
#    render and host tests, and a replay of every fuzz target's corpus;
#  - build-tsan: ThreadSanitizer: plug-in and editor tests, among them the
#    editor open while an audio thread runs. The allocation counter's own
#    operator new is left out of this build (TSan's runtime provides one).
# Any finding fails the run. Only the targets these tests need are built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer-build.sh"
bash "$root/scripts/setup.sh" > /dev/null

run_ctest() {
  local dir=$1 labels=$2
  xvfb-run -a -s "-screen 0 2560x1440x24" \
    ctest --test-dir "$dir" --output-on-failure --parallel 2 --timeout 1800 -L "$labels"
}

timed "ASan+UBSan configure" configure_sanitizer_build "$asan_dir" "address,undefined" ON
timed "ASan+UBSan build" cmake --build "$asan_dir" --parallel "$jobs" --target \
  vedura_engine_tests vedura_plugin_tests vedura_render_tests vedura_host_tests \
  vedura_state_fuzzer vedura_state_replay vedura_state_parser_fuzzer vedura_state_parser_replay \
  vedura_audio_input_fuzzer vedura_audio_input_replay
timed "ASan+UBSan tests" run_ctest "$asan_dir" '^(engine|plugin|render|host|fuzz)$'

# -O1 with line tables only, as ThreadSanitizer's documentation suggests: the
# reports keep file and line, and the build takes far less time.
timed "TSan configure" configure_sanitizer_build "$tsan_dir" "thread" OFF "-O1 -gline-tables-only"
timed "TSan build" cmake --build "$tsan_dir" --parallel "$jobs" --target vedura_plugin_tests vedura_gui_tests
timed "TSan tests" run_ctest "$tsan_dir" '^(plugin|gui)$'
say "sanitizer runs clean"
