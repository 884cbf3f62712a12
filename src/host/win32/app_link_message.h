// The app-link hand-over: a link passed to the running host window as WM_COPYDATA.
// Used by the link forwarder and by a second host instance started with a link.
#pragma once

#include <windows.h>

#include <string_view>

namespace teko {

// How long a sender waits for the receiving window. The receiver is the user's
// running instance; if its UI thread is stuck, the sender must still end rather
// than hang the shell or a second start of the program with it.
inline constexpr UINT kAppLinkSendTimeoutMs = 5000;

// Sends the link as UTF-8 followed by one zero byte (counted in cbData), tagged
// kAppLinkDataTag. Returns false when the message could not be delivered within
// the time-out; the receiver's own result is not a failure.
bool sendAppLink(HWND receiver, std::string_view utf8Link);

} // namespace teko
