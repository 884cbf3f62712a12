#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux suite under CTest, then the
# Windows programs' suites under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
status=0
# In a network namespace with only loopback where the machine allows it (scripts/offline.sh).
(cd build && QT_QPA_PLATFORM=offscreen bash ../scripts/offline.sh \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
# The Windows build (scripts/build-windows.sh: the plain Win32 programs always, the Qt program
# and its installer when Qt for mingw is there), the Win32 programs' tests and the Windows
# program's tests under Wine (skipped with one line when there is no Qt for mingw).
if bash scripts/build-windows.sh build-windows; then
    bash scripts/test-windows.sh build-windows/win32 || status=1
    bash tests/windows/run.sh build-windows || status=1
else
    status=1
fi
exit $status
