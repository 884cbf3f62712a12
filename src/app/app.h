#pragma once
// The root view: creates the long-lived controllers in their order, keeps them for the whole
// run, reacts to the application's lifecycle and the system's locale, and loads the shell.

#include "root_controllers.h"
#include "root_updates.h"
#include "services/xray/xray_desktop_engine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AccountController;
class AppState;
class QQmlComponent;
class AppStateView;
class QJSEngine;
class QQmlEngine;
class QQuickView;
class UiTranslator;
class VpnService;
class WindowManager;

// Screens reach the root's few actions (the import of a typed key) as the singleton AppRoot.
class App : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppRoot)
    QML_SINGLETON
    // The account and update controllers for their scopes; null until they exist.
    Q_PROPERTY(QObject* account READ account NOTIFY controllersChanged FINAL)
    Q_PROPERTY(QObject* updates READ updates NOTIFY controllersChanged FINAL)
    // The program's version, as the update controller sends it.
    Q_PROPERTY(QString version READ version CONSTANT FINAL)
    Q_PROPERTY(int desktopShellWidth READ desktopShellWidthValue CONSTANT FINAL)
    // The desktop-wide hotkey (Ctrl+Alt+V): `hotkeyAvailable` once its registration holds,
    // `hotkeyUnavailable` once it was tried and failed (the settings row says so). Both are
    // false while nothing registered it for this window: no desktop (tests, previews) or a
    // host program that owns the hotkey and has not reported on it.
    Q_PROPERTY(bool hotkeyAvailable READ hotkeyAvailable NOTIFY hotkeyChanged FINAL)
    Q_PROPERTY(bool hotkeyUnavailable READ hotkeyUnavailable NOTIFY hotkeyChanged FINAL)
    Q_PROPERTY(
        QString hotkeyUnavailableReason READ hotkeyUnavailableReason NOTIFY hotkeyChanged FINAL)
public:
    // What the desktop program hands the root beyond the view: the window, the program's
    // arguments (a link may be the first), the receiver of links later starts hand over, and
    // how the program ends. Without it (tests of the screens) there is no tray, account,
    // deep links or update controller.
    struct Desktop {
        WindowManager* window = nullptr;
        QStringList arguments;
        RootControllers::HandOverHook handOver;
        std::function<void()> quit;
    };

    // The width from which the window holds the desktop shell (below it, the narrow one).
    static constexpr int desktopShellWidth = 900;
    // How often the due subscriptions are refreshed while the program runs.
    static constexpr std::chrono::seconds refreshInterval{1800};
    // How long the rest of start-up waits for a first frame that does not come (the window
    // stays hidden).
    static constexpr std::chrono::milliseconds continueWithoutFrame{500};

    // The root interface goes into `view`; `engine` is what the tunnel's engine is created
    // with (the platform's folders by default).
    explicit App(QQuickView& view, XrayEngineSettings engine = {}, QObject* parent = nullptr);
    ~App() override;

    // The root's file and the shell's that a window `width` wide holds, read (their imports
    // resolved and their types prepared) on `engine`'s loader thread while the caller goes on.
    // Held until the root has been built from them: the engine's cache may drop what nothing
    // holds. A root reads ahead itself when made; a program can start it sooner.
    using ReadAhead = std::vector<std::unique_ptr<QQmlComponent>>;
    static ReadAhead readInterfaceAhead(QQmlEngine& engine, int width);

    // The root whose interface `engine` runs; QML's AppRoot.
    static App* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Before start().
    void setDesktop(Desktop desktop) { _desktop = std::move(desktop); }
    // The update controller's settings and hooks; without them the root has an update
    // controller only with a desktop, which uses the build's endpoints, the browser, the
    // tunnel's stop and the program's end. Before start().
    struct Updates {
        UpdateController::Settings settings;
        UpdateController::Hooks hooks;
    };
    void setUpdates(Updates updates) { _updateSetup = std::move(updates); }
    RootUpdates* rootUpdates() const { return _updates.get(); }
    // The window's close button: to the tray once it is ready, else the program quits.
    void onWindowClose();
    // The desktop-wide hotkey's toggle (the host hands it over on Windows).
    void toggleTunnel();
    QObject* account() const;
    QObject* updates() const;
    QString version() const;
    int desktopShellWidthValue() const { return desktopShellWidth; }

    bool hotkeyAvailable() const { return _hotkey == HotkeyStatus::available; }
    bool hotkeyUnavailable() const { return _hotkey == HotkeyStatus::unavailable; }
    const QString& hotkeyUnavailableReason() const { return _hotkeyReason; }
    // How the hotkey's registration went (the root's own on Linux; the host program's on
    // Windows): available, or unavailable for `reason`.
    void setHotkeyStatus(bool available, const QString& reason = {});
    // An account controller made elsewhere (tests of the screens, which have no desktop
    // controllers) for AccountScope; it must outlive the root or be reset first.
    void useAccount(AccountController* account);
    RootControllers* controllers() const { return _controllers.get(); }

    // Runs the start-up steps and loads the root interface into the view: the state first,
    // then the interface, and the steps from the tray on once the first frame is drawn
    // (`started` then).
    void start();
    // Before start(): the period of the due subscriptions' refresh (refreshInterval).
    void setRefreshInterval(std::chrono::milliseconds interval) {
        _refreshTimer.setInterval(interval);
    }
    bool isStarted() const { return _continued; }

    QQmlEngine* engine() const;
    AppState& state() const { return *_state; }
    VpnService& vpn() const { return *_vpn; }
    AppStateView* stateView() const { return _stateView.get(); }
    const QTimer& refreshTimer() const { return _refreshTimer; }

    // Imports a key or a subscription link typed into the add-server sheet; the outcome
    // arrives as importFinished. The sheets of the window call it through the root.
    Q_INVOKABLE void importKey(const QString& text);
    // Opens a sheet of the whole window by name ("purchase", "location", "update") with its
    // initial properties; the root's RootSheets holds them, so a screen opens another area's
    // sheet without holding its component.
    Q_INVOKABLE void openSheet(const QString& name, const QVariantMap& properties = {});
    // The update sheet tells the root when it opens and closes: the prompt after an update
    // check is never stacked on an open sheet and is shown once per run.
    Q_INVOKABLE void noteUpdateSheet(bool open);
    // The clipboard's plain text (the add-server sheet's paste).
    Q_INVOKABLE QString clipboardText() const;
    // A back request (the Back key, the mouse's back button) meets the popup on top of the
    // window first: a sheet or dialog that Escape would close is closed. True when such a
    // popup was open (the request was its, closed or not, as for a sheet that must stay);
    // false when none is, and the screens may take the request.
    Q_INVOKABLE bool backToPopup();

signals:
    // Every start-up step has run.
    void started();
    void controllersChanged();
    void hotkeyChanged();
    // A short message for the whole window (the outcome of a link), shown for `milliseconds`.
    void snack(const QString& text, int milliseconds);
    void importFinished(bool ok, const QString& message);
    void sheetRequested(const QString& name, const QVariantMap& properties);
    // The mouse's back button or the Back key was pressed over the window; the root's back
    // handling decides what it means.
    void backRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QUrl rootSource();
    void continueStart();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void refreshDueSubscriptions();
    QCoro::Task<> runImport(QString text);

    // Seams for the controllers that arrive with their own work. Each is called at its
    // place in the start-up order (or on resume) and does nothing yet.
    void startTray();
    void createAccountController();
    void initDeepLinks();
    void createUpdateController();
    void syncAccountOnResume();
    void checkForUpdatesOnResume();

    QQuickView& _view;
    Desktop _desktop;
    std::unique_ptr<RootControllers> _controllers;
    std::optional<Updates> _updateSetup;
    std::unique_ptr<RootUpdates> _updates;
    QPointer<AccountController> _account;
    XrayEngineSettings _engineSettings;
    std::unique_ptr<VpnService> _vpn;
    std::unique_ptr<AppState> _state;
    std::unique_ptr<AppStateView> _stateView;
    std::unique_ptr<UiTranslator> _translator;
    ReadAhead _readAhead;
    QTimer _refreshTimer;
    enum class HotkeyStatus { notRegistered, available, unavailable };
    HotkeyStatus _hotkey = HotkeyStatus::notRegistered;
    QString _hotkeyReason;
    QTimer _continueFallback;
    bool _continued = false;
    Qt::ApplicationState _lastApplicationState = Qt::ApplicationActive;
    bool _observing = false;
};
