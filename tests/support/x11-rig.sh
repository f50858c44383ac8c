#!/usr/bin/env bash
# A private X desktop for one test run: Xvfb on a display it picks itself, the
# openbox window manager and a trayer tray host at the bottom right, so that
# window closes, focus and the tray menu behave as on a person's desktop.
# Usage: x11-rig.sh <command> [args...]   (DISPLAY is exported to the command)
# Every process it starts is ended by its PID. A rig that cannot start fails
# with the reason.
set -euo pipefail

fail() { echo "x11 rig: $*" >&2; exit 1; }

for tool in Xvfb openbox trayer xdotool wmctrl import; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d "${SIGNER_TEST_TMP:-/tmp}/x11-rig.XXXXXX")
pids=()
stop() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT

wait_for() { # <what> <pid> <command...>: up to 10 s
  local what=$1 pid=$2; shift 2
  for _ in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || fail "$what exited ($(tail -n 3 "$work/$what.log" | tr '\n' ' '))"
    sleep 0.05
  done
  fail "$what did not come up"
}

# The server writes the display number it chose once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
pids+=($!)
wait_for Xvfb "${pids[-1]}" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

# Openbox's defaults, without reading any user's or system's configuration.
printf '<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n' >"$work/rc.xml"
openbox --sm-disable --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for openbox "${pids[-1]}" wmctrl -m

trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
  --SetDockType true --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for trayer "${pids[-1]}" xdotool search --classname trayer

rc=0
"$@" || rc=$?
exit $rc
