// teko_link as the system runs it: a real process, a receiver window of the host's
// class in this test, and a stand-in host program beside the forwarder that
// records how it was started.
#include "check.h"
#include "test_support.h"

#include "host_window_ids.h"
#include "text_conversion.h"

#include <memory>
#include <thread>

namespace {

struct Received {
    ULONG_PTR tag;
    DWORD size;
    std::string bytes;
};
std::vector<Received> g_received;

// The system calls this on the thread that created the window, which for Window objects is the
// test's own thread, so g_received needs no lock there.
LRESULT CALLBACK receiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The sender's buffer is valid only while the message is handled, hence the copy. Passing
        // the length keeps the terminating zero in the string, where a test can check for it.
        g_received.push_back({data->dwData, data->cbData,
                              std::string(static_cast<const char*>(data->lpData), data->cbData)});
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Every class registered here shares receiverProc, so a link sent to the wrong window is recorded
// as well and does not go unnoticed.
void registerClass(const wchar_t* name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = receiverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

constexpr wchar_t kDecoyClassName[] = L"TekoDecoyWindow";

// A window the forwarder might send to; destroyed with the object.
class Window {
public:
    // Created without WS_VISIBLE, so it never appears on screen, yet it can still be found by
    // class and title.
    Window(const wchar_t* className, const wchar_t* title)
        : _window(CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr)) {}
    ~Window() { DestroyWindow(_window); }
    HWND handle() const { return _window; }

private:
    HWND _window;
};

// A receiver whose thread never reads its messages again, like a hung host.
class HungReceiver {
public:
    // A window's messages can only be handled by the thread that created it, so the window gets a
    // thread of its own that then stops responding. The ready event holds the constructor back
    // until the handle has been stored, for up to five seconds.
    HungReceiver() {
        _release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        _thread = std::thread([this, ready] {
            HWND window = CreateWindowExW(0, teko::kHostWindowClassName, teko::kHostWindowTitle,
                                          WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr);
            _window = window;
            SetEvent(ready);
            // This wait lets no sent messages in, unlike a message loop, so a sender gets no
            // answer until the event is set.
            WaitForSingleObject(_release, INFINITE);
            DestroyWindow(window);
        });
        WaitForSingleObject(ready, 5000);
        CloseHandle(ready);
    }
    // The order is fixed: the event wakes the thread, the thread destroys its own window, since no
    // other thread may, and the handle is closed only once nobody waits on it.
    ~HungReceiver() {
        SetEvent(_release);
        _thread.join();
        CloseHandle(_release);
    }
    HWND handle() const { return _window; }

private:
    HANDLE _release = nullptr;
    HWND _window = nullptr;
    std::thread _thread;
};

std::wstring stageFolder() {
    return tk::programFolder() + L"forwarder_stage\\";
}

std::wstring launchRecord() {
    return stageFolder() + L"launched.txt";
}

// The mere existence of the record counts as a launch; its contents are left to readLaunch.
bool hostWasLaunched() {
    return GetFileAttributesW(launchRecord().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// With no record present the deletion just fails, so this may be called at any time.
void forgetLaunch() {
    DeleteFileW(launchRecord().c_str());
}

// Empty if the program did not start. Callers turn an empty result into 99, which is neither of
// the expected codes 0 and 1, so it shows up as a failed check.
std::optional<DWORD> runForwarder(const std::wstring& tail, DWORD timeoutMs = 20000) {
    tk::Process forwarder = tk::Process::start(stageFolder() + L"teko_link.exe", tail);
    if (!forwarder.started())
        return std::nullopt;
    return forwarder.waitForExit(timeoutMs);
}

struct Refused {
    const char* name;
    std::wstring tail; // what follows the program name on the command line
};

const std::vector<Refused>& refusedCommandLines() {
    static const std::vector<Refused> rows = {
        {"no argument", L""},
        {"empty argument", L" \"\""},
        {"two links", L" teko://import?url=a teko://import?url=b"},
        {"link split by an unquoted space", L" teko://import?url=a b"},
        {"quote inside the link", L" \"teko://import?url=a\\\"b\""},
        {"quote at the end", L" teko://import\\\""},
        {"other scheme", L" https://teko.example/import?url=a"},
        {"prefix without its second slash", L" teko:/import?url=a"},
        {"prefix not at the start", L" xteko://import?url=a"},
        {"shorter than the prefix", L" tek"},
        {"unpaired surrogate", std::wstring(L" teko://a") + wchar_t(0xD800) + L"b"},
    };
    return rows;
}

void refusedLinksSendNothing() {
    // A proper receiver is waiting, so silence means the link was refused and not that there was
    // nobody to send it to.
    Window receiver(teko::kHostWindowClassName, teko::kHostWindowTitle);
    REQUIRE(receiver.handle() != nullptr);
    forgetLaunch();
    for (const Refused& row : refusedCommandLines()) {
        tk::Context context(row.name);
        g_received.clear();
        CHECK_EQ(runForwarder(row.tail).value_or(99), 1ul);
        tk::pumpMessagesFor(50);
        CHECK_EQ(g_received.size(), size_t(0));
    }
    // The record was cleared once before the loop, so this single wait covers a launch caused by
    // any of the rows.
    tk::pumpMessagesFor(500);
    CHECK(!hostWasLaunched());
}

// No receiver exists here, so a link accepted by mistake would take the other path and start the
// host.
void refusedLinksStartNothing() {
    forgetLaunch();
    for (const Refused& row : refusedCommandLines()) {
        tk::Context context(row.name);
        CHECK_EQ(runForwarder(row.tail).value_or(99), 1ul);
    }
    // The shell starts programs asynchronously: give a wrongly started host time
    // to show up before concluding that none was.
    tk::pumpMessagesFor(1500);
    CHECK(!hostWasLaunched());
}

struct Forwarded {
    const char* name;
    std::wstring tail;
    std::string utf8; // the link's bytes as the receiver must see them
};

// The expected bytes are written out by hand, so the conversion is not checked against itself. In
// the last row the command line ends in two backslashes and a quote, which parse to one backslash
// and the closing quote; the rocket is two UTF-16 units but four bytes.
const std::vector<Forwarded>& forwardedLinks() {
    static const std::vector<Forwarded> rows = {
        {"plain", L" teko://import?url=https%3A%2F%2Fsub.example%2Fa",
         "teko://import?url=https%3A%2F%2Fsub.example%2Fa"},
        {"mixed-case scheme kept as given", L" TeKo://Import?URL=AbC", "TeKo://Import?URL=AbC"},
        {"capital scheme", L" TEKO://signin", "TEKO://signin"},
        {"nothing after the prefix", L" teko://", "teko://"},
        {"non-ASCII, spaces and a trailing backslash",
         L" \"teko://import?name=\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 "
         L"\U0001F680\\\\\"",
         "teko://import?name=\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
         "\xd0\xbc\xd0\xb8\xd1\x80 \xf0\x9f\x9a\x80\\"},
    };
    return rows;
}

void runningReceiverGetsTheLink() {
    Window receiver(teko::kHostWindowClassName, teko::kHostWindowTitle);
    REQUIRE(receiver.handle() != nullptr);
    forgetLaunch();
    for (const Forwarded& row : forwardedLinks()) {
        tk::Context context(row.name);
        g_received.clear();
        CHECK_EQ(runForwarder(row.tail).value_or(99), 0ul);
        tk::pumpMessagesFor(20);
        // Exactly one message is required before front() is used, which would be undefined on an
        // empty vector.
        REQUIRE(g_received.size() == 1);
        const Received& message = g_received.front();
        CHECK_EQ(static_cast<unsigned long long>(message.tag), 0x402ull);
        // Bytes, not characters, plus the terminating zero.
        CHECK_EQ(static_cast<size_t>(message.size), row.utf8.size() + 1);
        CHECK_EQ(message.bytes, row.utf8 + std::string(1, '\0'));
    }
    // A launch would show up late, so the wait comes before concluding that delivery did not start
    // a host as well.
    tk::pumpMessagesFor(1500);
    CHECK(!hostWasLaunched());
}

struct Launched {
    std::wstring folder;
    std::vector<std::string> arguments;
};

// Waits for the record and decodes it. The count in "argc" includes the program name, so one link
// gives 2; a mismatch, as from a record not fully written, yields an empty result. Starting from
// -1 makes a missing "argc" line fail too, since the other side is at least 1.
std::optional<Launched> readLaunch() {
    if (!tk::waitUntil(hostWasLaunched, 15000))
        return std::nullopt;
    Launched launched;
    int argc = -1;
    for (const std::string& line : tk::readLines(launchRecord())) {
        // Folder and arguments are stored as hex, so spaces and non-ASCII text survive the line
        // format. The prefixes include their space, which keeps "argc 2" from matching "arg ".
        if (line.rfind("cwd ", 0) == 0) {
            launched.folder = teko::utf16FromUtf8(tk::unhex(line.substr(4))).value_or(L"");
        } else if (line.rfind("argc ", 0) == 0) {
            argc = std::stoi(line.substr(5));
        } else if (line.rfind("arg ", 0) == 0) {
            launched.arguments.push_back(tk::unhex(line.substr(4)));
        }
    }
    if (argc != static_cast<int>(launched.arguments.size()) + 1)
        return std::nullopt;
    return launched;
}

// Applied to both sides of the folder comparison, so it does not matter which of them ends in a
// backslash.
std::wstring withoutTrailingBackslash(std::wstring path) {
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

void withoutReceiverTheHostStartsWithTheLink() {
    for (const Forwarded& row : forwardedLinks()) {
        tk::Context context(row.name);
        // Needed for each row: a record left by the previous one would end the wait in readLaunch
        // at once and pass off the old link as the new one.
        forgetLaunch();
        CHECK_EQ(runForwarder(row.tail).value_or(99), 0ul);
        const std::optional<Launched> launched = readLaunch();
        REQUIRE(launched.has_value());
        // One argument exactly, even for the link with spaces, so it must have been quoted
        // properly when handed on.
        CHECK_EQ(launched->arguments, std::vector<std::string>{row.utf8});
        // The comparison ignores case, because Windows may report the same folder in another
        // spelling.
        CHECK(CompareStringOrdinal(withoutTrailingBackslash(launched->folder).c_str(), -1,
                                   withoutTrailingBackslash(stageFolder()).c_str(), -1,
                                   TRUE) == CSTR_EQUAL);
    }
    forgetLaunch();
}

// Only a window with both the host's class and its exact title is the host.
void lookalikeWindowsAreNotTheHost() {
    Window wrongTitle(teko::kHostWindowClassName, L"Teko VPN - old");
    Window wrongClass(kDecoyClassName, teko::kHostWindowTitle);
    REQUIRE(wrongTitle.handle() != nullptr && wrongClass.handle() != nullptr);
    g_received.clear();
    forgetLaunch();
    CHECK_EQ(runForwarder(L" teko://import?url=x").value_or(99), 0ul);
    const std::optional<Launched> launched = readLaunch();
    CHECK(launched.has_value());
    tk::pumpMessagesFor(20);
    // Both windows record what they get, so an empty list clears the two of them at once.
    CHECK_EQ(g_received.size(), size_t(0));
    forgetLaunch();
}

void hungReceiverDoesNotHangTheForwarder() {
    HungReceiver receiver;
    REQUIRE(receiver.handle() != nullptr);
    forgetLaunch();
    const DWORD started = GetTickCount();
    // The limit of 30 seconds is twice the time allowed below, so a merely slow forwarder still
    // returns an exit code and fails on the elapsed time.
    const std::optional<DWORD> exitCode = runForwarder(L" teko://import?url=x", 30000);
    // Unsigned subtraction stays correct when the tick counter wraps: from 0xFFFFFF00 to 0x100
    // gives 0x200, or 512 ms.
    const DWORD elapsed = GetTickCount() - started;
    REQUIRE(exitCode.has_value());
    // Not delivered, so not reported as handed over; and no second host either,
    // which would only find the same stuck window.
    CHECK_EQ(*exitCode, 1ul);
    CHECK(elapsed < 15000);
    tk::pumpMessagesFor(500);
    CHECK(!hostWasLaunched());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    registerClass(teko::kHostWindowClassName);
    registerClass(kDecoyClassName);
    return tk::runAll(
        {
            {"refused links send nothing", refusedLinksSendNothing},
            {"refused links start nothing", refusedLinksStartNothing},
            {"running receiver gets the link", runningReceiverGetsTheLink},
            {"without receiver the host starts with the link",
             withoutReceiverTheHostStartsWithTheLink},
            {"look-alike windows are not the host", lookalikeWindowsAreNotTheHost},
            {"hung receiver does not hang the forwarder", hungReceiverDoesNotHangTheForwarder},
        },
        argc, argv);
}
