// The host's main window in this process, with the stand-in engine: when it shows,
// what its child does, how messages reach the engine, the hotkey, the title-bar
// theme and the end of the window.
#include "check.h"
#include "fake_engine.h"
#include "test_support.h"

#include "host_window.h"
#include "host_window_ids.h"
#include "title_bar_theme.h"

#include <memory>
#include <optional>

namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// One request caught by `recordAttribute`. `value` is -1 when the size was not that of a BOOL,
// which matches neither TRUE nor FALSE in a check.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    DWORD size;
    BOOL value;
};
// Global because `recordAttribute` has no parameter through which a test could pass its own list.
std::vector<AttributeCall> g_attributeCalls;

// Copies the value during the call, since the pointer belongs to the caller, and dereferences it
// only when the size says it is a BOOL.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    g_attributeCalls.push_back(
        {window, attribute, size, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
    return S_OK;
}

teko::EngineProject project() {
    return {L"C:\\teko\\data\\", L"C:\\teko\\data\\app.so", {"teko://import?url=x"}};
}

// Member order matters: the window is built on the embedding and the embedding on the log.
// Destruction runs in reverse, so the window goes first, while the other two still exist.
struct Host {
    tk::FakeEngineLog log;
    tk::FakeEmbedding embedding{log};
    std::unique_ptr<teko::HostWindow> window =
        std::make_unique<teko::HostWindow>(embedding, project());

    bool create() { return window->create(teko::kHostWindowTitle, {10, 10}, {640, 480}); }
    HWND handle() const { return window->handle(); }
    int toggles() const { return log.count("invoke com.tekovpn.app/hotkey toggle"); }
};

// Probes by registering the combination for this thread and giving it straight back. Registration
// also fails when a window of this same process holds the keys, so the tests can see their own
// host's hold on them.
bool hotkeyIsFree() {
    if (!RegisterHotKey(nullptr, 1, teko::kHotkeyModifiers, teko::kHotkeyVirtualKey))
        return false;
    UnregisterHotKey(nullptr, 1);
    return true;
}

RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

SIZE clientSize(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE outerSize(HWND window) {
    const RECT rect = windowRect(window);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void shownOnlyAfterTheFirstFrame() {
    Host host;
    REQUIRE(host.create());
    CHECK(!IsWindowVisible(host.handle()));
    CHECK_EQ(host.log.count("frame"), 0);

    // The frame has not been recorded when `create()` returns; dispatching this thread's messages
    // here is what lets it arrive and show the window.
    CHECK(tk::waitUntil([&] { return IsWindowVisible(host.handle()) != FALSE; }, 3000));
    CHECK_EQ(host.log.count("frame"), 1);

    // The engine's view became the window's only child, filling the client area
    // it was created for.
    const HWND view = GetWindow(host.handle(), GW_CHILD);
    REQUIRE(view != nullptr);
    CHECK(GetParent(view) == host.handle());
    const SIZE client = clientSize(host.handle());
    CHECK_EQ(host.log.count("view " + std::to_string(client.cx) + " " + std::to_string(client.cy)),
             1);
    CHECK_EQ(outerSize(view).cx, client.cx);
    CHECK_EQ(outerSize(view).cy, client.cy);

    std::vector<std::string> plugins;
    for (const std::string& line : host.log.lines())
        if (line.rfind("plugin ", 0) == 0)
            plugins.push_back(line);
    CHECK_EQ(plugins, (std::vector<std::string>{"plugin 0", "plugin 1", "plugin 2", "plugin 3",
                                                "plugin 4", "plugin 5", "plugin 6", "plugin 7"}));
}

void childFollowsSizeDpiAndActivation() {
    Host host;
    REQUIRE(host.create());
    const HWND view = GetWindow(host.handle(), GW_CHILD);
    REQUIRE(view != nullptr);

    // SWP_NOMOVE makes the two zeros ignored. 800 × 600 is the outer size, so the view is compared
    // with the smaller client area.
    SetWindowPos(host.handle(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    CHECK_EQ(outerSize(view).cx, clientSize(host.handle()).cx);
    CHECK_EQ(outerSize(view).cy, clientSize(host.handle()).cy);

    // Moved to a monitor of another scale: the system's suggested rectangle wins.
    RECT suggested{100, 50, 700, 500};
    // 144 DPI is 150 % scaling, yet the window must end at exactly the suggested 600 × 450, not at
    // its former size multiplied by 1.5.
    SendMessageW(host.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    const RECT moved = windowRect(host.handle());
    CHECK_EQ(moved.left, 100l);
    CHECK_EQ(moved.top, 50l);
    CHECK_EQ(moved.right, 700l);
    CHECK_EQ(moved.bottom, 500l);
    CHECK_EQ(outerSize(view).cx, clientSize(host.handle()).cx);
    CHECK_EQ(outerSize(view).cy, clientSize(host.handle()).cy);

    // Focus is taken away first, so the check below can pass only if activation gave it to the
    // view.
    SetFocus(nullptr);
    SendMessageW(host.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK(GetFocus() == view);
}

void messagesReachTheEngineFirst() {
    Host host;
    REQUIRE(host.create());

    std::string link = "teko://import?url=x";
    // The size counts the terminating zero: 19 characters make 20 bytes. The log is expected to
    // hold the 19 without it.
    COPYDATASTRUCT data{teko::kAppLinkDataTag, static_cast<DWORD>(link.size() + 1), link.data()};
    CHECK_EQ(SendMessageW(host.handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)),
             LRESULT(TRUE));
    CHECK_EQ(host.log.count("link " + tk::hex(link)), 1);

    // Not the deep-link source's: the engine declines and the window has no use for it.
    COPYDATASTRUCT other{0x401, static_cast<DWORD>(link.size() + 1), link.data()};
    CHECK_EQ(SendMessageW(host.handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)),
             LRESULT(0));
    CHECK_EQ(host.log.countPrefix("link "), 1);

    SendMessageW(host.handle(), WM_FONTCHANGE, 0, 0);
    CHECK_EQ(host.log.count("fonts"), 1);
}

void hotkeyBecomesOneToggle() {
    // The case needs the keys unclaimed at the start; otherwise the first window could not own
    // them.
    REQUIRE(hotkeyIsFree());
    Host first;
    REQUIRE(first.create());
    CHECK(!hotkeyIsFree());

    // Ctrl+Alt+V is taken now; a second window still opens, just without it.
    Host second;
    CHECK(second.create());
    CHECK(tk::waitUntil([&] { return IsWindowVisible(second.handle()) != FALSE; }, 3000));
    CHECK_EQ(first.log.count("invoke com.tekovpn.app/hotkey unavailable"), 0);
    CHECK_EQ(second.log.count("invoke com.tekovpn.app/hotkey unavailable"), 1);

    // The right keys under a foreign id must not toggle: the id decides, not the key data.
    SendMessageW(first.handle(), WM_HOTKEY, 0x1234, MAKELPARAM(teko::kHotkeyModifiers, 'V'));
    CHECK_EQ(first.toggles(), 0);
    SendMessageW(first.handle(), WM_HOTKEY, teko::kHotkeyId,
                 MAKELPARAM(MOD_ALT | MOD_CONTROL, 'V'));
    CHECK_EQ(first.toggles(), 1);

    tk::pressCtrlAltV();
    // Two in total: one from the message sent above, one from the real key press.
    CHECK(tk::waitUntil([&] { return first.toggles() == 2; }, 3000));
    // Keeps dispatching after the expected toggle, so a duplicate would still be counted.
    tk::pumpMessagesFor(300);
    CHECK_EQ(first.toggles(), 2);
    CHECK_EQ(second.toggles(), 0);

    // Released with the window, not with the process.
    DestroyWindow(first.handle());
    CHECK(hotkeyIsFree());
}

void titleBarFollowsTheAppTheme() {
    struct Row {
        const char* name;
        std::optional<DWORD> appsUseLightTheme;
        std::optional<BOOL> dark; // the attribute requested at creation, if any
    };
    const Row rows[] = {
        {"dark apps", 0, TRUE},
        {"light apps", 1, FALSE},
        {"any other value is light", 2, FALSE},
        {"no value: left alone", std::nullopt, std::nullopt},
    };
    // Installed before any window exists, because creation itself already requests the attribute.
    teko::setDwmAttributeSetter(&recordAttribute);
    for (const Row& row : rows) {
        tk::Context context(row.name);
        // Declared before the host, so the user's own setting returns only after the window is
        // gone, and does so after each row.
        tk::ScopedRegistryDword value(kPersonalizeKey, L"AppsUseLightTheme");
        if (row.appsUseLightTheme)
            value.set(*row.appsUseLightTheme);
        else
            value.remove();

        g_attributeCalls.clear();
        Host host;
        REQUIRE(host.create());
        if (row.dark) {
            REQUIRE(g_attributeCalls.size() == 1);
            CHECK(g_attributeCalls[0].window == host.handle());
            CHECK_EQ(g_attributeCalls[0].attribute, DWORD(20));
            CHECK_EQ(g_attributeCalls[0].size, DWORD(sizeof(BOOL)));
            CHECK_EQ(g_attributeCalls[0].value, *row.dark);
        } else {
            CHECK_EQ(g_attributeCalls.size(), size_t(0));
        }

        // The user switches the mode while the window is open.
        const BOOL nowDark = row.dark.value_or(FALSE) ? FALSE : TRUE;
        value.set(nowDark ? 0 : 1);
        g_attributeCalls.clear();
        // Writing the registry value alone sends the window no message, so the notification is
        // sent by hand.
        SendMessageW(host.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        REQUIRE(g_attributeCalls.size() == 1);
        CHECK_EQ(g_attributeCalls[0].attribute, DWORD(20));
        CHECK_EQ(g_attributeCalls[0].value, nowDark);
    }
    teko::setDwmAttributeSetter(nullptr);
}

void destroyingEndsTheWindow() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    {
        Host quitting;
        REQUIRE(quitting.create());
        quitting.window->setQuitOnClose(true);
        const HWND handle = quitting.handle();
        DestroyWindow(handle);
        MSG message{};
        // Removes the quit message as well as finding it; left behind, it would spoil the check on
        // `staying` below.
        CHECK(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        CHECK_EQ(message.wParam, WPARAM(0));
        CHECK(quitting.handle() == nullptr);
        CHECK_EQ(quitting.log.count("view-destroyed"), 1);
        CHECK(hotkeyIsFree());

        Host staying;
        REQUIRE(staying.create());
        DestroyWindow(staying.handle());
        // Without `setQuitOnClose(true)`, destroying the window leaves the message loop running.
        CHECK(!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

        // Deleting an object whose window still exists takes the window with it.
        Host deleted;
        REQUIRE(deleted.create());
        const HWND deletedHandle = deleted.handle();
        CHECK(!hotkeyIsFree());
        deleted.window.reset();
        CHECK(!IsWindow(deletedHandle));
        CHECK_EQ(deleted.log.count("view-destroyed"), 1);
        CHECK(hotkeyIsFree());

        // All three windows are destroyed by now, but the `quitting` and `staying` objects still
        // exist: the class lives as long as the objects, not their windows.
        CHECK(GetClassInfoExW(GetModuleHandleW(nullptr), teko::kHostWindowClassName, &info));
    }
    // The last window object is gone, so is the class; a new window registers it again.
    CHECK(!GetClassInfoExW(GetModuleHandleW(nullptr), teko::kHostWindowClassName, &info));
    Host again;
    CHECK(again.create());
}

void engineWithoutViewFailsCreation() {
    Host host;
    // Has to be set before `create()`, which is where the view is asked for.
    host.embedding.setViewMissing(true);
    CHECK(!host.create());
    // The trailing space keeps "view-destroyed" lines out of this count.
    CHECK_EQ(host.log.countPrefix("view "), 0);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    return tk::runAll(
        {
            {"shown only after the first frame", shownOnlyAfterTheFirstFrame},
            {"child follows size, DPI change and activation", childFollowsSizeDpiAndActivation},
            {"messages reach the engine first", messagesReachTheEngineFirst},
            {"hotkey becomes one toggle", hotkeyBecomesOneToggle},
            {"title bar follows the app theme", titleBarFollowsTheAppTheme},
            {"destroying ends the window", destroyingEndsTheWindow},
            {"engine without a view fails creation", engineWithoutViewFailsCreation},
        },
        argc, argv);
}
