// What the host's Win32 code needs from the UI engine that draws the window's
// content. The Qt embedding implements it; tests use a stand-in. Keeping the
// window and process code behind this seam keeps them free of any UI toolkit.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teko {

// Where the engine finds the application: the data folder next to the executable
// and the application library inside it, plus the entry arguments (UTF-8).
struct EngineProject {
    std::wstring dataFolder; // ends with a backslash
    std::wstring appLibrary; // dataFolder + "app.so"
    std::vector<std::string> entryArguments;
};

// The native services the engine hosts for the application, registered in this order.
enum class PluginKind {
    DeepLinkSource,
    WebViewWindows,
    SecureStorage,
    ScreenInformation,
    TrayIcon,
    UrlLauncher,
    WindowManager,
    WindowToFront,
};

// A named method channel on the engine's messenger. The host only sends.
class MethodChannel {
public:
    virtual ~MethodChannel() = default;
    // Calls a method without arguments; any reply is ignored.
    virtual void invokeMethod(std::string_view method) = 0;
};

// A running engine and its view. Destroying it shuts the engine down and drops any
// callback still waiting for a frame.
class EngineView {
public:
    virtual ~EngineView() = default;

    // The view's native window, created as a child-capable window; the host
    // re-parents it into the top-level window.
    virtual HWND nativeWindow() const = 0;

    // Called once, before nativeWindow() is placed in it: the engine may make its window a
    // child of the host's top-level window itself (Qt keeps track of its windows' parents).
    virtual void attachToHost(HWND topLevel) { (void)topLevel; }

    virtual void registerPlugin(PluginKind kind) = 0;

    // Top-level window messages go here first so plugins see them (the deep-link
    // source receives the app-link WM_COPYDATA this way). A value means handled.
    virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wParam,
                                                         LPARAM lParam) = 0;

    virtual void runAfterNextFrame(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
    virtual void reloadSystemFonts() = 0;

    virtual std::unique_ptr<MethodChannel> createMethodChannel(std::string_view name) = 0;
};

class EngineEmbedding {
public:
    virtual ~EngineEmbedding() = default;

    // Starts an engine for the project and creates a view of the given size in
    // physical pixels. Null when the engine or its view cannot be created.
    virtual std::unique_ptr<EngineView> createView(const EngineProject& project, int width,
                                                   int height) = 0;

    // After the host has attached a console, the engine reopens its own log streams.
    virtual void resyncOutputStreams() = 0;

    // Runs the thread's message loop until it is told to end; returns the exit code. An
    // engine with a loop of its own runs that one (it dispatches the host's messages too).
    virtual int runMessageLoop() {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return 0;
    }
};

} // namespace teko
