#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux suite under CTest and,
# when present, the Windows programs' suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
status=0
# In a network namespace with only loopback where the machine allows it (scripts/offline.sh).
(cd build && QT_QPA_PLATFORM=offscreen bash ../scripts/offline.sh \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
if [[ -f scripts/test-windows.sh ]]; then
    bash scripts/test-windows.sh || status=1
fi
exit $status
