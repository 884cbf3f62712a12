#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback interface up, so
# that nothing it starts can reach past this machine:
#   bash scripts/offline.sh COMMAND [ARG...]
# As root this is `unshare -n`; as another user a user namespace maps the user to root just
# long enough to bring loopback up, then back to the user (unshare -rn, then --map-user).
# Where the machine allows neither (no unshare or ip, user namespaces switched off, a
# container without the capability), the command runs with the normal network and this
# says so; the tests' own loopback guard still applies. TEKO_OFFLINE=0 skips the namespace.
set -euo pipefail

log() { printf '[offline] %s\n' "$*" >&2; }

if [[ "${TEKO_OFFLINE:-1}" == 0 ]]; then
    log "TEKO_OFFLINE=0: running with the normal network"
    exec "$@"
fi
if ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
    log "unshare or ip is missing: running with the normal network (loopback guard only)"
    exec "$@"
fi

# shellcheck disable=SC2016  # expanded by the inner shell
inner='ip link set lo up && exec "$@"'
if [[ $(id -u) -eq 0 ]]; then
    if unshare -n true 2>/dev/null; then
        exec unshare -n -- sh -c "$inner" offline "$@"
    fi
elif unshare -rn sh -c 'ip link set lo up' 2>/dev/null; then
    user_inner="ip link set lo up && exec unshare --map-user=$(id -u) --map-group=$(id -g) -- \"\$@\""
    exec unshare -rn -- sh -c "$user_inner" offline "$@"
fi
log "this machine cannot make a network namespace here (unshare -n as root, unshare -rn"
log "with user namespaces): running with the normal network (loopback guard only)"
exec "$@"
