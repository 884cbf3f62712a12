// teko_vpn_testhost: the real host start-up and window with the stand-in engine.
// Tests drive it as a separate process and read what happened from a log file:
//   TEKO_FAKE_ENGINE_LOG      file the engine events are appended to
//   TEKO_FAKE_ENGINE_NO_VIEW  "1": the engine cannot create its view
// It also logs "create-window <x> <y> <width> <height>" for each host window
// about to be created, the rectangle the program asked for before the system
// fits it to the monitor (Wine's virtual monitor is smaller than 1920 × 1080).
#include "fake_engine.h"
#include "host_process.h"
#include "host_window_ids.h"

#include <windows.h>

#include <memory>
#include <string>

namespace {

tk::FakeEngineLog* g_log = nullptr;

std::wstring environmentValue(const wchar_t* name) {
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
    return length && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();
}

LRESULT CALLBACK watchWindowCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && g_log) {
        wchar_t className[64] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), className, 64);
        if (std::wstring(className) == teko::kHostWindowClassName) {
            const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            g_log->add("create-window " + std::to_string(create->x) + " " +
                       std::to_string(create->y) + " " + std::to_string(create->cx) + " " +
                       std::to_string(create->cy));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tk::FakeEngineLog log(environmentValue(L"TEKO_FAKE_ENGINE_LOG"));
    g_log = &log;
    tk::FakeEmbedding embedding(log);
    embedding.setViewMissing(environmentValue(L"TEKO_FAKE_ENGINE_NO_VIEW") == L"1");

    HHOOK hook = SetWindowsHookExW(WH_CBT, &watchWindowCreation, nullptr, GetCurrentThreadId());
    const int exitCode = teko::runHostProcess(embedding);
    UnhookWindowsHookEx(hook);
    return exitCode;
}
