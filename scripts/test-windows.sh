#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs their tests under Wine.
# Usage: scripts/test-windows.sh [build-dir]   (default: build-win32)
# Installs the cross compiler and Wine when they are missing (Debian; as root or with sudo).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-win32}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

log() { printf '[test-windows] %s\n' "$*"; }

packages=()
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null \
    || ! command -v wineserver >/dev/null; then
    packages+=(g++-mingw-w64-x86-64-posix wine wine64)
fi
command -v cmake >/dev/null || packages+=(cmake)
command -v ninja >/dev/null || command -v make >/dev/null || packages+=(ninja-build)
if [ "${#packages[@]}" -gt 0 ]; then
    log "installing ${packages[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${packages[@]}"; then
        # A fresh machine may have no package lists yet.
        "${sudo[@]}" apt-get update
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y --no-install-recommends "${packages[@]}"
    fi
fi

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
# Wine's first start would offer to install Mono and Gecko; the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

quiet() { "$@" </dev/null >/dev/null 2>&1; }

stop_wineserver() { quiet wineserver -k || true; }

if [ ! -f "$WINEPREFIX/.teko-prepared" ]; then
    log "creating the Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    quiet wineboot -i
    # No X server here: the null display driver gives a virtual 1024x768 monitor.
    quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    # A crash must fail its test, not wait forever on a dialog.
    quiet wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    quiet wineserver -w || true
    stop_wineserver
    touch "$WINEPREFIX/.teko-prepared"
fi

# One server for the whole run, detached from ctest's pipes; otherwise each test
# waits for Wine's helper processes holding the pipe open.
trap stop_wineserver EXIT
stop_wineserver
quiet wineserver -p
quiet wine cmd /c exit

log "configuring $build"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo/win32" -B "$build" "${generator[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$repo/win32/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
else
    cmake -S "$repo/win32" -B "$build"
fi

log "building"
cmake --build "$build" --parallel "$(nproc)"

log "running the tests under Wine"
status=0
# Without network but loopback, as the Linux suite (scripts/offline.sh); the Wine server
# started above is reached through its socket file, which the namespace does not hide.
(cd "$build" && bash "$repo/scripts/offline.sh" ctest --output-on-failure --parallel "$(nproc)") \
    || status=$?
exit "$status"
