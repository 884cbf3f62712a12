// Asks the running program's window to close, as its title bar's close button does (WM_CLOSE
// to the host window). Exit code 0 when the window was found, 1 when there is none. For the
// Windows program's tests (tests/windows).
#include "host_window_ids.h"

#include <windows.h>

int wmain() {
    const HWND window = FindWindowW(teko::kHostWindowClassName, teko::kHostWindowTitle);
    return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
