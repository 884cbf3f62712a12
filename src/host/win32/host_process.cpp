#include "host_process.h"

#include "app_link_message.h"
#include "host_window.h"
#include "host_window_ids.h"
#include "text_conversion.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <memory>
#include <optional>

namespace teko {
namespace {

constexpr Win32Window::Point kInitialOrigin{10, 10};
constexpr Win32Window::Size kInitialSize{1280, 720};

std::vector<std::wstring> commandLineArgumentsUtf16() {
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

// A second start passes its link, if it has one, to the running instance and
// brings that instance's window back.
void handOverToRunningInstance(HWND running) {
    const std::vector<std::wstring> arguments = commandLineArgumentsUtf16();
    if (!arguments.empty() && !arguments.front().empty()) {
        if (std::optional<std::string> link = utf8FromUtf16(arguments.front()))
            sendAppLink(running, *link); // the running instance reports nothing back
    }
    ShowWindow(running, IsIconic(running) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(running);
}

// Started from a console, log output goes to that console; started under a
// debugger without one, a console of its own is opened; otherwise none is shown.
void attachConsole(EngineEmbedding& embedding) {
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent())
        return;
    if (!AllocConsole())
        return;
    FILE* ignored = nullptr;
    if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&ignored, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    embedding.resyncOutputStreams();
}

std::wstring executableFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

EngineProject projectNextToExecutable() {
    EngineProject project;
    project.dataFolder = executableFolder() + L"data\\";
    project.appLibrary = project.dataFolder + L"app.so";
    return project;
}

} // namespace

std::vector<std::string> commandLineArguments() {
    std::vector<std::string> arguments;
    for (const std::wstring& argument : commandLineArgumentsUtf16())
        arguments.push_back(utf8FromUtf16(argument).value_or(std::string()));
    return arguments;
}

int runHostProcess(EngineEmbedding& embedding) {
    // Owned and never closed: the mutex marks this session's instance for as long
    // as the process lives.
    CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND running = FindWindowW(kHostWindowClassName, kHostWindowTitle)) {
            handOverToRunningInstance(running);
            return 0;
        }
        // The first instance has no window yet (still starting) or none any more
        // (shutting down): run as a further instance instead of losing this start.
    }

    attachConsole(embedding);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = projectNextToExecutable();
    project.entryArguments = commandLineArguments();

    auto window = std::make_unique<HostWindow>(embedding, std::move(project));
    if (!window->create(kHostWindowTitle, kInitialOrigin, kInitialSize)) {
        window.reset();
        return 1;
    }
    window->setQuitOnClose(true);

    // The host runs elevated while the link forwarder does not; without this the
    // system drops the forwarder's hand-over message.
    ChangeWindowMessageFilterEx(window->handle(), WM_COPYDATA, MSGFLT_ALLOW, nullptr);

    const int code = embedding.runMessageLoop();

    // The engine's view goes with the window, before COM is released.
    window.reset();
    CoUninitialize();
    return code;
}

} // namespace teko
