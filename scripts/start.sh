#!/usr/bin/env bash
# Installs what the client needs, builds the two programs (not the tests) and
# starts Valmorinde.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh build
BUILD_TARGETS="Valmorinde signer-ozm" scripts/build.sh
scripts/register-url-scheme.sh "$PWD/build/Valmorinde" || true
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec build/Valmorinde -show "$@"
