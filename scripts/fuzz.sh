#!/usr/bin/env bash
# Builds the fuzzers with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ (or $FUZZ_BUILD_DIR) and runs them.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 60 s each, every target)
# With SECONDS = 0 each target only replays its corpus in fuzz/corpus/<target>/ (the
# regression cases), which the test script does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --dev
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${1:-60}
shift || true
# clang 14 cannot emit the function sanitizer's data for coroutines ("Cannot represent a
# difference across sections"), so that one check is off.
flags="-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTEKO_BUILD_GUI=OFF -DTEKO_BUILD_TESTS=OFF -DTEKO_BUILD_FUZZ=ON >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
    for source in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
    corpus=fuzz/corpus/$target
    mkdir -p "$corpus"
    if [[ "$seconds" == 0 ]]; then
        echo "== $target: replaying $(ls "$corpus" | wc -l) corpus inputs"
        files=("$corpus"/*)
        if [[ -e "${files[0]}" ]]; then
            "$build/fuzz/$target" -runs=0 "${files[@]}" >/dev/null 2>"$build/$target.log" \
                || { cat "$build/$target.log"; exit 1; }
        fi
    else
        echo "== $target: fuzzing for $seconds s"
        work=$build/corpus-$target
        mkdir -p "$work"
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$build/$target-" "$work" "$corpus"
    fi
done
