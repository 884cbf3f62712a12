#!/usr/bin/env bash
# Installs what is missing, builds, and starts Teko VPN.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found: starting on a virtual one (xvfb-run)." >&2
    exec xvfb-run -a ./build/src/host/teko_vpn "$@"
fi
exec ./build/src/host/teko_vpn "$@"
