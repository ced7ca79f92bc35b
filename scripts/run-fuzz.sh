#!/usr/bin/env bash
# The fuzz targets (libFuzzer, ASan + UBSan, in build-asan), one after the other:
#   state         setStateInformation on a fresh processor, then audio through it
#   state_parser  the saved-state reader and its limits alone (fast: for long runs)
#   audio_input   the render tool's input reader over any bytes
# Each replays its corpus in the repository (tests/fuzz/corpus, the known hostile
# states; tests/fuzz/audio-corpus, a small file in every format the tool reads),
# then fuzzes for SECONDS (default 60) and reports its executions per second.
# New inputs go to build-asan/fuzz-corpus/TARGET, never into the repository; a
# failing input is written to build-asan/fuzz-artifacts/TARGET/.
#   scripts/run-fuzz.sh [SECONDS] [extra libFuzzer options, e.g. -jobs=2]
#   FUZZ_TARGETS="state_parser" scripts/run-fuzz.sh 3600   # only the targets named
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/sanitizer-build.sh"

seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || die "SECONDS must be a whole number of seconds, not '$seconds'"
shift $(( $# > 0 ? 1 : 0 ))

read -r -a targets <<< "${FUZZ_TARGETS:-state state_parser audio_input}"
for target in "${targets[@]}"; do
  case "$target" in
    state|state_parser|audio_input) ;;
    *) die "unknown fuzz target '$target' (state, state_parser, audio_input)" ;;
  esac
done

bash "$root/scripts/setup.sh" > /dev/null
configure_sanitizer_build "$asan_dir" "address,undefined" ON
fuzzers=()
for target in "${targets[@]}"; do fuzzers+=("vedura_${target}_fuzzer"); done
timed "fuzzer build" cmake --build "$asan_dir" --parallel "$jobs" --target "${fuzzers[@]}"

# fuzz TARGET CORPUS MAX_LEN [libFuzzer options]
fuzz() {
  local target=$1 corpus=$2 max_len=$3
  shift 3
  local fuzzer="$asan_dir/tests/fuzz/vedura_${target}_fuzzer"
  local work="$asan_dir/fuzz-corpus/$target" artifacts="$asan_dir/fuzz-artifacts/$target"
  local log="$asan_dir/fuzz-$target.log"
  mkdir -p "$work" "$artifacts"
  # An input that takes more than 10 s counts as a hang.
  timed "$target: corpus replay" "$fuzzer" -runs=0 -timeout=10 "$corpus"
  run_logged() { "$@" 2>&1 | tee "$log"; }
  timed "$target: fuzzing" run_logged "$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" "$work" "$corpus"
  local runs rate
  runs=$(awk '/stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }' "$log")
  rate=$(awk '/stat::average_exec_per_sec:/ { n += $2 } END { print n + 0 }' "$log")
  say "$target: $runs executions in ${seconds} s, $rate per second"
}

for target in "${targets[@]}"; do
  case "$target" in
    state) fuzz state "$root/tests/fuzz/corpus" 4096 "$@" ;;
    state_parser) fuzz state_parser "$root/tests/fuzz/corpus" 16384 "$@" ;;
    audio_input) fuzz audio_input "$root/tests/fuzz/audio-corpus" 8192 "$@" ;;
  esac
done
say "fuzzing clean"
