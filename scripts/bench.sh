#!/usr/bin/env bash
# Builds the benchmarks (Release) into build-bench/ and runs them.
#   bash scripts/bench.sh [BENCH...]   (default: every bench_* program)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --dev
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEKO_BUILD_GUI=OFF \
    -DTEKO_BUILD_TESTS=OFF -DTEKO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --parallel "$(nproc)"
benches=("$@")
if ((${#benches[@]} == 0)); then
    for source in bench/bench_*.cpp; do
        benches+=("$(basename "$source" .cpp)")
    done
fi
for bench in "${benches[@]}"; do
    "build-bench/bench/$bench" --benchmark_min_time=0.5
done
