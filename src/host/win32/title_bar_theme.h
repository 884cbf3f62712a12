// The title bar follows the user's light/dark app mode.
#pragma once

#include <windows.h>

#include <optional>

namespace teko {

// "AppsUseLightTheme" of the current user, or nothing when it cannot be read.
std::optional<DWORD> readAppsUseLightTheme();

// Requests the dark title bar when apps use the dark theme (value 0) and the light
// one for any other value; leaves the window alone when the value cannot be read.
void applyTitleBarTheme(HWND window);

// The DWM call goes through this pointer. Wine accepts the attribute but draws
// nothing, so tests replace it to see what was requested.
using DwmAttributeSetter = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
void setDwmAttributeSetter(DwmAttributeSetter setter);

} // namespace teko
