#include "link_forwarder.h"

#include "../host/win32/app_link_message.h"
#include "../host/win32/host_window_ids.h"
#include "../host/win32/text_conversion.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>

namespace teko {
namespace {

constexpr wchar_t kLinkPrefix[] = L"teko://";
constexpr size_t kLinkPrefixLength = sizeof(kLinkPrefix) / sizeof(wchar_t) - 1;
constexpr wchar_t kHostExecutable[] = L"teko_vpn.exe";

// This program's folder with its trailing backslash; nothing when the path cannot
// be read whole.
std::optional<std::wstring> ownFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    const std::wstring full(path, length);
    const size_t slash = full.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
}

} // namespace

std::wstring linkFromCommandLine(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return std::wstring();
    std::wstring link = count == 2 ? std::wstring(argv[1]) : std::wstring();
    LocalFree(argv);
    return link;
}

bool isForwardableLink(const std::wstring& link) {
    if (link.size() < kLinkPrefixLength)
        return false;
    if (CompareStringOrdinal(link.c_str(), static_cast<int>(kLinkPrefixLength), kLinkPrefix,
                             static_cast<int>(kLinkPrefixLength), TRUE) != CSTR_EQUAL)
        return false;
    return link.find(L'"') == std::wstring::npos;
}

std::wstring quotedArgument(const std::wstring& link) {
    // Inside quotes, backslashes are literal except a run right before a quote,
    // which is halved; so only the run at the very end needs doubling.
    size_t trailingBackslashes = 0;
    while (trailingBackslashes < link.size() &&
           link[link.size() - 1 - trailingBackslashes] == L'\\')
        ++trailingBackslashes;
    return L"\"" + link + std::wstring(trailingBackslashes, L'\\') + L"\"";
}

int runLinkForwarder(const wchar_t* commandLine) {
    const std::wstring link = linkFromCommandLine(commandLine);
    if (!isForwardableLink(link))
        return 1;
    // Links travel exactly as received; one without a UTF-8 form (an unpaired
    // surrogate) could only arrive altered, so it is refused like a malformed one.
    const std::optional<std::string> utf8 = utf8FromUtf16(link);
    if (!utf8)
        return 1;

    if (HWND running = FindWindowW(kHostWindowClassName, kHostWindowTitle)) {
        // The running instance raises itself when the link arrives; the system only
        // lets it take the foreground if the process the user just used allows it.
        AllowSetForegroundWindow(ASFW_ANY);
        return sendAppLink(running, *utf8) ? 0 : 1;
    }

    const std::optional<std::wstring> folder = ownFolder();
    if (!folder)
        return 1;
    const std::wstring host = *folder + kHostExecutable;
    const std::wstring parameters = quotedArgument(link);
    // The host asks for elevation; the system shows its prompt here. Whether it
    // starts is not ours to know.
    ShellExecuteW(nullptr, L"open", host.c_str(), parameters.c_str(),
                  folder->empty() ? nullptr : folder->c_str(), SW_SHOWNORMAL);
    return 0;
}

} // namespace teko
