#include "host_window.h"

#include "host_window_ids.h"

#include <utility>

namespace teko {
namespace {

constexpr PluginKind kPluginOrder[] = {
    PluginKind::DeepLinkSource,    PluginKind::WebViewWindows, PluginKind::SecureStorage,
    PluginKind::ScreenInformation, PluginKind::TrayIcon,       PluginKind::UrlLauncher,
    PluginKind::WindowManager,     PluginKind::WindowToFront,
};

} // namespace

HostWindow::HostWindow(EngineEmbedding& embedding, EngineProject project)
    : _embedding(embedding), _project(std::move(project)) {}

HostWindow::~HostWindow() {
    // Tear down here, while this object is still whole: the base destructor can
    // only reach the base hooks.
    destroy();
}

bool HostWindow::onCreated() {
    if (!Win32Window::onCreated())
        return false;

    const RECT frame = clientArea();
    _viewController =
        _embedding.createView(_project, frame.right - frame.left, frame.bottom - frame.top);
    if (!_viewController)
        return false;

    for (PluginKind kind : kPluginOrder)
        _viewController->registerPlugin(kind);

    _viewController->attachToHost(handle());
    setChildContent(_viewController->nativeWindow());

    _hotkeyChannel = _viewController->createMethodChannel(kHotkeyChannelName);

    // Another program may own Ctrl+Alt+V already; the window works without it, and the
    // application is told so (its settings say the hotkey is unavailable).
    _hotkeyRegistered =
        RegisterHotKey(handle(), kHotkeyId, kHotkeyModifiers, kHotkeyVirtualKey) != FALSE;
    if (!_hotkeyRegistered && _hotkeyChannel)
        _hotkeyChannel->invokeMethod(kHotkeyUnavailableMethod);

    // Shown only once the first frame is drawn, so it never appears empty.
    _viewController->runAfterNextFrame([window = handle()] { ShowWindow(window, SW_SHOWNORMAL); });

    _viewController->forceRedraw();
    return true;
}

// Runs from both destroy() and WM_DESTROY, so a repeated call must find nothing left to do: the
// flag is cleared and both pointers are empty.
void HostWindow::onDestroying() {
    if (_hotkeyRegistered) {
        UnregisterHotKey(handle(), kHotkeyId);
        _hotkeyRegistered = false;
    }
    // The channel uses the engine's messenger, so it goes before the view that shuts the engine
    // down.
    _hotkeyChannel.reset();
    _viewController.reset();
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent during window creation arrive before there is a view.
    if (_viewController) {
        if (std::optional<LRESULT> result =
                _viewController->handleTopLevelMessage(window, message, wParam, lParam))
            return *result;
    }

    switch (message) {
    case WM_FONTCHANGE:
        if (_viewController)
            _viewController->reloadSystemFonts();
        break;

    case WM_HOTKEY:
        if (wParam == static_cast<WPARAM>(kHotkeyId) && _hotkeyChannel) {
            _hotkeyChannel->invokeMethod(kHotkeyToggleMethod);
            return 0;
        }
        break;
    }
    return Win32Window::handleMessage(window, message, wParam, lParam);
}

} // namespace teko
