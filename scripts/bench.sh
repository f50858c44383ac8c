#!/usr/bin/env bash
# Builds the benchmarks and runs each one; prints every benchmark's last line
# (measurement, baseline, ratio) and exits non-zero when any misses its goal.
# The card and keychain benchmarks start a private pcscd: run as root.
# Usage: scripts/bench.sh [benchmark ...]   (default: all)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
all=(sign_a1 sign_a3 hash_document record_signature phase1_roundtrip gateway_signature list_certificates list_refresh
     idle_certificates second_launch first_frame)
[ $# -gt 0 ] && all=("$@")
scripts/build.sh >/dev/null || { echo "bench: the build failed" >&2; exit 1; }
cmake --build "$BUILD_DIR" --target "${all[@]}" >/dev/null || exit 1
failed=0
summary=()
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for bench in "${all[@]}"; do
  echo "== $bench"
  "$BUILD_DIR/bench/$bench" | tee "$out"
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || failed=1
  summary+=("$(tail -n 1 "$out") [exit $rc]")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $failed
