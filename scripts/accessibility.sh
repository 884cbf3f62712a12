#!/usr/bin/env bash
# Reads the real window through its accessibility tree (AT-SPI, as a screen reader or a UI
# automation tool does) and checks that every interactive element of the shell and the
# connection screen has a role and a name: the narrow shell (the first size, 420 × 760) and
# the desktop shell (widened to 1280 × 800), with no server stored and with servers.
#   bash scripts/accessibility.sh            # exits 1 when an element lacks a name
#   DUMP=1 bash scripts/accessibility.sh     # also prints the whole tree
# Each run has its own D-Bus session, accessibility bus and virtual display (Xvfb), and a
# temporary data folder; every endpoint points at a closed loopback port.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [[ "${1:-}" != "--session" ]]; then
    [[ -f "$build_dir/build.ninja" ]] || bash scripts/build.sh
    ninja -C "$build_dir" -j6 teko_vpn tekoctl >/dev/null
fi
for tool in dbus-run-session xvfb-run xdotool /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --dev)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || {
    echo "missing python3-pyatspi (bash scripts/deps.sh --dev)" >&2
    exit 2
}

closed=127.0.0.1:0
export TEKO_TEST_ENVIRONMENT=1
export TEKO_API_BASE=http://$closed/api TEKO_CONSOLE_BASE=http://$closed/console
export TEKO_INSTALL_PAGE=http://$closed/download TEKO_CONNECTIVITY_CHECK=http://$closed/generate_204
export TEKO_GEO_MIRROR_PRIMARY=http://$closed/geo-primary/ TEKO_GEO_MIRROR_SECONDARY=http://$closed/geo-secondary/
export TEKO_LEGACY_CONNECT_HOST=127.0.0.1
export TEKO_REDUCED_MOTION=1
export app=$build_dir/src/host/teko_vpn walk=scripts/accessibility_walk.py dump=${DUMP:+--dump}

# One run of the program in a session of its own: the narrow window, then the wide one.
session() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    local bus=$!
    sleep 0.5
    QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$app" &
    local program=$!
    local status=0
    xdotool search --sync --name "Teko VPN" >/dev/null
    sleep 1
    /usr/bin/python3 "$walk" "${label:-window}, narrow" $dump || status=1
    xdotool search --onlyvisible --name "Teko VPN" windowsize 1280 800
    sleep 1
    /usr/bin/python3 "$walk" "${label:-window}, wide" $dump || status=1
    kill "$program" "$bus" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    return $status
}
if [[ "${1:-}" == "--session" ]]; then
    session
    exit
fi

status=0
for servers in 0 3; do
    data=$(mktemp -d)
    if ((servers > 0)); then
        links=$(for i in $(seq 1 "$servers"); do
            echo "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:$((21000 + i))?security=none&type=tcp#Server%20$i"
        done)
        TEKO_DATA_DIR=$data "$build_dir/src/cli/tekoctl" import "$links" >/dev/null
    fi
    label="$servers servers" TEKO_DATA_DIR=$data \
        dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash "scripts/accessibility.sh" --session || status=1
    rm -rf "$data"
done
exit $status
