#!/usr/bin/env bash
# Installs what the client and its tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh test
scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
