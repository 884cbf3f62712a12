#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format, or checks them:
#   bash scripts/format.sh           # rewrite every tracked .cpp/.h in place
#   bash scripts/format.sh --check   # list the files that differ; exit 1 if any does
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/deps.sh
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
    unformatted=()
    for file in "${files[@]}"; do
        if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
            unformatted+=("$file")
        fi
    done
    if ((${#unformatted[@]} > 0)); then
        printf 'not formatted (run bash scripts/format.sh):\n' >&2
        printf '  %s\n' "${unformatted[@]}" >&2
        exit 1
    fi
    echo "format: ${#files[@]} files as .clang-format writes them"
    exit 0
fi
clang-format -i "${files[@]}"
