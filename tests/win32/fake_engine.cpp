/*
 * Stands in for the UI engine by giving the host a real window and writing what happens to a log.
 * FakeEmbedding records the project it is given and creates a FakeView, which in turn creates the
 * channels. A timer on the view's window plays the drawn frame and releases the queued callbacks,
 * so the window's thread must pump messages for frames to arrive. Embedding, view and channels
 * hold references to the same FakeEngineLog, which must outlive them.
 */
#include "fake_engine.h"

#include "host_window_ids.h"
#include "test_support.h"

namespace tk {
namespace {

constexpr wchar_t kViewClassName[] = L"TekoFakeEngineView";
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameDelayMs = 40;

class FakeChannel : public teko::MethodChannel {
public:
    FakeChannel(FakeEngineLog& log, std::string name) : _log(log), _name(std::move(name)) {}
    void invokeMethod(std::string_view method) override {
        _log.add("invoke " + _name + " " + std::string(method));
    }

private:
    FakeEngineLog& _log;
    std::string _name;
};

class FakeView : public teko::EngineView {
public:
    explicit FakeView(FakeEngineLog& log);
    ~FakeView() override;

    // A constructor cannot return failure, so createView asks this before handing the view out.
    bool valid() const { return _window != nullptr; }

    HWND nativeWindow() const override { return _window; }
    void registerPlugin(teko::PluginKind kind) override {
        // Logged as the enumerator's number, so reordering PluginKind changes the lines tests
        // compare with.
        _log.add("plugin " + std::to_string(static_cast<int>(kind)));
    }
    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM,
                                                 LPARAM lParam) override;
    // Setting a timer with the same id restarts it. Requests at 0 and 30 ms therefore share one
    // frame at about 70 ms, which runs both callbacks in the order they were queued.
    void runAfterNextFrame(std::function<void()> callback) override {
        _afterFrame.push_back(std::move(callback));
        SetTimer(_window, kFrameTimer, kFrameDelayMs, nullptr);
    }
    void forceRedraw() override { _log.add("redraw"); }
    void reloadSystemFonts() override { _log.add("fonts"); }
    std::unique_ptr<teko::MethodChannel> createMethodChannel(std::string_view name) override {
        _log.add("channel " + std::string(name));
        return std::make_unique<FakeChannel>(_log, std::string(name));
    }

private:
    static LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void frameDrawn();

    FakeEngineLog& _log;
    HWND _window = nullptr;
    std::vector<std::function<void()>> _afterFrame;
};

FakeView::FakeView(FakeEngineLog& log) : _log(log) {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = &FakeView::viewProc;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = kViewClassName;
    RegisterClassExW(&viewClass); // fails harmlessly when already registered

    // Created as a child of no real window yet, the way an engine hands its view
    // over before the host re-parents it.
    _window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
                              HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Messages sent during CreateWindowExW arrive before this pointer is stored; viewProc then
    // finds null and uses the default handling.
    if (_window)
        SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeView::~FakeView() {
    // Destroying a parent window destroys its children, so the window may already be gone once the
    // host has adopted it.
    if (_window && IsWindow(_window)) {
        // Cleared first, so messages sent while the window is destroyed cannot reach an object
        // being torn down.
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }
    _log.add("view-destroyed");
}

std::optional<LRESULT> FakeView::handleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
    // Plays the deep-link source: it takes the app-link hand-over and nothing else.
    if (message != WM_COPYDATA)
        return std::nullopt;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData != teko::kAppLinkDataTag)
        return std::nullopt;
    // Copied by length, as the sender's data is only valid during the message. The count includes
    // the closing zero: "abc" with its zero has cbData 4 and logs three bytes as a link, while
    // cbData 3 without it logs a bad-link.
    const std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
    if (bytes.empty() || bytes.back() != '\0')
        _log.add("bad-link " + hex(bytes));
    else
        _log.add("link " + hex(bytes.substr(0, bytes.size() - 1)));
    return TRUE;
}

void FakeView::frameDrawn() {
    // Windows timers repeat, so without this a frame would come every 40 ms. It must precede the
    // callbacks, or it would cancel a timer one of them has just set.
    KillTimer(_window, kFrameTimer);
    _log.add("frame");
    std::vector<std::function<void()>> callbacks;
    // A callback may ask for another frame, which appends to _afterFrame. Swapping keeps this
    // loop's vector unchanged and leaves the new request for the next frame.
    callbacks.swap(_afterFrame);
    for (auto& callback : callbacks)
        callback();
}

LRESULT CALLBACK FakeView::viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<FakeView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_TIMER && wParam == kFrameTimer) {
        self->frameDrawn();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void FakeEngineLog::add(const std::string& line) {
    _lines.push_back(line);
    if (_file.empty())
        return;
    // Opened and closed for each line, with sharing, so another process can read the log while
    // this one runs. If opening fails, the line still stands in memory.
    HANDLE file = CreateFileW(_file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

int FakeEngineLog::count(const std::string& line) const {
    int n = 0;
    for (const std::string& each : _lines)
        n += each == line ? 1 : 0;
    return n;
}

int FakeEngineLog::countPrefix(const std::string& prefix) const {
    int n = 0;
    // A line shorter than the prefix simply does not match. The prefix "view" also counts
    // "view-destroyed"; "view " with the space does not.
    for (const std::string& each : _lines)
        n += each.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
}

std::unique_ptr<teko::EngineView> FakeEmbedding::createView(const teko::EngineProject& project,
                                                            int width, int height) {
    // Logged before either failure exit, so a refused view still leaves its project and arguments
    // on record. Hex keeps spaces in paths from splitting the fields.
    _log.add("project " + hex(utf8(project.dataFolder)) + " " + hex(utf8(project.appLibrary)));
    for (const std::string& argument : project.entryArguments)
        _log.add("arg " + hex(argument));
    if (_viewMissing)
        return nullptr;
    auto view = std::make_unique<FakeView>(_log);
    // Returning here destroys the view, which logs "view-destroyed" with no "view" line before it.
    if (!view->valid())
        return nullptr;
    _log.add("view " + std::to_string(width) + " " + std::to_string(height));
    return view;
}

void FakeEmbedding::resyncOutputStreams() {
    _log.add("resync");
}

} // namespace tk
