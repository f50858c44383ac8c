#!/usr/bin/env bash
# A private PC/SC service for one test run.
# Usage: pcsc-rig.sh <reader|empty|none> <command> [args...]
#   reader  pcscd with one vpcd reader on a free local port, exported as
#           SIGNER_VPCD_PORT; the test plays the card (tests/support/VirtualCard).
#           SIGNER_PCSC_READER_NAME renames the reader (default "Virtual PCD").
#   empty   pcscd with no reader at all
#   none    no pcscd: the PC/SC socket folder is empty
# Runs inside its own mount namespace with a tmpfs on pcscd's socket folder, so a
# pcscd already running on the machine is neither seen nor disturbed. The daemon
# is ended by its PID. A rig that cannot start fails with the reason.
set -euo pipefail

fail() { echo "pcsc rig: $*" >&2; exit 1; }

if [[ -z "${SIGNER_PCSC_RIG_NAMESPACE:-}" ]]; then
  command -v unshare >/dev/null || fail "unshare is not installed"
  command -v pcscd >/dev/null || fail "pcscd is not installed"
  export SIGNER_PCSC_RIG_NAMESPACE=1
  exec unshare -m --propagation private "$0" "$@"
fi

mode=$1; shift
case "$mode" in reader|empty|none) ;; *) fail "unknown mode '$mode'" ;; esac

socket_dir=/run/pcscd
mkdir -p "$socket_dir" || fail "cannot create $socket_dir"
mount -t tmpfs -o mode=0755 signer-pcsc "$socket_dir" || fail "cannot mount a tmpfs on $socket_dir"

work=$(mktemp -d "${SIGNER_TEST_TMP:-/tmp}/pcsc-rig.XXXXXX")
conf="$work/reader.conf.d"
mkdir -p "$conf"

pcscd_pid=
stop() {
  if [[ -n "$pcscd_pid" ]]; then
    kill "$pcscd_pid" 2>/dev/null || true
    wait "$pcscd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

# vpcd listens on the port and on the next one (its second slot): both must be free.
free_port() {
  /usr/bin/python3 -c 'import socket
for _ in range(50):
    a = socket.socket(); a.bind(("127.0.0.1", 0)); port = a.getsockname()[1]
    b = socket.socket()
    try:
        b.bind(("127.0.0.1", port + 1))
    except OSError:
        continue
    print(port); break'
}

if [[ "$mode" == reader ]]; then
  driver=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
  [[ -e "$driver" ]] || fail "vpcd driver $driver is missing (package vsmartcard-vpcd)"
  port=$(free_port)
  [[ -n "$port" ]] || fail "no free local port"
  reader_name=${SIGNER_PCSC_READER_NAME:-Virtual PCD}
  printf 'FRIENDLYNAME "%s"\nDEVICENAME   /dev/null:0x%X\nLIBPATH      %s\nCHANNELID    0x%X\n' \
    "$reader_name" "$port" "$driver" "$port" >"$conf/vpcd"
  export SIGNER_VPCD_PORT=$port
fi

if [[ "$mode" != none ]]; then
  pcscd -f -c "$conf" >"$work/pcscd.log" 2>&1 &
  pcscd_pid=$!
  for _ in $(seq 100); do
    [[ -S "$socket_dir/pcscd.comm" ]] && break
    kill -0 "$pcscd_pid" 2>/dev/null || { cat "$work/pcscd.log" >&2; fail "pcscd exited"; }
    sleep 0.05
  done
  [[ -S "$socket_dir/pcscd.comm" ]] || { cat "$work/pcscd.log" >&2; fail "pcscd did not open its socket"; }
fi

rc=0
"$@" || rc=$?
exit $rc
