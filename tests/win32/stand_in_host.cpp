// Takes the place of teko_vpn.exe beside teko_link in the forwarder tests. It
// records how it was started into "launched.txt" beside itself and exits:
//   cwd <hex UTF-8 current folder>
//   argc <number of entries, program included>
//   arg <hex UTF-8> for each argument after the program
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string hexUtf8(const std::wstring& text) {
    std::string bytes;
    if (!text.empty()) {
        const int needed = WideCharToMultiByte(
            CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(static_cast<size_t>(needed));
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            needed, nullptr, nullptr);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);

    wchar_t current[MAX_PATH];
    const DWORD currentLength = GetCurrentDirectoryW(MAX_PATH, current);

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string record = "cwd " + hexUtf8(std::wstring(current, currentLength)) + "\n";
    record += "argc " + std::to_string(count) + "\n";
    for (int i = 1; i < count; ++i)
        record += "arg " + hexUtf8(argv[i]) + "\n";
    LocalFree(argv);

    // Written aside and renamed, so a test polling for the file never reads half of it.
    const std::wstring partial = folder + L"launched.partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), (folder + L"launched.txt").c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 3;
}
