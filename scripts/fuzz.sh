#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into their own build folder
# and runs each over its seed corpus, then for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 20] [target ...]
# New inputs a run finds go to a scratch folder, not into the tree; a crash
# leaves its input in $FUZZ_BUILD_DIR/artifacts/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CLANG_VERSION=${CLANG_VERSION:-14}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B "$FUZZ_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="clang-$CLANG_VERSION" -DCMAKE_CXX_COMPILER="clang++-$CLANG_VERSION" \
  "${launcher[@]}" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" --parallel "$(nproc)"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_links fuzz_server_replies fuzz_gateway_messages fuzz_certificates)
artifacts="$FUZZ_BUILD_DIR/artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "== $target: corpus, then ${seconds}s"
  if ! "$FUZZ_BUILD_DIR/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
      "$scratch/$target" "fuzz/corpus/$target" > "$scratch/$target.log" 2>&1; then
    failed=1
    tail -n 60 "$scratch/$target.log"
  else
    grep -E '^Done' "$scratch/$target.log" || true
  fi
done
exit $failed
