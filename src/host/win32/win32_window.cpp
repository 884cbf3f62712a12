/*
 * Binds a C++ object to a native window and routes the window's messages to its virtual
 * handleMessage. create() passes the object through CreateWindowExW, windowProc stores it in the
 * window's user data, and later messages find it there. The onCreated and onDestroying hooks let a
 * derived class add and remove content while the handle is valid. Window objects share one window
 * class, kept alive by a plain counter without locking, so they belong on a single thread.
 */
#include "win32_window.h"

#include "host_window_ids.h"
#include "resource_ids.h"
#include "title_bar_theme.h"

#include <shellscalingapi.h>

namespace teko {
namespace {

// The class is shared by every window object of the process: registered with the
// first window, unregistered when the last object goes, so a later window can
// register it again.
int g_liveWindowObjects = 0;
bool g_classRegistered = false;

void registerWindowClass(WNDPROC procedure) {
    if (g_classRegistered)
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(TEKO_APP_ICON_ID));
    windowClass.lpszClassName = kHostWindowClassName;
    // After a failed registration the flag stays false: CreateWindowExW then fails too, and the
    // next create() tries again.
    g_classRegistered = RegisterClassExW(&windowClass) != 0;
}

void unregisterWindowClassIfUnused() {
    if (g_liveWindowObjects != 0 || !g_classRegistered)
        return;
    UnregisterClassW(kHostWindowClassName, GetModuleHandleW(nullptr));
    g_classRegistered = false;
}

UINT dpiOfMonitorNearest(POINT point) {
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    UINT dpiY = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return USER_DEFAULT_SCREEN_DPI;
    return dpiX;
}

// Lets the title bar and borders scale with the DPI on systems that have the call
// (it appeared in Windows 10 1607); looked up by name so older systems still run.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

// At 120 DPI the scale is 1.25, so origin (10, 10) becomes (12, 12) and size 1280 x 720 becomes
// 1600 x 900.
Win32Window::Rect scaleToDpi(Win32Window::Point origin, Win32Window::Size size, UINT dpi) {
    const double scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    return {static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
            static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)};
}

Win32Window::Win32Window() {
    ++g_liveWindowObjects;
}

Win32Window::~Win32Window() {
    // Counted down before destroy(), whose last step unregisters the class only at zero; in the
    // other order the last object would leave it registered.
    --g_liveWindowObjects;
    destroy();
}

bool Win32Window::create(const std::wstring& title, Point origin, Size size) {
    // A repeated create() drops the earlier window first. The class survives this, because the
    // object itself is still counted.
    destroy();
    registerWindowClass(&Win32Window::windowProc);

    const UINT dpi = dpiOfMonitorNearest(POINT{origin.x, origin.y});
    const Rect scaled = scaleToDpi(origin, size, dpi);

    HWND window = CreateWindowExW(0, kHostWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  scaled.x, scaled.y, scaled.width, scaled.height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    applyTitleBarTheme(window);
    return onCreated();
}

void Win32Window::destroy() {
    // The hook comes first because it needs the handle. DestroyWindow then sends WM_DESTROY before
    // it returns, which runs the hook again, so overrides must tolerate a second call. After the
    // user has closed the window, _window is already null and only the hook and the class check
    // remain.
    onDestroying();
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    unregisterWindowClassIfUnused();
}

void Win32Window::setChildContent(HWND content) {
    _childContent = content;
    SetParent(content, _window);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(_childContent);
}

RECT Win32Window::clientArea() const {
    RECT frame{};
    GetClientRect(_window, &frame);
    return frame;
}

bool Win32Window::onCreated() {
    return true;
}

void Win32Window::onDestroying() {}

Win32Window* Win32Window::fromHandle(HWND window) {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE arrives while CreateWindowExW is still running, so handle() already works for
    // the messages that follow during creation. Anything sent earlier finds no object and gets the
    // default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_window = window;
    } else if (Win32Window* self = fromHandle(window)) {
        return self->handleMessage(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // onDestroying still gets a valid handle: it has to unregister what was
        // registered for this window (the hotkey) before the handle is forgotten.
        onDestroying();
        _window = nullptr;
        unregisterWindowClassIfUnused();
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        // The system supplies a rectangle already scaled for the new DPI. Applying it resizes the
        // window, and the resulting WM_SIZE fits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        if (_childContent) {
            const RECT frame = clientArea();
            MoveWindow(_childContent, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    }

    // Default handling would put the focus on the top-level window; passing it on keeps keyboard
    // input going to the child.
    case WM_ACTIVATE:
        if (_childContent)
            SetFocus(_childContent);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace teko
