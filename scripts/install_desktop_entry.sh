#!/usr/bin/env bash
# Registers teko_vpn with the desktop for the current user: installs the desktop entry and
# the icon into the XDG data home and makes the program the handler of teko:// and
# fennvpn:// links, so a link opened in a browser starts the program (or reaches the running
# one).
#
#   install_desktop_entry.sh [--exec PROGRAM] [--data-home DIR]
#
# PROGRAM is the installed teko_vpn (default: teko_vpn from PATH); DIR defaults to
# $XDG_DATA_HOME or ~/.local/share. Needs xdg-mime (xdg-utils); the entry is checked with
# desktop-file-validate (desktop-file-utils) when it is installed.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
program=teko_vpn
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
while (($#)); do
    case "$1" in
    --exec) program=$2; shift 2 ;;
    --data-home) data_home=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

entry_name=teko-vpn.desktop
applications=$data_home/applications
icons=$data_home/icons/hicolor/64x64/apps
mkdir -p "$applications" "$icons"

# The program path as an Exec value: double-quoted when it holds a space or another reserved
# character. Paths with characters that would need escaping inside the quotes (a double
# quote, back-quote, dollar sign, backslash, per cent sign or line break) are refused rather
# than escaped.
quote_exec() {
    local value=$1
    if [[ "$value" == *[\"\`\$\\%]* || "$value" == *$'\n'* ]]; then
        echo "refusing program path with quote, dollar, backslash or per cent sign: $value" >&2
        exit 2
    fi
    if [[ "$value" =~ [[:space:]\'\<\>\~\|\&\;\*\?\#\(\)] ]]; then
        value="\"$value\""
    fi
    printf '%s' "$value"
}

exec_value=$(quote_exec "$program")
target=$applications/$entry_name
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tmp=$work/$entry_name
while IFS= read -r line; do
    case "$line" in
    Exec=*) printf 'Exec=%s %%u\n' "$exec_value" ;;
    TryExec=*) printf 'TryExec=%s\n' "$program" ;;
    *) printf '%s\n' "$line" ;;
    esac
done <"$here/assets/linux/teko-vpn.desktop" >"$tmp"
chmod 644 "$tmp"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$tmp"
fi
mv "$tmp" "$target"
install -m 644 "$here/assets/tray/tray_on.png" "$icons/teko-vpn.png"

if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$applications" || true
fi
XDG_DATA_HOME=$data_home xdg-mime default "$entry_name" x-scheme-handler/teko x-scheme-handler/fennvpn
echo "Installed $target"
