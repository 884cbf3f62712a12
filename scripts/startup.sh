#!/usr/bin/env bash
# Start-up time and idle memory of the window program, each against two minimal QML windows
# (tests/shell/minimal_window.cpp) in the same run on the same machine, offscreen, with
# 1,000 servers in the program's store:
#   "minimal window":   a Window holding a Rectangle, the smallest there is;
#   "controls window":  Basic style, a Button and a 1,000-row ListView, the minimal window of
#                       the Qt start-up figures the program's targets are set against.
#   start-up: process spawn → first frame drawn, in tenths of a millisecond (both print a
#             line there and quit:
#             TEKO_QUIT_AFTER_SHOW; the time is taken when the line arrives, so the
#             programs' shut-down does not count); the median of RUNS runs (default 10),
#             the two programs taking turns
#   memory:   resident set after 5 s idle (VmRSS), and its peak (VmHWM)
# Prints one line per figure and the ratio program / minimal window.
# BASELINE=DIR adds DIR/src/host/teko_vpn (another build of the program, e.g. before a
# change) to the same turns and the same store, for paired before/after figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
runs=${RUNS:-10}
[[ -f "$build_dir/build.ninja" ]] || bash scripts/build.sh
ninja -C "$build_dir" -j6 teko_vpn tekoctl minimal_window >/dev/null
app="$build_dir/src/host/teko_vpn"
minimal="$build_dir/tests/shell/minimal_window"
baseline=${BASELINE:+$BASELINE/src/host/teko_vpn}

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# Nothing leaves this machine: every endpoint points at a closed loopback port.
closed=127.0.0.1:0
export TEKO_API_BASE=http://$closed/api TEKO_CONSOLE_BASE=http://$closed/console
export TEKO_INSTALL_PAGE=http://$closed/download TEKO_CONNECTIVITY_CHECK=http://$closed/generate_204
export TEKO_GEO_MIRROR_PRIMARY=http://$closed/geo-primary/ TEKO_GEO_MIRROR_SECONDARY=http://$closed/geo-secondary/
export TEKO_DATA_DIR=$data QT_QPA_PLATFORM=offscreen

links=$(for i in $(seq 1 1000); do
    echo "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:$((20000 + i))?security=none&type=tcp#Server%20$i"
done)
"$build_dir/src/cli/tekoctl" import "$links" >/dev/null
stored=$("$build_dir/src/cli/tekoctl" list | grep -c 'vless' || true)

# Times are read from bash's own clock: a `date` started before and after each run would be
# counted in it (~1 ms each), and make every program look nearer the others than it is.
first_frame_ms() {
    local start=${EPOCHREALTIME/[.,]/}
    TEKO_QUIT_AFTER_SHOW=1 "$@" 2>/dev/null | {
        read -r _
        local end=${EPOCHREALTIME/[.,]/}
        awk -v us=$((end - start)) 'BEGIN { printf "%.1f\n", us / 1000 }'
        cat >/dev/null
    }
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "<idle RSS MiB> <peak RSS MiB>" after 5 s of idling.
memory_mib() {
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 5
    local rss hwm
    rss=$(awk '/^VmRSS/ { print $2 }' /proc/$pid/status)
    hwm=$(awk '/^VmHWM/ { print $2 }' /proc/$pid/status)
    kill $pid
    wait $pid 2>/dev/null || true
    awk -v r="$rss" -v h="$hwm" 'BEGIN { printf "%.1f %.1f\n", r / 1024, h / 1024 }'
}

# One warm-up run each (the file cache), then the timed runs in turns.
first_frame_ms "$minimal" >/dev/null
first_frame_ms "$minimal" --controls >/dev/null
first_frame_ms "$app" >/dev/null
[[ -z "$baseline" ]] || first_frame_ms "$baseline" >/dev/null
app_times=() minimal_times=() controls_times=() baseline_times=()
for ((i = 0; i < runs; i++)); do
    minimal_times+=("$(first_frame_ms "$minimal")")
    controls_times+=("$(first_frame_ms "$minimal" --controls)")
    app_times+=("$(first_frame_ms "$app")")
    [[ -z "$baseline" ]] || baseline_times+=("$(first_frame_ms "$baseline")")
done
app_ms=$(printf '%s\n' "${app_times[@]}" | median)
minimal_ms=$(printf '%s\n' "${minimal_times[@]}" | median)
controls_ms=$(printf '%s\n' "${controls_times[@]}" | median)
read -r app_rss app_hwm < <(memory_mib "$app")
read -r minimal_rss minimal_hwm < <(memory_mib "$minimal")
read -r controls_rss controls_hwm < <(memory_mib "$minimal" --controls)
if [[ -n "$baseline" ]]; then
    baseline_ms=$(printf '%s\n' "${baseline_times[@]}" | median)
    read -r baseline_rss baseline_hwm < <(memory_mib "$baseline")
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "stored servers: $stored"
echo "first frame (median of $runs): program $app_ms ms, minimal window $minimal_ms ms, ratio $(ratio "$app_ms" "$minimal_ms"); controls window $controls_ms ms, ratio $(ratio "$app_ms" "$controls_ms")"
echo "idle RSS after 5 s: program $app_rss MiB, minimal window $minimal_rss MiB, ratio $(ratio "$app_rss" "$minimal_rss"); controls window $controls_rss MiB, ratio $(ratio "$app_rss" "$controls_rss")"
echo "peak RSS: program $app_hwm MiB, minimal window $minimal_hwm MiB, ratio $(ratio "$app_hwm" "$minimal_hwm"); controls window $controls_hwm MiB, ratio $(ratio "$app_hwm" "$controls_hwm")"
if [[ -n "$baseline" ]]; then
    echo "baseline: first frame $baseline_ms ms (ratio $(ratio "$baseline_ms" "$minimal_ms")), idle RSS $baseline_rss MiB (ratio $(ratio "$baseline_rss" "$minimal_rss")), peak $baseline_hwm MiB"
fi
