#!/usr/bin/env bash
# Runs one test executable with a fresh HOME, offscreen Qt and the named rigs.
# Usage: run-test.sh <rig,rig,...> <test executable> [args...]
# Rigs: keyring (a session bus with an unlocked gnome-keyring);
#       keyring-locked (the same keyring locked, its unlock prompt unanswered
#       on a private X display);
#       pcsc, pcsc-empty, pcsc-none (a private pcscd with the vpcd reader, with
#       no reader, or no PC/SC service at all: see pcsc-rig.sh);
#       netns (private network with only loopback and a test-written
#       /etc/hosts: see netns-rig.sh);
#       x11 (Xvfb with a window manager and a tray host: see x11-rig.sh).
# A rig that cannot start fails the test with the reason; it never skips.
set -euo pipefail
rigs=$1; shift

tmp=$(mktemp -d /tmp/signer-test.XXXXXX)
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/config" "$tmp/data" "$tmp/cache"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_DATA_HOME="$tmp/data"
export XDG_CACHE_HOME="$tmp/cache"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QTWEBENGINE_DISABLE_SANDBOX=1
export SIGNER_TEST_TMP="$tmp"

has_rig() { [[ ",$rigs," == *",$1,"* ]]; }

# The X desktop runs next to the test, inside any private network: X clients
# reach the server through an abstract socket of that network namespace.
if has_rig x11; then
  set -- "$(dirname "$0")/x11-rig.sh" "$@"
fi

pcsc_rig="$(dirname "$0")/pcsc-rig.sh"
if has_rig pcsc; then
  set -- "$pcsc_rig" reader "$@"
elif has_rig pcsc-empty; then
  set -- "$pcsc_rig" empty "$@"
elif has_rig pcsc-none; then
  set -- "$pcsc_rig" none "$@"
fi

if has_rig netns; then
  set -- "$(dirname "$0")/netns-rig.sh" "$@"
fi

if has_rig keyring-locked; then
  for tool in dbus-run-session gnome-keyring-daemon secret-tool dbus-send xvfb-run; do
    command -v "$tool" >/dev/null || { echo "locked keyring rig: $tool is not installed" >&2; exit 1; }
  done
  # A keyring that holds an item and is then locked: every use asks the user
  # to unlock it, in a prompt on a private X display that nobody answers.
  rc=0
  xvfb-run -a dbus-run-session -- bash -c '
    set -e
    printf "testpw" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 ||
      { echo "locked keyring rig: gnome-keyring-daemon did not start" >&2; exit 1; }
    printf "rig" | secret-tool store --label=rig server Valmorinde user rig_item
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.Lock \
      array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
    "$@"' keyring-rig "$@" || rc=$?
  exit $rc
fi

if has_rig keyring; then
  for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "keyring rig: $tool is not installed" >&2; exit 1; }
  done
  # The inner shell unlocks a fresh keyring on a private session bus, then runs the test.
  rc=0
  dbus-run-session -- bash -c '
    set -e
    printf "testpw" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 ||
      { echo "keyring rig: gnome-keyring-daemon did not start" >&2; exit 1; }
    "$@"' keyring-rig "$@" || rc=$?
  exit $rc
fi

"$@"
