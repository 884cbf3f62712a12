#include "platform/qt/qt_engine_embedding_win.h"

#include "app.h"
#include "config/build_settings.h"
#include "entry_steps.h"
#include "host_window_ids.h"
#include "platform/paths.h"
#include "platform/qt/global_hotkey_win.h"
#include "platform/window_manager.h"
#include "theme/visual_system.h"

#include <QApplication>
#include <QQuickView>
#include <QStringDecoder>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A handed-over link longer than this is no link a browser or the forwarder sends.
constexpr DWORD maxAppLinkBytes = 64 * 1024;

// The link of an app-link hand-over: UTF-8 up to the terminating zero, which must be the last
// byte counted. Anything else (no zero, bytes after it, invalid UTF-8, too long) is refused.
std::optional<QString> appLinkFromCopyData(const COPYDATASTRUCT& data) {
    if (data.cbData == 0 || data.cbData > maxAppLinkBytes || !data.lpData) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const char*>(data.lpData);
    const qsizetype length = qsizetype(data.cbData) - 1;
    if (bytes[length] != '\0' || std::char_traits<char>::find(bytes, size_t(length), '\0')) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString link = decoder.decode(QByteArrayView(bytes, length));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return link;
}

UINT dpiOf(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

QString windowTitle(HWND window) {
    wchar_t title[256] = {};
    const int length = GetWindowTextW(window, title, int(std::size(title)));
    return QString::fromWCharArray(title, qMax(length, 0));
}

// The application's main window on Windows: the host's top-level window, with the Qt Quick
// view as its child.
class HostWindowManager final : public WindowManager {
public:
    explicit HostWindowManager(QQuickView& view) : _view(view) {}

    void setHost(HWND host) { _host = host; }
    HWND host() const { return _host; }

    void ensureInitialized() override {}

    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) override {
        whenReady([this, options, ready = std::move(ready)] {
            apply(options);
            if (ready) {
                ready();
            }
        });
    }

    // Runs `callback` once the root interface is loaded into the view (at once when it is).
    void whenReady(std::function<void()> callback) {
        if (_view.status() == QQuickView::Ready) {
            callback();
            return;
        }
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&_view, &QQuickView::statusChanged, &_view,
                                       [connection, callback](QQuickView::Status status) {
                                           if (status != QQuickView::Ready) {
                                               return;
                                           }
                                           QObject::disconnect(*connection);
                                           callback();
                                       });
    }

    void show() override {
        if (_host) {
            ShowWindow(_host, IsIconic(_host) ? SW_RESTORE : SW_SHOW);
        }
    }

    void focus() override {
        if (_host) {
            SetForegroundWindow(_host);
            SetFocus(HWND(_view.winId()));
        }
    }

    void hide() override {
        if (_host) {
            ShowWindow(_host, SW_HIDE);
        }
    }

    // The host window ends with the host process, after the application's loop.
    void destroy() override {}

    bool isVisible() const override { return _host && IsWindowVisible(_host); }

    void setPreventClose(bool prevent) override { _preventClose = prevent; }
    void setCloseHandler(std::function<void()> handler) override {
        _closeHandler = std::move(handler);
    }

    // The host's close button: to the application's handler while it prevents closing, else
    // the application's loop ends (and the host then takes the window down).
    void onCloseRequested() {
        if (_preventClose && _closeHandler) {
            _closeHandler();
        } else {
            QCoreApplication::quit();
        }
    }

    QSize minimumSize() const { return _minimumSize; }

    // The smallest outer size the window may be dragged to, in physical pixels.
    std::optional<POINT> minimumTrackSize() const {
        if (!_host || _minimumSize.isEmpty()) {
            return std::nullopt;
        }
        const RECT frame = outerFrame(_minimumSize);
        return POINT{frame.right - frame.left, frame.bottom - frame.top};
    }

private:
    // The outer rectangle of a window whose client area has `size` logical pixels.
    RECT outerFrame(QSize size) const {
        const UINT dpi = dpiOf(_host);
        RECT frame{0, 0, MulDiv(size.width(), int(dpi), USER_DEFAULT_SCREEN_DPI),
                   MulDiv(size.height(), int(dpi), USER_DEFAULT_SCREEN_DPI)};
        AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongPtrW(_host, GWL_STYLE)), FALSE,
                                 DWORD(GetWindowLongPtrW(_host, GWL_EXSTYLE)), dpi);
        return frame;
    }

    // Out of full screen, maximised or minimised, then the size, the centring and the minimum.
    // The title stays the host's: the link forwarder and a second start find the window by it.
    void apply(const WindowOptions& options) {
        if (!_host) {
            return;
        }
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        if (GetWindowPlacement(_host, &placement) && placement.showCmd != SW_HIDE &&
            placement.showCmd != SW_SHOWNORMAL) {
            ShowWindow(_host, SW_RESTORE);
        }
        _minimumSize = options.minimumSize;
        const RECT frame = outerFrame(options.size);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        RECT current{};
        GetWindowRect(_host, &current);
        int x = current.left;
        int y = current.top;
        if (options.center) {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof(monitor);
            if (GetMonitorInfoW(MonitorFromWindow(_host, MONITOR_DEFAULTTONEAREST), &monitor)) {
                const RECT& area = monitor.rcWork;
                x = area.left + (area.right - area.left - width) / 2;
                y = area.top + (area.bottom - area.top - height) / 2;
            }
        }
        SetWindowPos(_host, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    QQuickView& _view;
    HWND _host = nullptr;
    bool _preventClose = false;
    std::function<void()> _closeHandler;
    QSize _minimumSize;
};

class QtEngineView;

// A method channel of the host: the hotkey's presses and whether the host could register it.
class QtMethodChannel final : public teko::MethodChannel {
public:
    explicit QtMethodChannel(std::string name) : _name(std::move(name)) {}

    void invokeMethod(std::string_view method) override {
        if (_name != teko::kHotkeyChannelName) {
            return;
        }
        if (method == teko::kHotkeyToggleMethod) {
            GlobalHotkey::hostPressed();
        } else if (method == teko::kHotkeyUnavailableMethod) {
            GlobalHotkey::hostRegistered(false);
        }
    }

private:
    std::string _name;
};

// The Qt Quick view of the application and the application's root running in it.
class QtEngineView final : public teko::EngineView {
public:
    QtEngineView(int width, int height) : _windows(_view) {
        _view.setResizeMode(QQuickView::SizeRootObjectToView);
        _view.setFlags(Qt::FramelessWindowHint);
        _physicalSize = QSize(width, height);

        _root = std::make_unique<App>(_view);
        App::Desktop desktop;
        desktop.window = &_windows;
        desktop.arguments = QCoreApplication::arguments();
        desktop.quit = [this] {
            _windows.hide();
            QCoreApplication::quit();
        };
        desktop.handOver = [this](std::function<void(const QString&)> receiver) {
            _linkReceiver = std::move(receiver);
            deliverPendingLinks();
        };
        _root->setDesktop(std::move(desktop));
        _windows.setPreventClose(true);
        _windows.setCloseHandler([this] { _root->onWindowClose(); });
        EntrySteps::installErrorHooks(_view.engine());
        // The window, prepared once it can be shown (the same options as on Linux).
        const WindowOptions options{QSize(420, 760), QSize(360, 600), true,
                                    QString::fromLatin1(BuildSettings::appTitle)};
        _windows.waitUntilReadyToShow(options, [this] {
            _windows.show();
            _windows.focus();
        });
        prepareQuitAfterShow();
    }

    ~QtEngineView() override {
        // The root goes before the window it draws into, and that before the host's window.
        _root.reset();
        _view.setParent(nullptr);
        _view.destroy();
        delete _hostWindow;
    }

    // Starts the root once the host has finished creating its window (and registered the
    // hotkey): on the first turn of the application's loop.
    void startRoot() {
        QTimer::singleShot(0, &_view, [this] { _root->start(); });
    }

    void attachToHost(HWND host) override {
        _windows.setHost(host);
        _hostWindow = QWindow::fromWinId(WId(host));
        _view.setParent(_hostWindow);
        const qreal scale = qreal(dpiOf(host)) / USER_DEFAULT_SCREEN_DPI;
        _view.setGeometry(0, 0, qRound(_physicalSize.width() / scale),
                          qRound(_physicalSize.height() / scale));
        _view.show();
    }

    HWND nativeWindow() const override { return HWND(_view.winId()); }

    void registerPlugin(teko::PluginKind kind) override {
        // The other services (secure storage, the tray, the URL launcher, the window's place)
        // are Qt's own here; only the deep-link source takes host messages.
        if (kind == teko::PluginKind::DeepLinkSource) {
            _takesLinks = true;
        }
    }

    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM,
                                                 LPARAM lParam) override {
        switch (message) {
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (!_takesLinks || !data || data->dwData != teko::kAppLinkDataTag) {
                return std::nullopt;
            }
            if (std::optional<QString> link = appLinkFromCopyData(*data)) {
                _pendingLinks.append(*link);
                // Delivered from the loop, not inside the sender's SendMessage.
                QTimer::singleShot(0, &_view, [this] { deliverPendingLinks(); });
                return TRUE;
            }
            return FALSE;
        }
        case WM_CLOSE:
            _windows.onCloseRequested();
            return 0;
        case WM_GETMINMAXINFO:
            if (std::optional<POINT> minimum = _windows.minimumTrackSize()) {
                reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = *minimum;
                return 0;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Qt draws the first frame only once the window is shown; what is waited for here is the
    // root interface being loaded, so that the first frame shown already holds it.
    void runAfterNextFrame(std::function<void()> callback) override {
        _windows.whenReady(std::move(callback));
    }

    void forceRedraw() override { _view.update(); }

    // Qt resolves system fonts as texts ask for them; nothing is cached that must be dropped.
    void reloadSystemFonts() override {}

    std::unique_ptr<teko::MethodChannel> createMethodChannel(std::string_view name) override {
        return std::make_unique<QtMethodChannel>(std::string(name));
    }

private:
    void deliverPendingLinks() {
        if (!_linkReceiver) {
            return;
        }
        const QStringList links = std::exchange(_pendingLinks, {});
        for (const QString& link : links) {
            _linkReceiver(link);
        }
    }

    // Diagnostics for headless checks of the start-up (TEKO_QUIT_AFTER_SHOW): once the first
    // frame of the shown window is drawn, report the window and leave.
    void prepareQuitAfterShow() {
        if (!qEnvironmentVariableIsSet("TEKO_QUIT_AFTER_SHOW")) {
            return;
        }
        _windows.whenReady([this] {
            QObject::connect(
                &_view, &QQuickWindow::frameSwapped, qApp,
                [this] {
                    const HWND host = _windows.host();
                    RECT client{};
                    GetClientRect(host, &client);
                    const qreal scale = qreal(dpiOf(host)) / USER_DEFAULT_SCREEN_DPI;
                    const QSize minimum = _windows.minimumSize();
                    // The Linux line, then the Qt view inside the host and the host's DPI.
                    std::printf("window %dx%d min %dx%d title \"%s\" visible %d view %dx%d "
                                "dpi %u\n",
                                qRound(client.right / scale), qRound(client.bottom / scale),
                                minimum.width(), minimum.height(), qPrintable(windowTitle(host)),
                                int(IsWindowVisible(host) != 0), _view.width(), _view.height(),
                                dpiOf(host));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::SingleShotConnection);
        });
    }

    QQuickView _view;
    HostWindowManager _windows;
    QWindow* _hostWindow = nullptr;
    QSize _physicalSize;
    std::unique_ptr<App> _root;
    bool _takesLinks = false;
    QStringList _pendingLinks;
    std::function<void(const QString&)> _linkReceiver;
};

class QtEngineEmbedding final : public teko::EngineEmbedding {
public:
    ~QtEngineEmbedding() override { _application.reset(); }

    std::unique_ptr<teko::EngineView> createView(const teko::EngineProject& project, int width,
                                                 int height) override {
        if (!_application) {
            startApplication(project);
        }
        auto view = std::make_unique<QtEngineView>(width, height);
        view->startRoot();
        return view;
    }

    // Qt writes to the C streams the host has just reopened.
    void resyncOutputStreams() override {}

    int runMessageLoop() override {
        if (!_application) {
            return teko::EngineEmbedding::runMessageLoop();
        }
        return QApplication::exec();
    }

private:
    // The entry sequence up to the window: the platform bindings, the font licences, the
    // settings store, the language and TV detection (as on Linux; the host process has already
    // made this the session's only instance).
    void startApplication(const teko::EngineProject& project) {
        _arguments.clear();
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        _arguments.push_back(QString::fromWCharArray(path, int(length)).toStdString());
        for (const std::string& argument : project.entryArguments) {
            _arguments.push_back(argument);
        }
        _argv.clear();
        for (std::string& argument : _arguments) {
            _argv.push_back(argument.data());
        }
        _argv.push_back(nullptr);
        _argc = int(_arguments.size());

        Paths::applyIdentity();
        _application = std::make_unique<QApplication>(_argc, _argv.data());
        EntrySteps::nameApplication();
        // The bundled fonts, on this thread: a thread that is not Qt's own and has used Qt
        // faults in Qt's per-thread clean-up when it ends (seen under Wine, every few starts).
        VisualSystem::loadFonts();
        EntrySteps::readSettings();
    }

    std::vector<std::string> _arguments;
    std::vector<char*> _argv;
    int _argc = 0;
    std::unique_ptr<QApplication> _application;
};

} // namespace

std::unique_ptr<teko::EngineEmbedding> tekoCreateQtEngineEmbedding() {
    return std::make_unique<QtEngineEmbedding>();
}
