/*
 * Joins the tray, hotkey, account and deep links to one window and one application state.
 * startTray, createAccountController and initDeepLinks each build their part on demand, so
 * handlers that may run earlier check whether the part exists. initDeepLinks has to come after
 * createAccountController, because it gives the links their account hooks only when the controller
 * is already there. A link from the program's arguments or from a later start passes through the
 * link source to DeepLinks, whose account hook can wait for the first load to end.
 */
#include "root_controllers.h"

#include "config/build_settings.h"
#include "features/account/account_controller.h"
#include "features/links/deep_links.h"
#include "platform/qt/deep_link_source.h"
#include "platform/qt/desktop_tray.h"
#include "platform/qt/keychain_secret_store.h"
#include "platform/window_manager.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "utils/async.h"
#include "utils/logger.h"

#ifdef Q_OS_WIN
#include "platform/qt/global_hotkey_win.h"
#else
#include "platform/qt/global_hotkey_linux.h"
#endif

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// The sign-in a link asks for; the account is a parameter so the coroutine's frame holds it.
QCoro::Task<QString> signInText(AccountController* account) {
    // A login that yields no text becomes an empty string, so the caller cannot tell it from an
    // empty text.
    const std::optional<QString> text = co_await account->login();
    co_return text.value_or(QString());
}

} // namespace

RootControllers::RootControllers(AppState& state, VpnService& vpn, WindowManager& window,
                                 QStringList arguments, HandOverHook handOver, QObject* parent)
    : QObject(parent), _state(state), _vpn(vpn), _window(window), _arguments(std::move(arguments)),
      _handOver(std::move(handOver)) {}

RootControllers::~RootControllers() {
    // Nothing may reach the window or the state once the root is being taken down.
    if (_handOver) {
        // An empty function replaces the receiver from initDeepLinks, which holds a plain `this`.
        _handOver({});
    }
    if (_linkSource) {
        _linkSource->cancel();
    }
}

void RootControllers::reveal() {
    _window.show();
    _window.focus();
}

void RootControllers::startTray(std::function<void()> quit) {
    _tray = DesktopTray::forApp(_state, _vpn, _window, std::move(quit));
    _tray->start();
    // On Windows the host process registers the hotkey and hands its presses over.
    _hotkey = std::make_unique<GlobalHotkey>();
    if (_hotkey->available()) {
        connect(_hotkey.get(), &GlobalHotkey::activated, this, &RootControllers::toggleTunnel);
    } else {
        logVpnInfo(QStringLiteral("Горячая клавиша Ctrl+Alt+V недоступна: ") +
                   _hotkey->unavailableReason());
    }
}

std::optional<RootControllers::HotkeyState> RootControllers::hotkeyState() const {
    if (_hotkey) {
        return HotkeyState{_hotkey->available(), _hotkey->unavailableReason()};
    }
    return std::nullopt;
}

// Without a tray nothing here could bring a hidden window back, so closing it ends the program.
void RootControllers::onWindowClose() {
    if (_tray) {
        _tray->onWindowClose();
    } else {
        QCoreApplication::quit();
    }
}

void RootControllers::toggleTunnel() {
    if (_tray) {
        _tray->toggle();
        return;
    }
    // Only `disconnected` connects; every other status leads to a disconnect.
    detach(_state.status() == ConnectionStatus::disconnected ? _state.connect()
                                                             : _state.disconnect());
}

void RootControllers::createAccountController() {
    // The account controller keeps using this store, so it is made first; being declared before
    // _account, it is also destroyed after it.
    _secrets = std::make_unique<KeychainSecretStore>(
        KeychainSecretStore::defaultService(),
        QStringList{QString::fromLatin1(AccountController::tokenKey)});
    AccountPlatform platform;
    platform.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    platform.showWindow = [this] { reveal(); };
    _account = std::make_unique<AccountController>(_state, *_secrets, std::move(platform));
    detach(loadAccount());
}

// Takes the first load to its end, whether it succeeds or throws a std::exception. The root can be
// destroyed during the wait, so members are touched only after `self` has been checked.
QCoro::Task<> RootControllers::loadAccount() {
    QPointer<RootControllers> self(this);
    try {
        co_await _account->load();
    } catch (const std::exception& error) {
        if (self) {
            logVpnError(QStringLiteral("Личный кабинет не загрузился"), error);
        }
    }
    if (!self) {
        co_return;
    }
    // Set after a failed load too, otherwise links waiting for the account would never go on. The
    // flag comes before the signal because a later waitForAccount has no second signal to wait for
    // and must see the flag.
    _accountLoaded = true;
    emit accountReady();
}

QCoro::Task<> RootControllers::waitForAccount() {
    QPointer<RootControllers> self(this);
    if (!_accountLoaded) {
        co_await qCoro(this, &RootControllers::accountReady);
    }
    // Then the frame being drawn, so a sign-in starts over a window that shows its state.
    QTimer frame;
    frame.setSingleShot(true);
    // Starting the timer before the wait loses nothing: it can fire only once control is back in
    // the event loop.
    frame.start(0ms);
    co_await frame;
    (void)self;
}

void RootControllers::initDeepLinks() {
    _linkSource = std::make_unique<DeepLinkSource>(_arguments);
    QPointer<RootControllers> self(this);
    _links = std::make_unique<DeepLinks>(
        _state, [this] { reveal(); }, [self] { return !self.isNull(); },
        BuildSettings::value(BuildSettings::legacyConnectHost));
    if (_account) {
        // The hooks keep a plain pointer; _links is declared after _account, so it is destroyed
        // before the controller.
        AccountController* account = _account.get();
        AccountLinkHooks hooks;
        hooks.waitUntilLoaded = [this] { return waitForAccount(); };
        hooks.signedInName = [account]() -> std::optional<QString> {
            if (!account->signedIn()) {
                return std::nullopt;
            }
            return account->userNameText();
        };
        hooks.signIn = [account] { return signInText(account); };
        hooks.syncKeys = [account] { detach(account->sync(true)); };
        _links->setAccount(std::move(hooks));
    }
    connect(_links.get(), &DeepLinks::snack, this, &RootControllers::snack);
    // Listening starts after the account hooks and the snack connection are in place, so the first
    // link already finds both.
    _linkSource->listen([this](const QString& link) { _links->open(link); });
    if (_handOver) {
        // Installed last, since the receiver uses _linkSource. An empty link only raises the
        // window; any other enters the same source as the start link.
        _handOver([this](const QString& link) {
            if (link.isEmpty()) {
                reveal();
            } else {
                _linkSource->deliver(link);
            }
        });
    }
}

void RootControllers::onResumed() {
    if (_account) {
        detach(_account->sync());
    }
}
