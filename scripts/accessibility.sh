#!/usr/bin/env bash
# Goes through every page, sheet and dialog of the real window the way a person does and
# checks what a screen reader says there, through the accessibility tree (AT-SPI): the
# narrow shell (the first size, 420 × 760) and the desktop shell (widened to 1280 × 800), in
# English and in Russian (scripts/accessibility_walk.py lists the checks).
#   bash scripts/accessibility.sh            # exits 1 on any fault
#   DUMP=1 bash scripts/accessibility.sh     # also prints each screen's whole tree
#   LANGUAGES=ru bash scripts/accessibility.sh
#   KEYS=1 bash scripts/accessibility.sh     # also: Escape closes a sheet, and only the sheet
# Each run has its own D-Bus session, Secret Service, accessibility bus and virtual display
# (Xvfb), a temporary home and data folder, and the stand-in account service (which also
# answers the update check with a newer version) on loopback; every other endpoint points
# at a closed loopback port.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [[ "${1:-}" != "--session" ]]; then
    [[ -f "$build_dir/build.ninja" ]] || bash scripts/build.sh
    ninja -C "$build_dir" -j5 teko_vpn tekoctl account_service >/dev/null
fi
for tool in dbus-run-session dbus-send xvfb-run xdotool gnome-keyring-daemon /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh --dev)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || {
    echo "missing python3-pyatspi (bash scripts/deps.sh --dev)" >&2
    exit 2
}

closed=127.0.0.1:0
export TEKO_TEST_ENVIRONMENT=1
export TEKO_INSTALL_PAGE=http://$closed/download TEKO_CONNECTIVITY_CHECK=http://$closed/generate_204
export TEKO_GEO_MIRROR_PRIMARY=http://$closed/geo-primary/ TEKO_GEO_MIRROR_SECONDARY=http://$closed/geo-secondary/
export TEKO_LEGACY_CONNECT_HOST=127.0.0.1
export TEKO_REDUCED_MOTION=1
# The sign-in opens the console page in "the browser": nothing opens it, the stand-in
# service confirms the sign-in after two polls by itself.
export BROWSER=true
export app=$build_dir/src/host/teko_vpn walk=scripts/accessibility_walk.py dump=${DUMP:+--dump}
export service=$build_dir/tests/support/account_service

# One run of the program in a session of its own (inside dbus-run-session and xvfb-run).
session() {
    local pids=()
    # The Secret Service the account's token is kept in (the empty password on standard
    # input makes its login collection).
    (echo | exec gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1) &
    pids+=($!)
    for _ in $(seq 50); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q true && break
        sleep 0.1
    done
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    pids+=($!)
    "$service" --pending-polls 2 --update 1.6.0 >"$HOME/service.env" &
    pids+=($!)
    for _ in $(seq 50); do
        grep -q TEKO_CONSOLE_BASE "$HOME/service.env" 2>/dev/null && break
        sleep 0.1
    done
    # shellcheck disable=SC2046
    export $(cat "$HOME/service.env")
    [[ -n "${EMPTY:-}" ]] && export TEKO_API_BASE=http://$closed TEKO_CONSOLE_BASE=http://$closed/console
    QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$app" >"$HOME/window.log" 2>&1 &
    pids+=($!)
    local status=0
    xdotool search --sync --name "Teko VPN" >/dev/null
    /usr/bin/python3 "$walk" "$label" --language "$language" ${EMPTY:+--empty} ${KEYS:+--keys} $dump || status=1
    ((status == 0)) || { echo "--- the window's log:"; cat "$HOME/window.log"; }
    # Ended one by one, the window first.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    return $status
}
if [[ "${1:-}" == "--session" ]]; then
    session
    exit
fi

status=0
for language in ${LANGUAGES:-en ru}; do
    for servers in 0 3; do
        home=$(mktemp -d)
        mkdir -p "$home/run" "$home/data" "$home/config" "$home/teko"
        chmod 700 "$home/run"
        export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
        export TEKO_DATA_DIR=$home/teko
        if ((servers > 0)); then
            links=$(for i in $(seq 1 "$servers"); do
                echo "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:$((21000 + i))?security=none&type=tcp#Server%20$i"
            done)
            "$build_dir/src/cli/tekoctl" import "$links" >/dev/null
            unset EMPTY
        else
            export EMPTY=1
        fi
        "$build_dir/src/cli/tekoctl" language "$language" >/dev/null
        label="$language, $servers servers" language=$language \
            dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" bash scripts/accessibility.sh --session ||
            status=1
        rm -rf "$home"
    done
done
exit $status
