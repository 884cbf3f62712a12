#!/usr/bin/env bash
# The Windows program under Wine on Xvfb: the window of teko_vpn.exe, the link hand-over of a
# second start, tekoctl.exe as a client, and the installer (install, links, upgrade over the
# running program, uninstall). Loopback only: the subscriptions come from a local server.
# Usage: tests/windows/run.sh [build-windows]   (after scripts/build-windows.sh)
# Artefacts (the window's screenshot, the programs' output) go to <build>/test-output/.
set -uo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$repo/build-windows}" 2>/dev/null && pwd)" || build=""
dist="$build/dist"
log() { printf '[windows-tests] %s\n' "$*"; }

if [[ -z "$build" || ! -f "$dist/teko_vpn.exe" ]]; then
    log "skipped: no Windows program folder (scripts/build-windows.sh builds it when Qt for mingw is there)"
    exit 0
fi
if [[ -z "${TEKO_WINDOWS_TESTS_DISPLAY:-}" ]]; then
    # A screen of our own, large enough for the window and its centring.
    export TEKO_WINDOWS_TESTS_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1600x1400x24" bash "${BASH_SOURCE[0]}" "$build"
fi

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
quiet() { "$@" </dev/null >/dev/null 2>&1; }

if [[ ! -f "$WINEPREFIX/.teko-prepared" ]]; then
    log "creating the Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    quiet wineboot -i
    quiet wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    # Wine drops every QT_* variable of the Unix environment; the user's registry environment
    # reaches every Windows process. D3D11 and OpenGL in a child window render nothing under
    # Wine 8 on Xvfb, Qt's software renderer does; qWarning goes to standard error.
    quiet wine reg add 'HKCU\Environment' /v QT_QUICK_BACKEND /d software /f
    quiet wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
    quiet wineserver -w || true
    touch "$WINEPREFIX/.teko-prepared"
fi

out="$build/test-output"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d "$build/test-work.XXXXXX")"
server_pid=""
cleanup() {
    # The prefix is left at 100 % scale for the next run, whatever happened.
    quiet wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f || true
    quiet wineserver -k || true
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
quiet wineserver -k || true
quiet wineserver -p
quiet wine cmd /c exit

failures=0
passes=0
check() { # check DESCRIPTION COMMAND...
    local description="$1"
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
        log "FAIL: $description"
    fi
}
wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}
contains() { grep -qF -- "$2" "$1" 2>/dev/null; }
win_path() { winepath -w "$1" 2>/dev/null; }

# Every endpoint of the build settings closed, as in the Linux suite; the product aborts on a
# built-in one.
closed=127.0.0.1:0
export TEKO_TEST_ENVIRONMENT=1 TEKO_API_BASE=http://$closed/api
export TEKO_CONSOLE_BASE=http://$closed/console TEKO_INSTALL_PAGE=http://$closed/download
export TEKO_CONNECTIVITY_CHECK=http://$closed/generate_204
export TEKO_GEO_MIRROR_PRIMARY=http://$closed/geo-primary/
export TEKO_GEO_MIRROR_SECONDARY=http://$closed/geo-secondary/
export TEKO_LEGACY_CONNECT_HOST=127.0.0.1
unset TEKO_QUIT_AFTER_SHOW

# The local server and its subscriptions.
served="$work/served"
mkdir -p "$served"
python3 "$repo/tests/windows/local_http.py" "$served" "$work/ports" &
server_pid=$!
wait_for 10 test -f "$work/ports" || {
    log "FAIL: the local server did not start"
    exit 1
}
http_port="$(sed -n 1p "$work/ports")"
open_port="$(sed -n 2p "$work/ports")"
base="http://127.0.0.1:$http_port"
vless() { echo "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:$2?security=none&type=tcp#$1"; }
import_link() { echo "teko://import?url=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1")"; }
requests() { grep -cxF "/$1" "$served/requests.log" 2>/dev/null || true; }

# The host window's X window: "Teko VPN" of teko_vpn.exe, mapped at the given size.
x_window() { xwininfo -root -tree | grep -F '"Teko VPN": ("teko_vpn.exe"' | grep -F " $1+" | awk '{ print $1 }' | head -1; }
window_shown() { [[ -n "$(x_window 420x760)" ]]; }
program_running() { xwininfo -root -tree | grep -qF '"Teko VPN": ("teko_vpn.exe"'; }
# How many colours the X window shows (an unpainted window shows one).
colours() {
    xwd -id "$1" -silent | xwdtopnm 2>/dev/null | tee "$out/window.ppm" | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pixels = data[pos + 1:]
print(len({pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)}))'
}

# 0. The program carries the host's resources: the manifest (administrator, per-monitor DPI).
check "teko_vpn.exe carries its manifest" grep -aq 'level="requireAdministrator"' "$dist/teko_vpn.exe"
check "teko_vpn.exe is per-monitor DPI aware" grep -aq '>PerMonitorV2<' "$dist/teko_vpn.exe"

# 1. The window: a temporary data folder, the shell drawn, its geometry reported, the store made.
log "the window"
data1="$work/data1"
mkdir -p "$data1"
TEKO_DATA_DIR="$(win_path "$data1")" TEKO_QUIT_AFTER_SHOW=1 timeout 90 \
    wine "$dist/teko_vpn.exe" >"$out/window.out" 2>"$out/window.err"
code=$?
check "teko_vpn.exe with TEKO_QUIT_AFTER_SHOW exits 0 (got $code)" test "$code" -eq 0
check "the window reports its geometry, title and visibility" \
    contains "$out/window.out" 'window 420x760 min 360x600 title "Teko VPN" visible 1 view 420x760 dpi 96'
check "the store is created in the data folder" test -s "$data1/teko_store.json"

data2="$work/data2"
mkdir -p "$data2"
export TEKO_DATA_DIR
TEKO_DATA_DIR="$(win_path "$data2")"
wine "$dist/teko_vpn.exe" >"$out/first.out" 2>"$out/first.err" &
first=$!
check "the first program's window is shown" wait_for 60 window_shown
window="$(x_window 420x760)"
if [[ -n "$window" ]]; then
    sleep 1
    xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/window.png"
    count="$(colours "$window")"
    # The shell's texts, icons and brand mark: hundreds of colours; an empty window has one.
    check "the window shows the drawn shell ($count colours)" test "${count:-0}" -gt 50
fi

# 2. A second start with a link hands it over and leaves with 0; the first imports it.
log "the link hand-over"
vless North 7401 >"$served/handed"
vless South 7402 >>"$served/handed"
echo Handed >"$served/handed.title"
timeout 60 wine "$dist/teko_vpn.exe" "$(import_link "$base/handed")" >"$out/second.out" 2>&1
code=$?
check "the second start exits 0 after handing over (got $code)" test "$code" -eq 0
check "the first program imports the handed-over subscription" \
    wait_for 30 bash -c "grep -q North '$data2/teko_store.json' && grep -q South '$data2/teko_store.json'"
check "the subscription was fetched once" test "$(requests handed)" -eq 1
check "the first program still runs" kill -0 "$first"

# Another process may send the window anything: malformed hand-overs are refused and import
# nothing, a well-formed one sent directly is taken.
send="$build/win32/bin/send_app_link.exe"
for mode in unterminated inner-zero bad-utf8 oversize; do
    vless "Refused $mode" 7410 >"$served/refused-$mode"
    wine "$send" "$mode" "$(import_link "$base/refused-$mode")"
    code=$?
    check "a hand-over that is $mode is refused (answer $code)" test "$code" -eq 0
done
vless Direct 7420 >"$served/direct"
wine "$send" exact "$(import_link "$base/direct")"
code=$?
check "a well-formed hand-over is taken (answer $code)" test "$code" -eq 1
check "and imported" wait_for 30 bash -c "grep -q Direct '$data2/teko_store.json'"
for mode in unterminated inner-zero bad-utf8 oversize; do
    check "nothing fetched for the $mode hand-over" test "$(requests "refused-$mode")" -eq 0
done

# 3. The hotkey: Ctrl+Alt+V typed into the session reaches the application's toggle, which
# connects: the core's configuration for the selected server is written (the core itself is
# not in the program folder, so it goes no further). Another combination does nothing.
log "the hotkey"
press="$build/win32/bin/press_ctrl_alt.exe"
core_config="$data2/xray/config.json"
check "no core configuration before the hotkey" test ! -e "$core_config"
wine "$press" B
sleep 2
check "Ctrl+Alt+B does not connect" test ! -e "$core_config"
wine "$press" V
check "Ctrl+Alt+V connects" wait_for 10 test -s "$core_config"
check "the configuration is for one of the imported servers" \
    grep -Eq '"port": ?(7401|7402|7420)[,}]' "$core_config"

# The close button hides the window to the tray (Wine's own notification area); a start
# without a link brings it back.
log "close to the tray"
viewable() { [[ -n "$window" ]] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable; }
wine "$build/win32/bin/close_host_window.exe"
check "the close request reaches the window" test $? -eq 0
check "closing hides the window" wait_for 10 hidden
sleep 1
check "the program runs on in the tray, its window kept" \
    bash -c "kill -0 $first && xwininfo -id '$window' >/dev/null 2>&1"
timeout 60 wine "$dist/teko_vpn.exe" >"$out/third.out" 2>&1
code=$?
check "a start without a link exits 0 (got $code)" test "$code" -eq 0
check "and brings the hidden window back" wait_for 10 viewable
quiet wineserver -k
wait "$first" 2>/dev/null
quiet wineserver -p
quiet wine cmd /c exit

# 4. tekoctl.exe as a client: import, list, latency, the core's configuration.
log "tekoctl.exe"
vless Alpha "$open_port" >"$served/sub"
vless Beta 1 >>"$served/sub"
echo Prov >"$served/sub.title"
ctl_data="$(win_path "$work/ctl-data")"
# Its standard output as written on Windows, line ends and all, turned to Unix lines.
tekoctl() { wine "$dist/tekoctl.exe" --data-dir "$ctl_data" "$@" 2>>"$out/tekoctl.err" | tr -d '\r'; }
check "tekoctl language en" tekoctl language en >/dev/null
imported="$(tekoctl import "$base/sub")"
check "tekoctl import prints the subscription (got: $imported)" \
    test "$imported" = "Subscription “Prov”: 2 servers"
wine "$dist/tekoctl.exe" --data-dir "$ctl_data" import nonsense >"$out/nonsense.out" 2>&1
code=$?
check "tekoctl import of nonsense exits 1 (got $code)" test "$code" -eq 1
tekoctl list >"$out/list.txt"
check "tekoctl list: two servers and the subscription" test "$(wc -l <"$out/list.txt")" -eq 3
check "the first server is selected and named" \
    awk -F'\t' 'NR == 1 && $1 == "*" && $3 == "Alpha" && $4 == "VLESS" { ok = 1 } END { exit !ok }' \
    "$out/list.txt"
check "the subscription line" \
    awk -F'\t' 'NR == 3 && $1 == "sub" && $3 == "Prov" && $4 == "2" && $5 == "-" { ok = 1 } END { exit !ok }' \
    "$out/list.txt"
tekoctl ping >"$out/ping.txt"
beta_id="$(awk -F'\t' 'NR == 2 { print $2 }' "$out/list.txt")"
check "tekoctl ping measures the listening server and not the closed one" \
    awk -F'\t' -v beta="$beta_id" \
    'NR == 1 && $2 >= 0 { a = 1 } NR == 2 && $1 == beta && $2 == -1 { b = 1 } END { exit !(a && b) }' \
    "$out/ping.txt"
tekoctl config >"$out/config.json"
check "tekoctl config writes the core's configuration" contains "$out/config.json" '"balancers"'

# 5. The installer: silent install, the links' keys, teko_link.exe starting the installed
# program, an upgrade over the running program, the uninstaller keeping the user's data.
log "the installer"
setup="$(ls "$build"/TekoVPN-Setup-*.exe 2>/dev/null | head -1)"
installed="$WINEPREFIX/drive_c/Program Files/Teko VPN"
if [[ -z "$setup" ]]; then
    check "the installer was built" false
else
    timeout 120 wine "$setup" /S
    code=$?
    check "the silent install exits 0 (got $code)" test "$code" -eq 0
    for file in teko_vpn.exe libteko_app.dll teko_link.exe tekoctl.exe uninstall.exe \
        plugins/platforms/qwindows.dll qml/QtQuick/Controls/Basic/qmldir; do
        check "installed: $file" test -f "$installed/$file"
    done
    check "the Start-menu entry" test -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Teko VPN.lnk"
    for scheme in teko fennvpn; do
        wine reg query "HKLM\\Software\\Classes\\$scheme\\shell\\open\\command" /ve 2>/dev/null |
            tr -d '\r' >"$out/reg-$scheme.txt"
        check "$scheme links open teko_link.exe \"%1\"" \
            contains "$out/reg-$scheme.txt" '"C:\Program Files\Teko VPN\teko_link.exe" "%1"'
        wine reg query "HKLM\\Software\\Classes\\$scheme" /v "URL Protocol" >/dev/null 2>&1
        check "$scheme is a URL protocol" test $? -eq 0
    done
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TekoVPN' \
        /v UninstallString 2>/dev/null | tr -d '\r' >"$out/reg-uninstall.txt"
    check "the uninstall entry" contains "$out/reg-uninstall.txt" 'C:\Program Files\Teko VPN\uninstall.exe'

    # teko_link.exe, as the system runs it for a link, starts the installed program with it.
    vless East 7403 >"$served/linked"
    data3="$work/data3"
    mkdir -p "$data3"
    TEKO_DATA_DIR="$(win_path "$data3")"
    timeout 60 wine "$installed/teko_link.exe" "$(import_link "$base/linked")"
    check "teko_link.exe exits 0" test $? -eq 0
    check "the installed program starts" wait_for 60 window_shown
    check "the installed program imports the link" \
        wait_for 30 bash -c "grep -q East '$data3/teko_store.json' 2>/dev/null"

    # An upgrade over the running program ends it first.
    timeout 120 wine "$setup" /S
    code=$?
    check "the upgrade exits 0 (got $code)" test "$code" -eq 0
    program_gone() { ! program_running; }
    check "the upgrade closed the running program" wait_for 10 program_gone
    check "the upgrade left the program in place" test -f "$installed/teko_vpn.exe"

    # The uninstaller: files and keys go, the user's data stays.
    user_data="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Teko/Teko VPN"
    mkdir -p "$user_data"
    echo kept >"$user_data/teko_store.json"
    echo mine >"$installed/notes-of-the-user.txt"
    timeout 60 wine "$installed/uninstall.exe" /S
    check "the uninstaller removes the program" wait_for 30 bash -c "[[ ! -e '$installed/teko_vpn.exe' && ! -e '$installed/uninstall.exe' ]]"
    check "the uninstaller removes the plugins and QML folders" \
        bash -c "[[ ! -e '$installed/plugins' && ! -e '$installed/qml' ]]"
    check "a file the installer did not put there stays" test -f "$installed/notes-of-the-user.txt"
    for key in 'HKLM\Software\Classes\teko' 'HKLM\Software\Classes\fennvpn' \
        'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TekoVPN' 'HKLM\Software\TekoVPN'; do
        wine reg query "$key" >/dev/null 2>&1
        check "removed: $key" test $? -ne 0
    done
    check "the Start-menu entry is removed" test ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Teko VPN.lnk"
    check "the user's data stays" contains "$user_data/teko_store.json" kept
fi

# 6. At 150 % display scale the host window and the view inside it scale together: the client
# area is 630 x 1140 pixels, 420 x 760 in the view's own units.
log "150 % scale"
restart_wine() {
    quiet wineserver -k || true
    quiet wineserver -w || true
    quiet wineserver -p
    quiet wine cmd /c exit
}
unscale() { quiet wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f || true; }
quiet wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f
restart_wine
data5="$work/data5"
mkdir -p "$data5"
TEKO_DATA_DIR="$(win_path "$data5")" TEKO_QUIT_AFTER_SHOW=1 timeout 90 \
    wine "$dist/teko_vpn.exe" >"$out/scaled.out" 2>"$out/scaled.err"
code=$?
unscale
restart_wine
check "at 150 % teko_vpn.exe exits 0 (got $code)" test "$code" -eq 0
check "at 150 % the window and its view keep their size in the view's units" \
    contains "$out/scaled.out" 'window 420x760 min 360x600 title "Teko VPN" visible 1 view 420x760 dpi 144'

log "$passes passed, $failures failed (output in $out)"
((failures == 0))
