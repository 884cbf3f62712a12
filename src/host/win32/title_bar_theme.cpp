/*
 * Derives the dark title bar flag from a per-user registry value and hands it to DWM through a
 * replaceable function pointer. The value is read afresh on each call, so a theme change takes
 * effect at the next one.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

namespace teko {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;

DwmAttributeSetter g_setAttribute = &DwmSetWindowAttribute;

} // namespace

std::optional<DWORD> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void applyTitleBarTheme(HWND window) {
    const std::optional<DWORD> light = readAppsUseLightTheme();
    if (!light)
        return;
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    g_setAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

void setDwmAttributeSetter(DwmAttributeSetter setter) {
    // Null restores the real DWM call, so applyTitleBarTheme can use the pointer unchecked.
    g_setAttribute = setter ? setter : &DwmSetWindowAttribute;
}

} // namespace teko
