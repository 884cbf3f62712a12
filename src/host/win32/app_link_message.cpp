#include "app_link_message.h"

#include "host_window_ids.h"

#include <string>

namespace teko {

bool sendAppLink(HWND receiver, std::string_view utf8Link) {
    // The terminating zero travels with the bytes: the receiver reads a C string.
    std::string payload(utf8Link);
    payload.push_back('\0');

    COPYDATASTRUCT data{};
    data.dwData = kAppLinkDataTag;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.data();

    DWORD_PTR ignoredResult = 0;
    return SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_NORMAL | SMTO_ABORTIFHUNG, kAppLinkSendTimeoutMs,
                               &ignoredResult) != 0;
}

} // namespace teko
