/*
 * Starts programs, waits for them while serving this thread's window messages, and reads back the
 * files, windows and registry values they leave. Process and ScopedRegistryDword undo their
 * effects in their destructors, so their scope decides how long a program or a changed setting
 * lasts. The system calls report failure through empty results or not at all, so a test has to
 * check what it gets back. Folder strings end in a backslash throughout, and file names are
 * appended to them directly.
 */
#include "test_support.h"

#include <cstdio>
#include <sstream>

namespace tk {

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    // Cutting just after the last backslash keeps it: C:\t\a.exe gives C:\t\.
    return full.substr(0, full.find_last_of(L'\\') + 1);
}

namespace {

// Deletes depth first, since RemoveDirectoryW only takes an empty folder. The folder must end in a
// backslash because the pattern and the entry names are appended as they are.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder again or climb into
            // its parent.
            if (name == L"." || name == L"..")
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(find, &entry));
        // An open search keeps the folder in use, so it is closed before the folder itself is
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

// Two calls with the same name share one folder, and the second empties it. The parent is created
// first because CreateDirectoryW makes one level at a time; that it may already exist is no
// problem.
std::wstring freshTempFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"teko-tests\\" + name + L"\\";
    CreateDirectoryW((std::wstring(temp) + L"teko-tests").c_str(), nullptr);
    removeTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string utf8(const std::wstring& text) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    // The first call only measures. With an explicit length no closing null is counted, so the
    // result has exactly the text's bytes. Without a strict flag, an unpaired surrogate becomes a
    // replacement character instead of failing.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        needed, nullptr, nullptr);
    return result;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a byte such as 0xd0 in a signed char would be negative and index outside
    // the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads two digits per byte, so "d09f" gives 0xd0 and 0x9f. A pair that does not start with a hex
// digit makes std::stoi throw.
std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// The source is left with a null handle, so its destructor neither kills nor closes what has moved
// here.
Process::Process(Process&& other) noexcept
    : _process(std::exchange(other._process, nullptr)), _id(other._id) {}

// The process held before goes to `other` and is ended when that object is destroyed, not by the
// assignment itself.
Process& Process::operator=(Process&& other) noexcept {
    std::swap(_process, other._process);
    std::swap(_id, other._id);
    return *this;
}

Process::~Process() {
    if (!_process)
        return;
    // A zero wait just asks whether the process is still running. TerminateProcess returns before
    // the process is gone, so the second wait gives it up to five seconds to let go of its files.
    if (WaitForSingleObject(_process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(_process, 99);
        WaitForSingleObject(_process, 5000);
    }
    CloseHandle(_process);
}

// The child inherits this process's environment, so the variables are set here, the child is
// started, and the old values are put back. The tail follows the closing quote directly and needs
// its own leading space. On failure the returned object has started() false.
Process Process::start(const std::wstring& exe, const std::wstring& tail,
                       const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    std::vector<std::pair<std::wstring, std::wstring>> previous;
    for (const auto& [name, value] : environment) {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 32768);
        previous.emplace_back(name, length ? std::wstring(buffer, length) : std::wstring());
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }

    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring commandLine = L"\"" + exe + L"\"" + tail;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    Process process;
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        process._process = info.hProcess;
        process._id = info.dwProcessId;
    } else {
        std::printf("    could not start %s: error %lu\n", utf8(exe).c_str(), GetLastError());
    }

    // The child has its own copy by now. A variable that was unset was saved as an empty string,
    // and passing null removes it again.
    for (const auto& [name, value] : previous)
        SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    return process;
}

std::optional<DWORD> Process::waitForExit(DWORD timeoutMs) {
    if (!_process)
        return std::nullopt;
    const DWORD started = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD elapsed = GetTickCount() - started;
        if (elapsed >= timeoutMs)
            break;
        // Wakes for the process ending or for a message, with only the remaining time: 1200 ms
        // into a 5000 ms limit it waits at most 3800. Without the message part, a program sending
        // to a window of this thread could block on it.
        const DWORD result =
            MsgWaitForMultipleObjects(1, &_process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(_process, &code);
            return code;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return std::nullopt;
}

void pumpMessagesFor(DWORD ms) {
    waitUntil([] { return false; }, ms);
}

// Messages are dispatched before each test, so the condition sees their effects, and it is tested
// before the clock, so it runs at least once even with a timeout of 0.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD started = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (GetTickCount() - started >= timeoutMs)
            return false;
        // The 20 ms limit makes this a poll for conditions that no message announces, such as a
        // file appearing.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Nothing means the file could not be opened; an existing empty file gives an empty string. Bytes
// are returned unconverted.
std::optional<std::string> readFile(const std::wstring& path) {
    // Shared for writing too: a program under test may still have the file open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

// A missing file gives no lines, just like an empty one. Splitting is at the newline alone, so a
// carriage return stays in the line.
std::vector<std::string> readLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::istringstream text(readFile(path).value_or(std::string()));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

HWND findWindowOfProcess(const wchar_t* className, const wchar_t* title, DWORD processId) {
    // Each search resumes after the previous match, since other processes may have windows of the
    // same class and title.
    for (HWND window = FindWindowExW(nullptr, nullptr, className, title); window;
         window = FindWindowExW(nullptr, window, className, title)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId)
            return window;
    }
    return nullptr;
}

void pressCtrlAltV() {
    const WORD keys[] = {VK_CONTROL, VK_MENU, 'V'};
    INPUT inputs[6]{};
    for (int i = 0; i < 3; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        // Releases fill the array from the end, giving Ctrl, Alt, V down and then V, Alt, Ctrl up,
        // so both modifiers are held while V is pressed.
        inputs[5 - i].type = INPUT_KEYBOARD;
        inputs[5 - i].ki.wVk = keys[i];
        inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    SendInput(6, inputs, sizeof(INPUT));
}

// The old value is read here, so the object has to exist before the test or a program changes the
// setting.
ScopedRegistryDword::ScopedRegistryDword(std::wstring key, std::wstring name)
    : _key(std::move(key)), _name(std::move(name)) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, _key.c_str(), _name.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &value, &size) == ERROR_SUCCESS)
        _original = value;
}

ScopedRegistryDword::~ScopedRegistryDword() {
    if (_original)
        set(*_original);
    else
        remove();
}

void ScopedRegistryDword::set(DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, _key.c_str(), _name.c_str(), REG_DWORD, &value,
                    sizeof(value));
}

// Deletes the value but leaves its key. If the key or value does not exist, nothing changes.
void ScopedRegistryDword::remove() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, _key.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, _name.c_str());
        RegCloseKey(key);
    }
}

} // namespace tk
