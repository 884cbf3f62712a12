// The host program's start-up as separate processes: one instance per session,
// the hand-over of a second start's link, the entry arguments, the window's
// rectangle under display scaling, the exit codes and the hotkey across programs.
#include "check.h"
#include "test_support.h"

#include "host_window_ids.h"

#include <optional>

namespace {

struct HostProcess {
    tk::Process process;
    std::wstring log;

    std::vector<std::string> events() const { return tk::readLines(log); }
    int count(const std::string& event) const {
        int n = 0;
        for (const std::string& line : events())
            n += line == event ? 1 : 0;
        return n;
    }
    int countPrefix(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : events())
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

HostProcess startHost(const std::wstring& name, const std::wstring& tail,
                      bool viewMissing = false) {
    HostProcess host;
    host.log = tk::freshTempFolder(L"host-" + name) + L"engine.log";
    host.process = tk::Process::start(tk::programFolder() + L"teko_vpn_testhost.exe", tail,
                                      {{L"TEKO_FAKE_ENGINE_LOG", host.log},
                                       {L"TEKO_FAKE_ENGINE_NO_VIEW", viewMissing ? L"1" : L"0"}});
    return host;
}

// The host's window once the first frame has shown it.
HWND waitForShownWindow(const HostProcess& host) {
    HWND window = nullptr;
    tk::waitUntil(
        [&] {
            window = tk::findWindowOfProcess(teko::kHostWindowClassName, teko::kHostWindowTitle,
                                             host.process.id());
            return window && IsWindowVisible(window);
        },
        10000);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// Closing the window ends the loop: the process exits with 0.
void closeAndExpectExitZero(HostProcess& host, HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK_EQ(host.process.waitForExit(10000).value_or(99), 0ul);
}

void secondStartHandsOverAndExits() {
    HostProcess first = startHost(L"first", L"");
    const HWND window = waitForShownWindow(first);
    REQUIRE(window != nullptr);

    struct Row {
        const char* name;
        int stateBefore; // how the user left the first window
        std::wstring tail;
        std::optional<std::string> link;
    };
    const Row rows[] = {
        {"minimised, with a link", SW_MINIMIZE, L" \"teko://import?url=a%20b\"",
         std::string("teko://import?url=a%20b")},
        {"hidden to the tray, no link", SW_HIDE, L"", std::nullopt},
        {"visible, non-ASCII link", SW_SHOWNORMAL,
         L" \"teko://import?name=\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F680\"",
         std::string("teko://import?name=\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                     "\xf0\x9f\x9a\x80")},
    };
    for (const Row& row : rows) {
        tk::Context context(row.name);
        ShowWindow(window, row.stateBefore);
        const int linksBefore = first.countPrefix("link ");

        HostProcess second = startHost(L"second", row.tail);
        CHECK_EQ(second.process.waitForExit(10000).value_or(99), 0ul);
        // It loaded nothing and made no window of its own.
        CHECK(second.events().empty());

        CHECK(IsWindowVisible(window));
        CHECK(!IsIconic(window));
        if (row.link) {
            CHECK_EQ(first.count("link " + tk::hex(*row.link)), 1);
            CHECK_EQ(first.countPrefix("link "), linksBefore + 1);
        } else {
            CHECK_EQ(first.countPrefix("link "), linksBefore);
        }
    }
    CHECK_EQ(first.countPrefix("create-window "), 1);
    closeAndExpectExitZero(first, window);
}

class LookalikeWindow {
public:
    LookalikeWindow() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = teko::kHostWindowClassName;
        RegisterClassExW(&windowClass);
        _window =
            CreateWindowExW(0, teko::kHostWindowClassName, L"Teko VPN - old", WS_OVERLAPPEDWINDOW,
                            0, 0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~LookalikeWindow() { DestroyWindow(_window); }
    HWND handle() const { return _window; }

private:
    HWND _window = nullptr;
};

// The instance holding the mutex may still be starting, with no window yet: a new
// start then runs in full instead of handing its link to nobody.
void mutexWithoutWindowStartsFullInstance() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, teko::kSingleInstanceMutexName);
    REQUIRE(mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS);
    // A window of the host's class under another title is not the running instance.
    LookalikeWindow lookalike;
    REQUIRE(lookalike.handle() != nullptr);

    HostProcess host = startHost(L"further", L" teko://import?url=x");
    const HWND window = waitForShownWindow(host);
    CHECK(window != nullptr);
    CHECK_EQ(host.count("arg " + tk::hex("teko://import?url=x")), 1);
    if (window)
        closeAndExpectExitZero(host, window);
    CloseHandle(mutex);
}

void argumentsReachTheEngineAsUtf8() {
    const std::wstring tail = std::wstring(L" teko://a \"b c\" \"\" x") + wchar_t(0xD800) +
                              L"y \u041f\u0440\u0438\u0432\u0435\u0442\U0001F680 " +
                              wchar_t(0xDE80);
    HostProcess host = startHost(L"arguments", tail);
    const HWND window = waitForShownWindow(host);
    REQUIRE(window != nullptr);

    std::vector<std::string> arguments;
    for (const std::string& line : host.events())
        if (line.rfind("arg ", 0) == 0)
            arguments.push_back(tk::unhex(line.substr(4)));
    // Arguments that are not valid UTF-16 become empty; the others pass unchanged.
    CHECK_EQ(arguments, (std::vector<std::string>{"teko://a", "b c", "", "",
                                                  "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"
                                                  "\xf0\x9f\x9a\x80",
                                                  ""}));
    // The engine's project lies in "data" next to the program.
    const std::string data = tk::utf8(tk::programFolder() + L"data\\");
    CHECK_EQ(host.count("project " + tk::hex(data) + " " + tk::hex(data + "app.so")), 1);
    closeAndExpectExitZero(host, window);
}

// 1280 × 720 at (10, 10) in logical pixels, scaled by the monitor's DPI. Wine's
// virtual monitor is 1024 × 768, so the system then fits the outer size to it; the
// rectangle the program asks for is what the test host records.
void windowScalesWithTheDisplay() {
    struct Row {
        DWORD logPixels;
        int x, y, width, height;
    };
    const Row rows[] = {
        {96, 10, 10, 1280, 720},
        {120, 12, 12, 1600, 900},
        {144, 15, 15, 1920, 1080},
    };
    tk::ScopedRegistryDword logPixels(L"Control Panel\\Desktop", L"LogPixels");
    for (const Row& row : rows) {
        tk::Context context("LogPixels " + std::to_string(row.logPixels));
        logPixels.set(row.logPixels);
        HostProcess host = startHost(L"dpi", L"");
        const HWND window = waitForShownWindow(host);
        REQUIRE(window != nullptr);
        CHECK_EQ(host.count("create-window " + std::to_string(row.x) + " " + std::to_string(row.y) +
                            " " + std::to_string(row.width) + " " + std::to_string(row.height)),
                 1);
        RECT placed{};
        GetWindowRect(window, &placed);
        CHECK_EQ(placed.left, long(row.x));
        CHECK_EQ(placed.top, long(row.y));
        closeAndExpectExitZero(host, window);
    }
}

void missingViewExitsWithOne() {
    HostProcess host = startHost(L"no-view", L"", true);
    CHECK_EQ(host.process.waitForExit(10000).value_or(99), 1ul);
    CHECK_EQ(host.countPrefix("create-window "), 1);
    CHECK_EQ(host.countPrefix("view "), 0);
}

// Ctrl+Alt+V held by this test, standing for another program.
class OtherProgramsHotkey {
public:
    OtherProgramsHotkey() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &OtherProgramsHotkey::procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TekoOtherProgramHotkey";
        RegisterClassExW(&windowClass);
        _window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
        _registered =
            _window && RegisterHotKey(_window, 7, teko::kHotkeyModifiers, teko::kHotkeyVirtualKey);
    }
    ~OtherProgramsHotkey() {
        if (_registered)
            UnregisterHotKey(_window, 7);
        DestroyWindow(_window);
    }
    bool registered() const { return _registered; }
    int presses() const { return s_presses; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_HOTKEY && wParam == 7)
            ++s_presses;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    static inline int s_presses = 0;
    HWND _window = nullptr;
    bool _registered = false;
};

void hotkeyAcrossPrograms() {
    // Another program owns Ctrl+Alt+V: the host opens anyway and the keys stay theirs.
    {
        OtherProgramsHotkey other;
        REQUIRE(other.registered());
        HostProcess host = startHost(L"hotkey-taken", L"");
        const HWND window = waitForShownWindow(host);
        CHECK(window != nullptr);
        tk::pressCtrlAltV();
        CHECK(tk::waitUntil([&] { return other.presses() == 1; }, 3000));
        tk::pumpMessagesFor(300);
        CHECK_EQ(other.presses(), 1);
        // The application hears once that the hotkey is not its, and no toggle.
        CHECK_EQ(host.count("invoke com.tekovpn.app/hotkey unavailable"), 1);
        CHECK_EQ(host.countPrefix("invoke "), 1);
        if (window)
            closeAndExpectExitZero(host, window);
    }
    // The host owns it: nobody else can register it, and one press is one toggle.
    {
        HostProcess host = startHost(L"hotkey-owned", L"");
        const HWND window = waitForShownWindow(host);
        REQUIRE(window != nullptr);
        CHECK(!RegisterHotKey(nullptr, 8, MOD_ALT | MOD_CONTROL | MOD_NOREPEAT, 'V'));
        CHECK_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
        tk::pressCtrlAltV();
        CHECK(tk::waitUntil([&] { return host.countPrefix("invoke ") > 0; }, 3000));
        tk::pumpMessagesFor(300);
        CHECK_EQ(host.count("invoke com.tekovpn.app/hotkey toggle"), 1);
        CHECK_EQ(host.countPrefix("invoke "), 1);
        closeAndExpectExitZero(host, window);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    return tk::runAll(
        {
            {"second start hands over and exits", secondStartHandsOverAndExits},
            {"mutex without a window starts a full instance", mutexWithoutWindowStartsFullInstance},
            {"arguments reach the engine as UTF-8", argumentsReachTheEngineAsUtf8},
            {"window scales with the display", windowScalesWithTheDisplay},
            {"missing view exits with 1", missingViewExitsWithOne},
            {"hotkey across programs", hotkeyAcrossPrograms},
        },
        argc, argv);
}
