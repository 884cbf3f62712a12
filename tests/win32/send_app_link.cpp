// Sends a link to the running program's window as the link hand-over does (WM_COPYDATA, tag
// 0x402), either well formed or in one of the malformed shapes another process could send:
//   send_app_link MODE LINK
//   MODE: exact (the link and its zero), unterminated (no zero), inner-zero (a zero inside),
//         bad-utf8 (a byte that is no UTF-8), oversize (the link padded past 64 KiB)
// Exit code: the window's answer (1 taken, 0 refused), 2 for wrong arguments, 3 when there
// is no window or it did not answer. For the Windows program's tests (tests/windows).
#include "host_window_ids.h"
#include "text_conversion.h"

#include <windows.h>

#include <optional>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    const std::wstring mode = argv[1];
    const std::optional<std::string> link = teko::utf8FromUtf16(argv[2]);
    if (!link)
        return 2;
    std::string payload = *link;
    if (mode == L"exact") {
        payload.push_back('\0');
    } else if (mode == L"unterminated") {
    } else if (mode == L"inner-zero") {
        payload.push_back('\0');
        payload += "x";
        payload.push_back('\0');
    } else if (mode == L"bad-utf8") {
        payload.push_back('\xff');
        payload.push_back('\0');
    } else if (mode == L"oversize") {
        payload.append(70000, 'a');
        payload.push_back('\0');
    } else {
        return 2;
    }
    const HWND window = FindWindowW(teko::kHostWindowClassName, teko::kHostWindowTitle);
    if (!window)
        return 3;
    COPYDATASTRUCT data{};
    data.dwData = teko::kAppLinkDataTag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.data();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, 5000, &answer))
        return 3;
    return answer == TRUE ? 1 : 0;
}
