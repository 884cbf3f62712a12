// Helpers for tests that start the Windows programs and watch what they do.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tk {

// The folder of the running test program, with a trailing backslash; the programs
// under test are built into the same folder.
std::wstring programFolder();

// A fresh empty folder under the temporary folder, with a trailing backslash.
std::wstring freshTempFolder(const std::wstring& name);

std::string utf8(const std::wstring& text); // lenient; for building expectations
std::string hex(const std::string& bytes);
std::string unhex(const std::string& text);

// A started process; the handle is closed (and the process killed if still
// running) on destruction, so a failed test leaves nothing behind.
class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    // Starts `exe` with the command line `"exe"` + tail; `environment` adds or
    // replaces variables of this process's environment.
    static Process
    start(const std::wstring& exe, const std::wstring& tail,
          const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

    bool started() const { return _process != nullptr; }
    DWORD id() const { return _id; }

    // The exit code, or nothing when the process is still running after the time.
    // This thread's messages are dispatched while waiting.
    std::optional<DWORD> waitForExit(DWORD timeoutMs);

private:
    HANDLE _process = nullptr;
    DWORD _id = 0;
};

// Dispatches this thread's messages until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs);
void pumpMessagesFor(DWORD ms);

std::optional<std::string> readFile(const std::wstring& path);
std::vector<std::string> readLines(const std::wstring& path);

// The top-level window of the given class and title that belongs to the process.
HWND findWindowOfProcess(const wchar_t* className, const wchar_t* title, DWORD processId);

// Presses and releases Ctrl+Alt+V through the system's input queue.
void pressCtrlAltV();

// A DWORD value under HKEY_CURRENT_USER that a test changes; the value it had
// before (or its absence) is put back on destruction.
class ScopedRegistryDword {
public:
    ScopedRegistryDword(std::wstring key, std::wstring name);
    ~ScopedRegistryDword();
    ScopedRegistryDword(const ScopedRegistryDword&) = delete;
    ScopedRegistryDword& operator=(const ScopedRegistryDword&) = delete;

    void set(DWORD value);
    void remove();

private:
    std::wstring _key;
    std::wstring _name;
    std::optional<DWORD> _original;
};

} // namespace tk
