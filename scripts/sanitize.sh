#!/usr/bin/env bash
# Builds both programs and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer into their own folder (-O1, asserts on, no
# benchmarks) and runs the whole test suite there. A sanitizer report ends the
# test it came from with a failure. Leaks that belong to system libraries are
# suppressed, each with its reason, in scripts/sanitizer-leaks.supp.
# Usage: scripts/sanitize.sh [ctest arguments...]
#   JOBS=n sets the parallel compilers and tests (default: all cores);
#   ASAN_BUILD_DIR sets the folder (default: build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
sanitizers=-fsanitize=address,undefined
flags="-O1 -g $sanitizers -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers" \
  -DSIGNER_BUILD_BENCH=OFF -DSIGNER_TEST_TIMEOUT_FACTOR=4 "${launcher[@]}"
cmake --build "$BUILD_DIR" --parallel "$JOBS"

# Tests may preload helpers into programs they start: the runtime need not
# come first then. Stacks are unwound the slow way: the system's Qt has no
# frame pointers, and the leak suppressions name functions deep in it.
# Chromium inside Qt WebEngine deletes some of its own objects through a base
# of another size; ASan cannot suppress that by library, so that one check is
# off.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:verify_asan_link_order=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0:new_delete_type_mismatch=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizer-leaks.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The sanitizer build runs several times slower: the tests' own waits and
# time limits stretch by the same factor as their CTest limits above.
export SIGNER_TEST_WAIT_FACTOR=${SIGNER_TEST_WAIT_FACTOR:-4}
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-1200000}
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 1200 -j "$JOBS" "$@"
