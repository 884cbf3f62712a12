// Names the host window and its link hand-over are known by. The link forwarder
// finds the running instance with exactly these, so both programs include this file.
#pragma once

#include <windows.h>

namespace teko {

// Any fixed string works as long as host and forwarder agree; it never changes
// between releases, or an old forwarder would stop finding a new host.
inline constexpr wchar_t kHostWindowClassName[] = L"TekoVpnHostWindow";
inline constexpr wchar_t kHostWindowTitle[] = L"Teko VPN";

// COPYDATASTRUCT.dwData of the app-link hand-over message (the link as NUL-terminated UTF-8).
inline constexpr ULONG_PTR kAppLinkDataTag = 0x402;

// Session-local, so each signed-in user gets an instance of their own.
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\TekoVPN.SingleInstance";

// Ctrl+Alt+V, without auto-repeat: holding the keys must toggle the tunnel once.
inline constexpr int kHotkeyId = 0x5654;
inline constexpr UINT kHotkeyModifiers = MOD_ALT | MOD_CONTROL | MOD_NOREPEAT;
inline constexpr UINT kHotkeyVirtualKey = 'V';

inline constexpr char kHotkeyChannelName[] = "com.tekovpn.app/hotkey";
inline constexpr char kHotkeyToggleMethod[] = "toggle";
// Sent once, when the host could not register the combination (another program holds it).
inline constexpr char kHotkeyUnavailableMethod[] = "unavailable";

} // namespace teko
