// A plain top-level Win32 window that carries one child (the engine's view), scales
// itself to the monitor's DPI and follows the system theme in its title bar.
#pragma once

#include <windows.h>

#include <string>

namespace teko {

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        unsigned width;
        unsigned height;
    };
    struct Rect {
        int x;
        int y;
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden, with origin and size given in logical pixels and
    // scaled by the DPI of the monitor nearest the origin.
    bool create(const std::wstring& title, Point origin, Size size);

    // Runs onDestroying, destroys the native window if there still is one and
    // unregisters the window class once no window object is left.
    void destroy();

    // When set, destroying the window ends the thread's message loop.
    void setQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }

    HWND handle() const { return _window; }

    // Places content inside the window, filling the client area, and focuses it.
    void setChildContent(HWND content);

    RECT clientArea() const;

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool onCreated();
    virtual void onDestroying();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static Win32Window* fromHandle(HWND window);

    bool _quitOnClose = false;
    HWND _window = nullptr;
    HWND _childContent = nullptr;
};

// Logical origin and size multiplied by dpi/96, each truncated to whole pixels.
Win32Window::Rect scaleToDpi(Win32Window::Point origin, Win32Window::Size size, UINT dpi);

} // namespace teko
