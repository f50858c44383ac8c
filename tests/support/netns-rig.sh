#!/usr/bin/env bash
# Runs a command in private mount and network namespaces: only loopback is up,
# nothing leaves the machine, and /etc/hosts is a file the test itself writes
# ($SIGNER_TEST_HOSTS), so real name resolution reaches addresses it chose.
# Needs root (unshare). Fails with the reason when it cannot start.
set -euo pipefail
if [[ "${1:-}" != --inside ]]; then
  for tool in unshare ip mount; do
    command -v "$tool" >/dev/null || { echo "netns rig: $tool is not installed" >&2; exit 1; }
  done
  exec unshare -m -n --propagation private "$0" --inside "$@" ||
    { echo "netns rig: unshare failed (root needed)" >&2; exit 1; }
fi
shift
ip link set lo up || { echo "netns rig: cannot bring loopback up" >&2; exit 1; }
hosts="${SIGNER_TEST_TMP:?}/hosts"
printf '127.0.0.1 localhost\n' >"$hosts"
mount --bind "$hosts" /etc/hosts || { echo "netns rig: cannot mount the hosts file" >&2; exit 1; }
export SIGNER_TEST_HOSTS="$hosts"
exec "$@"
