#!/usr/bin/env bash
# Builds the benchmarks and runs each one at the sizes it is measured at;
# prints every run's last line (measurement, baseline, ratio) and exits
# non-zero when any misses its goal. bench/README.md says what each measures.
# The card and keychain benchmarks start a private pcscd, the gateway one a
# private network and trusted folder: run as root.
# Usage: scripts/bench.sh ["benchmark [arguments]" ...]   (default: all runs below)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
runs=("sign_a1 1000 1" "sign_a1 100 10" "sign_a1 30 100" "sign_a1 20 500" sign_a3 hash_document
      record_signature keychain_signing phase1_roundtrip
      "gateway_signature 100 1" "gateway_signature 40 10" "gateway_signature 8 500"
      "list_certificates 20 10" "list_certificates 20 200" "list_certificates 3 2000"
      "list_refresh 10 10" "list_refresh 10 200" "list_refresh 3 2000"
      "idle_certificates 60 10" "idle_certificates 60 200" "idle_certificates 60 2000"
      second_launch first_frame)
[ $# -gt 0 ] && runs=("$@")
targets=()
for run in "${runs[@]}"; do
  name=${run%% *}
  [[ " ${targets[*]} " == *" $name "* ]] || targets+=("$name")
done
scripts/build.sh >/dev/null || { echo "bench: the build failed" >&2; exit 1; }
cmake --build "$BUILD_DIR" --target "${targets[@]}" >/dev/null || exit 1
failed=0
summary=()
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for run in "${runs[@]}"; do
  read -r -a words <<<"$run"
  echo "== $run"
  "$BUILD_DIR/bench/${words[0]}" "${words[@]:1}" | tee "$out"
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || failed=1
  summary+=("$(tail -n 1 "$out") [exit $rc]")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $failed
