// The host program's main window: carries the engine's view, hosts the plugins'
// native side and turns the global hotkey into a "toggle" call to the application.
#pragma once

#include "engine_embedding.h"
#include "win32_window.h"

#include <memory>

namespace teko {

class HostWindow : public Win32Window {
public:
    HostWindow(EngineEmbedding& embedding, EngineProject project);
    ~HostWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onCreated() override;
    void onDestroying() override;

private:
    EngineEmbedding& _embedding;
    EngineProject _project;
    std::unique_ptr<EngineView> _viewController;
    std::unique_ptr<MethodChannel> _hotkeyChannel;
    bool _hotkeyRegistered = false;
};

} // namespace teko
