#include "app.h"

#include "app_state_view.h"
#include "config/build_settings.h"
#include "features/account/account_controller.h"
#include "features/update/update_controller.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "ui_translator.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/json_dom.h"
#include "visual_system.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>

#include <exception>

namespace {

// The roots alive now (one in the program; tests make one after another).
QList<App*>& liveRoots() {
    static QList<App*> roots;
    return roots;
}

} // namespace

App* App::create(QQmlEngine* engine, QJSEngine* scriptEngine) {
    for (App* root : liveRoots()) {
        if (root->engine() == engine) {
            QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
            return root;
        }
    }
    scriptEngine->throwError(QStringLiteral("AppRoot: no root runs this interface"));
    return nullptr;
}

App::App(QQuickView& view, XrayEngineSettings engine, QObject* parent)
    : QObject(parent), _view(view), _engineSettings(std::move(engine)) {
    _refreshTimer.setInterval(refreshInterval);
    liveRoots().append(this);
    _readAhead = readInterfaceAhead(*_view.engine(), _view.width());
}

App::ReadAhead App::readInterfaceAhead(QQmlEngine& engine, int width) {
    // The module Teko lies at the root of the resources (qrc:/Teko/qmldir).
    engine.addImportPath(QStringLiteral("qrc:/"));
    const QString shell = width >= desktopShellWidth ? QStringLiteral("shell/DesktopShell.qml")
                                                     : QStringLiteral("shell/MobileShell.qml");
    ReadAhead files;
    for (const QUrl& file : {rootSource(), rootSource().resolved(QUrl(shell))}) {
        auto component = std::make_unique<QQmlComponent>(&engine);
        component->loadUrl(file, QQmlComponent::Asynchronous);
        files.push_back(std::move(component));
    }
    return files;
}

QUrl App::rootSource() {
    return QUrl(QStringLiteral("qrc:/Teko/qml/App.qml"));
}

App::~App() {
    liveRoots().removeOne(this);
    // Disposal, the reverse of start-up: the observers go first so nothing reacts while the
    // controllers are taken down; the screens go before the state they read.
    if (_observing) {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
        _observing = false;
    }
    _refreshTimer.stop();
    _continueFallback.stop();
    // Deep links, the account controller and the update controller are disposed here once
    // they exist.
    _view.setSource(QUrl());
    _controllers.reset();
    _updates.reset();
    _translator.reset();
    _stateView.reset();
    if (_state) {
        _state->dispose();
    }
    _state.reset();
    _vpn.reset();
}

QQmlEngine* App::engine() const {
    return _view.engine();
}

void App::start() {
    // 1. The VPN service and the application state on it, 2. bound to the tunnel's status.
    _vpn = std::make_unique<VpnService>(_engineSettings);
    _state = std::make_unique<AppState>(*_vpn);
    _state->bindVpnStatus();
    _stateView = std::make_unique<AppStateView>(*_state, *_vpn);
    if (_desktop.window) {
        _controllers = std::make_unique<RootControllers>(*_state, *_vpn, *_desktop.window,
                                                         _desktop.arguments, _desktop.handOver);
        connect(_controllers.get(), &RootControllers::snack, this, &App::snack);
    }

    // The store and the server list are read: their parser's buffers (several times the
    // texts' size) are not kept for the rare re-read after another process's change.
    JsonDom::releaseSharedParser();

    // The interface: translations, images, then the root with the state view.
    QQmlEngine& engine = *_view.engine();
    _translator = std::make_unique<UiTranslator>(engine);
    VisualSystem::install(engine);
    _view.installEventFilter(this);
    _view.setInitialProperties(
        {{QStringLiteral("appState"), QVariant::fromValue(_stateView.get())}});
    _view.setSource(rootSource());
    // What was read ahead is held by the engine's type cache for the root built from it.
    _readAhead.clear();

    // Steps 3–9 follow once the first frame is on screen: none of them draws anything in
    // it, and their first work (the keychain, the TLS library of the first requests, the
    // tray's bus) would otherwise hold that frame up. A window that is not shown at start
    // (it stays in the tray) runs them after a short wait instead.
    connect(&_view, &QQuickWindow::frameSwapped, this, &App::continueStart,
            Qt::SingleShotConnection);
    _continueFallback.setSingleShot(true);
    _continueFallback.setInterval(continueWithoutFrame);
    connect(&_continueFallback, &QTimer::timeout, this, &App::continueStart);
    _continueFallback.start();
}

void App::continueStart() {
    if (_continued) {
        return;
    }
    _continued = true;
    _continueFallback.stop();
    disconnect(&_view, &QQuickWindow::frameSwapped, this, &App::continueStart);

    // 3. Tray, 4. account controller, 5. deep links.
    startTray();
    createAccountController();
    initDeepLinks();

    // 6. Lifecycle and locale observer.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &App::onApplicationStateChanged);
    qApp->installEventFilter(this);
    _lastApplicationState = QGuiApplication::applicationState();
    _observing = true;

    // 7. The subscriptions that are due, 8. and again every 30 minutes.
    refreshDueSubscriptions();
    connect(&_refreshTimer, &QTimer::timeout, this, &App::refreshDueSubscriptions);
    _refreshTimer.start();

    // 9. Update controller.
    createUpdateController();
    emit started();
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    // The mouse's back button, wherever it is pressed (lists and pages would take the press
    // before any item of the shell could see it), and the Back key (an open popup keeps the
    // window's shortcuts from it).
    if (watched == &_view && ((event->type() == QEvent::MouseButtonPress &&
                               static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) ||
                              (event->type() == QEvent::KeyPress &&
                               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back))) {
        emit backRequested();
        return true;
    }
    // The application object receives the locale change once; windows get their own copies.
    if (watched == qApp && event->type() == QEvent::LocaleChange) {
        L10n::instance().resolve();
    }
    return QObject::eventFilter(watched, event);
}

void App::onApplicationStateChanged(Qt::ApplicationState state) {
    const bool resumed =
        state == Qt::ApplicationActive && _lastApplicationState != Qt::ApplicationActive;
    _lastApplicationState = state;
    if (!resumed) {
        return;
    }
    refreshDueSubscriptions();
    syncAccountOnResume();
    checkForUpdatesOnResume();
}

void App::refreshDueSubscriptions() {
    if (_state) {
        detach(_state->refreshDueSubscriptions());
    }
}

void App::openSheet(const QString& name, const QVariantMap& properties) {
    emit sheetRequested(name, properties);
}

QString App::clipboardText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

bool App::backToPopup() {
    QQuickItem* root = _view.rootObject();
    if (!root) {
        return false;
    }
    // Popups are plain objects beside the items; an open one's content sits in its own item
    // under the window's overlay, in the order they were opened. Tool tips neither hold the
    // focus nor block the window, and are not back's business.
    QObject* top = nullptr;
    qsizetype topIndex = -1;
    for (QObject* popup : root->findChildren<QObject*>()) {
        if (!popup->inherits("QQuickPopup") || !popup->property("opened").toBool() ||
            !(popup->property("modal").toBool() || popup->property("focus").toBool())) {
            continue;
        }
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        QQuickItem* frame = content ? content->parentItem() : nullptr;
        QQuickItem* overlay = frame ? frame->parentItem() : nullptr;
        const qsizetype index = overlay ? overlay->childItems().indexOf(frame) : 0;
        if (!top || index > topIndex) {
            top = popup;
            topIndex = index;
        }
    }
    if (!top) {
        return false;
    }
    const QMetaProperty policy =
        top->metaObject()->property(top->metaObject()->indexOfProperty("closePolicy"));
    const int closeOnEscape = policy.enumerator().keyToValue("CloseOnEscape");
    if (closeOnEscape != -1 && (policy.read(top).toInt() & closeOnEscape)) {
        QMetaObject::invokeMethod(top, "close");
    }
    return true;
}

void App::importKey(const QString& text) {
    detach(runImport(text));
}

QCoro::Task<> App::runImport(QString text) {
    QPointer<App> self(this);
    ImportResult result;
    try {
        result = co_await _state->importKey(std::move(text));
    } catch (const std::exception& error) {
        result = ImportResult{false, errorText(error)};
    }
    if (!self) {
        co_return;
    }
    if (result.ok) {
        detach(_state->probeLatencies(_state->profiles()));
    }
    emit importFinished(result.ok, result.message);
}

void App::startTray() {
    // The tray icon and its menu follow the application state; with the hotkey.
    if (_controllers) {
        _controllers->startTray(_desktop.quit ? _desktop.quit : [] { QCoreApplication::quit(); });
        if (const auto hotkey = _controllers->hotkeyState()) {
            setHotkeyStatus(hotkey->available, hotkey->reason);
        }
    }
}

void App::setHotkeyStatus(bool available, const QString& reason) {
    const HotkeyStatus status = available ? HotkeyStatus::available : HotkeyStatus::unavailable;
    const QString why = available ? QString() : reason;
    if (status == _hotkey && why == _hotkeyReason) {
        return;
    }
    _hotkey = status;
    _hotkeyReason = why;
    emit hotkeyChanged();
}

void App::createAccountController() {
    // The account controller and its first load; AccountScope then holds it.
    if (_controllers) {
        _controllers->createAccountController();
        useAccount(_controllers->account());
    }
}

void App::initDeepLinks() {
    if (_controllers) {
        _controllers->initDeepLinks();
    }
}

void App::createUpdateController() {
    // Created asynchronously; once it exists (and the root is still here) UpdateScope holds
    // it, the update check runs and the prompt may follow.
    std::optional<Updates> setup = std::move(_updateSetup);
    _updateSetup.reset();
    if (!setup && _controllers) {
        setup.emplace();
        setup->hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        VpnService* vpn = _vpn.get();
        setup->hooks.stopVpn = [vpn] { return vpn->stopVpn(); };
        setup->hooks.quit = [](int code) { QCoreApplication::exit(code); };
    }
    if (!setup) {
        return;
    }
    RootUpdates::Window window;
    window.shown = [this] { return _view.isVisible(); };
    window.openSheet = [this] { openSheet(QStringLiteral("update")); };
    _updates = std::make_unique<RootUpdates>(std::move(setup->settings), std::move(setup->hooks),
                                             std::move(window));
    _updates->start([this] { emit controllersChanged(); });
}

void App::syncAccountOnResume() {
    // The account sync (the controllers' resume).
    if (_controllers) {
        _controllers->onResumed();
    }
}

void App::checkForUpdatesOnResume() {
    // The update check and a waiting install.
    if (_updates) {
        _updates->onResumed();
    }
}

void App::noteUpdateSheet(bool open) {
    if (!_updates) {
        return;
    }
    if (open) {
        _updates->sheetOpened();
    } else {
        _updates->sheetClosed();
    }
}

void App::onWindowClose() {
    if (_controllers) {
        _controllers->onWindowClose();
    } else {
        QCoreApplication::quit();
    }
}

void App::toggleTunnel() {
    if (_controllers) {
        _controllers->toggleTunnel();
    }
}

QObject* App::account() const {
    return _account;
}

void App::useAccount(AccountController* account) {
    if (_account) {
        disconnect(_account, nullptr, this, nullptr);
    }
    _account = account;
    if (account) {
        // The account's messages (sign-in results, failures of its sheets) as snacks.
        connect(account, &AccountController::message, this,
                [this](const QString& text) { emit snack(text, 4000); });
    }
    emit controllersChanged();
}

QString App::version() const {
    return QString::fromLatin1(BuildSettings::appVersion);
}

QObject* App::updates() const {
    return _updates ? _updates->controller() : nullptr;
}
