#pragma once
// The long-lived controllers the root starts beside the application state, in the order of
// the start-up: the tray (with the global hotkey), the account and the deep links (the update
// controller is the root's RootUpdates). Each step is one call, so the root reads as its
// start-up list; the screens reach the account through its scope.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AccountController;
class AppState;
class DeepLinkSource;
class DeepLinks;
class DesktopTray;
class GlobalHotkey;
class SecretStore;
class VpnService;
class WindowManager;

class RootControllers final : public QObject {
    Q_OBJECT
public:
    // Installs the receiver of the links later starts hand over (an empty link: only bring
    // the window up); empty when nothing hands links over.
    using HandOverHook = std::function<void(std::function<void(const QString& link)>)>;

    // The state, the service and the window must outlive this object. `arguments` are the
    // program's (the first one after its name may be a link).
    RootControllers(AppState& state, VpnService& vpn, WindowManager& window, QStringList arguments,
                    HandOverHook handOver, QObject* parent = nullptr);
    ~RootControllers() override;

    // Shows and focuses the window.
    void reveal();

    // The tray and the hotkey. `quit` ends the program (called once).
    void startTray(std::function<void()> quit);
    // The window's close button: hides to the tray once it is ready, quits before that.
    void onWindowClose();

    // The account controller and the start of its first load.
    void createAccountController();
    AccountController* account() const { return _account.get(); }
    bool accountLoaded() const { return _accountLoaded; }

    // Listens to the links: the one the program was started with, then every one a second
    // start hands over.
    void initDeepLinks();

    // The program came back to the foreground.
    void onResumed();

    // The hotkey's toggle (the tray's, or the state's own when there is no tray).
    void toggleTunnel();

    // How the desktop-wide hotkey's registration went (here on Linux; on Windows the host
    // program's answer, given before the root starts); nothing before startTray.
    struct HotkeyState {
        bool available = false;
        // Why it is unavailable; empty when it is available.
        QString reason;
    };
    std::optional<HotkeyState> hotkeyState() const;

signals:
    // A short message for the window (deep-link results).
    void snack(QString text, int milliseconds);
    void accountReady();

private:
    QCoro::Task<> loadAccount();
    QCoro::Task<> waitForAccount();

    AppState& _state;
    VpnService& _vpn;
    WindowManager& _window;
    QStringList _arguments;
    HandOverHook _handOver;
    std::unique_ptr<DesktopTray> _tray;
    std::unique_ptr<GlobalHotkey> _hotkey;
    std::unique_ptr<SecretStore> _secrets;
    std::unique_ptr<AccountController> _account;
    bool _accountLoaded = false;
    std::unique_ptr<DeepLinkSource> _linkSource;
    std::unique_ptr<DeepLinks> _links;
};
