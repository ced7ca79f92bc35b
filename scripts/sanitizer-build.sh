# Sourced by run-sanitizers.sh and run-fuzz.sh: the two sanitizer build folders
# and how each is configured. Both use clang (libFuzzer needs it) and lld (the
# default linker took over ten minutes per plug-in on the sanitized objects);
# ccache keeps repeated builds cheap, as for the normal build.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
jobs=${JOBS:-$(nproc)}

asan_dir="$root/build-asan"
tsan_dir="$root/build-tsan"

# Every finding ends the run with a non-zero exit.
#
# intercept_tls_get_addr=0: clang 14's runtime guesses the extent of a thread's
# dynamic TLS block (the thread_local data of a dlopen'ed library, such as the
# VST3 plug-in in the host tests) from glibc headers older than 2.25. When the
# block's address happens to be 16 bytes past a page boundary, it reads two
# words of the heap as that block's start and size, and the leak checker's
# tracer faults scanning them at exit ("Tracer caught signal 11"), failing a
# test that passed. Whether that happens depends only on where the heap puts
# the block, so it came and went with the checkout's path. Without the
# interception the checker scans no dynamic TLS: a pointer held only there
# would show as a leak, never hide one.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"

say() { printf '[%s] %s\n' "$(basename "$0" .sh)" "$*"; }
die() { printf '[%s] error: %s\n' "$(basename "$0" .sh)" "$*" >&2; exit 1; }

command -v clang++-14 >/dev/null 2>&1 || die "clang++-14 is missing: run scripts/setup.sh"
command -v ld.lld-14 >/dev/null 2>&1 || die "lld-14 is missing: run scripts/setup.sh"

# configure_sanitizer_build DIR SANITIZERS [FUZZ [OPTIMISATION FLAGS]]
configure_sanitizer_build() {
  local dir=$1 sanitizers=$2 fuzz=${3:-OFF} optimisation=${4:--O2 -g}
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimisation -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimisation -DNDEBUG" \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
        -DVEDURA_SANITIZERS="$sanitizers" -DVEDURA_FUZZ="$fuzz" > /dev/null
}

# timed LABEL COMMAND...: runs the command and reports how long it took.
timed() {
  local label=$1 start end
  shift
  start=$(date +%s)
  "$@"
  end=$(date +%s)
  say "$label: $((end - start)) s"
}
