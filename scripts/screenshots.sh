#!/usr/bin/env bash
# Renders the window's main states (empty, off, connecting, on with traffic, a failed start,
# Settings, Settings with the hotkey unavailable, the language sheet, Routing, Logs, the update
# sheet's states and the version row, then the account page and its purchase and location
# sheets)
# at the wide (1280×800) and narrow (420×760) sizes, in the light and dark themes and in
# English and Russian, into PNG files in the folder given as the argument:
#   <state>-<wide|narrow>-<light|dark>-<en|ru>.png
# Each size, theme and language runs in its own virtual X display (xvfb-run, OpenGL through
# Mesa, so the blur of the tab bar is drawn), over a temporary data folder, a local
# subscription server and the stand-in core. Nothing leaves this machine: every endpoint
# points at a closed loopback port, as in the tests.
set -euo pipefail
# A second argument draws one area's states only: "account" (the account page, the purchase
# and location sheets) or "servers" (the servers page, panel and their sheets).
out=${1:?usage: scripts/screenshots.sh OUT_DIR [account|servers]}
only=${2:-}
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
[[ -f "$build_dir/build.ninja" ]] || bash scripts/build.sh
ninja -C "$build_dir" -j6 shell_screenshots fake_xray >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)

closed=127.0.0.1:0
export TEKO_TEST_ENVIRONMENT=1
export TEKO_API_BASE=http://$closed/api TEKO_CONSOLE_BASE=http://$closed/console
export TEKO_INSTALL_PAGE=http://$closed/download
export TEKO_GEO_MIRROR_PRIMARY=http://$closed/geo-primary/
export TEKO_GEO_MIRROR_SECONDARY=http://$closed/geo-secondary/
export TEKO_LEGACY_CONNECT_HOST=127.0.0.1
export TEKO_REDUCED_MOTION=1

for theme in light dark; do
    for size in wide narrow; do
        for language in en ru; do
            TEKO_THEME=$theme xvfb-run -a -s "-screen 0 1400x900x24" \
                "$build_dir/tests/shell/shell_screenshots" "$out" "$size" "$language" ${only:+"$only"}
        done
    done
done
echo "$(ls "$out"/*.png | wc -l) screenshots in $out"
