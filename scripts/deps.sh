#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Safe to run again: it does
# nothing when everything is already there. Needs root (or sudo).
set -euo pipefail

packages=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-declarative-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
    qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev qtkeychain-qt6-dev libsecret-1-0
    qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-window
    qml6-module-qtquick-templates qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
    xvfb xauth libgl1-mesa-dri dbus
    # The desktop integration: the hotkey's X key grab, and its tests (a tray host, typed
    # keys, the desktop entry's checks).
    libxcb1-dev trayer xdotool desktop-file-utils xdg-utils
    # The secure-storage tests run their own Secret Service.
    gnome-keyring
    clang-format
    # The Windows program: the mingw-w64 cross compiler, the host Qt tools the cross build
    # runs, Wine and the installer's compiler, and the X tools its tests look at the window with.
    g++-mingw-w64-x86-64-posix wine wine64 nsis curl
    qt6-base-dev-tools qt6-declarative-dev-tools qt6-shadertools-dev
    x11-apps x11-utils netpbm
)
if [[ "${1:-}" == "--dev" ]]; then
    # Benchmarks and fuzzers; the accessibility walk (scripts/accessibility.sh).
    packages+=(libbenchmark-dev clang libclang-rt-14-dev python3-pyatspi at-spi2-core dbus-x11)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
