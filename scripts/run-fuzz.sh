#!/usr/bin/env bash
# The state-restore fuzzer (libFuzzer, ASan + UBSan, in build-asan): replays the
# corpus in tests/fuzz/corpus (the known hostile states), then fuzzes for
# SECONDS (default 60). New inputs go to build-asan/fuzz-corpus, never into the
# repository; a failing input is written to build-asan/fuzz-artifacts.
#   scripts/run-fuzz.sh [SECONDS] [extra libFuzzer options, e.g. -jobs=2]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer-build.sh"

seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || die "SECONDS must be a whole number of seconds, not '$seconds'"
shift $(( $# > 0 ? 1 : 0 ))

bash "$root/scripts/setup.sh" > /dev/null
configure_sanitizer_build "$asan_dir" "address,undefined" ON
timed "fuzzer build" cmake --build "$asan_dir" --parallel "$jobs" --target vedura_state_fuzzer

fuzzer="$asan_dir/tests/fuzz/vedura_state_fuzzer"
corpus="$root/tests/fuzz/corpus"
work="$asan_dir/fuzz-corpus"
artifacts="$asan_dir/fuzz-artifacts"
mkdir -p "$work" "$artifacts"

# A restore that takes more than 10 s counts as a hang.
timed "corpus replay" "$fuzzer" -runs=0 -timeout=10 "$corpus"
timed "fuzzing" "$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$work" "$corpus"
say "fuzzing clean"
