#!/usr/bin/env bash
# Installs what the client and its tests need, builds everything, runs every
# test and then the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh test
scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@")
# The fuzz targets: their own clang build, each run over its corpus and then
# for a short bounded time.
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
