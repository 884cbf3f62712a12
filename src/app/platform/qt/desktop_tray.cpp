/*
 * Drives the tray icon and the program's orderly exit through a set of hooks, which forApp() binds
 * to the real state, tunnel and window. State and language changes both lead to sync(), which
 * redraws only when the visible result differs. Menu clicks, the hotkey and the close button end
 * in reveal(), toggle() or exit(). Exiting is a race between stopping the tunnel and a timer, and
 * finishExit() lets only the first of them quit the program.
 */
#include "platform/qt/desktop_tray.h"

#include "l10n/l10n.h"
#include "platform/window_manager.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

TrayPresentation trayPresentation(ConnectionStatus status, const AppLocalizations& s) {
    TrayPresentation presentation;
    switch (status) {
    case ConnectionStatus::connected:
        presentation.stateKey = QStringLiteral("on");
        presentation.iconName = QStringLiteral("tray_on");
        presentation.toolTip = s.trayTooltipConnected();
        break;
    case ConnectionStatus::connecting:
        presentation.stateKey = QStringLiteral("busy");
        presentation.iconName = QStringLiteral("tray_busy");
        presentation.toolTip = s.trayTooltipConnecting();
        break;
    case ConnectionStatus::disconnected:
    default:
        presentation.stateKey = QStringLiteral("off");
        presentation.iconName = QStringLiteral("tray");
        presentation.toolTip = s.trayTooltipDisconnected();
        break;
    }
    presentation.openText = s.trayOpen();
    // "busy" offers disconnecting too, which matches runToggle(): while connecting, the same entry
    // calls the disconnect hook.
    presentation.toggleText =
        presentation.stateKey == QLatin1String("off") ? s.trayConnect() : s.trayDisconnect();
    presentation.quitText = s.trayQuit();
    return presentation;
}

QString trayIconPath(const QString& iconName) {
#ifdef Q_OS_WIN
    return QStringLiteral(":/assets/tray/") + iconName + QStringLiteral(".ico");
#else
    return QStringLiteral(":/assets/tray/") + iconName + QStringLiteral(".png");
#endif
}

namespace {

// The picture of a state; throws when it cannot be read (a QIcon of a missing file is not
// null, only empty).
QIcon trayIcon(const QString& iconName) {
    QIcon icon(trayIconPath(iconName));
    if (icon.pixmap(16, 16).isNull()) {
        throw StateError(QStringLiteral("no tray icon picture ") + iconName);
    }
    return icon;
}

} // namespace

DesktopTray::DesktopTray(TrayHooks hooks, QObject* parent)
    : QObject(parent), _hooks(std::move(hooks)) {}

DesktopTray::~DesktopTray() = default;

std::unique_ptr<DesktopTray> DesktopTray::forApp(AppState& state, VpnService& vpn,
                                                 WindowManager& window,
                                                 std::function<void()> quit) {
    // The hooks hold plain references, so the objects behind them must still exist whenever a hook
    // runs.
    TrayHooks hooks;
    hooks.status = [&state] { return state.status(); };
    hooks.connect = [&state] { return state.connect(); };
    hooks.disconnect = [&state] { return state.disconnect(); };
    hooks.stopTunnel = [&vpn] { return vpn.stopVpn(); };
    hooks.reveal = [&window] {
        window.show();
        window.focus();
    };
    hooks.hide = [&window] { window.hide(); };
    hooks.quit = [&window, quit = std::move(quit)] {
        window.destroy();
        if (quit) {
            quit();
        }
    };
    auto tray = std::make_unique<DesktopTray>(std::move(hooks));
    // The tray is the receiver, so Qt drops this connection when the tray is destroyed.
    QObject::connect(&state, &AppState::changed, tray.get(), &DesktopTray::sync);
    return tray;
}

void DesktopTray::start() {
    // The icon object stays after a failed start too, so a second call does not try again.
    if (_icon) {
        return;
    }
    _menu = std::make_unique<QMenu>();
    _icon = std::make_unique<QSystemTrayIcon>();
    try {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            throw StateError(QStringLiteral("no notification area"));
        }
        // Loaded before the tray counts as ready, so a missing picture ends in the catch block and
        // closing the window still quits.
        _icon->setIcon(trayIcon(QStringLiteral("tray")));
        _iconName = QStringLiteral("tray");
        _icon->setContextMenu(_menu.get());
        connect(_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The context menu opens by itself on the right button.
                    if (reason == QSystemTrayIcon::Trigger) {
                        reveal();
                    }
                });
        connect(&L10n::instance(), &L10n::changed, this, &DesktopTray::sync);
        // Has to precede sync(), which returns at once while the tray is not ready.
        _ready = true;
        sync();
        _icon->show();
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Трей недоступен, крестик закрывает приложение"), error);
        _ready = false;
    }
    // Emitted outside the try block, so an exception from a receiver is not mistaken for a tray
    // failure.
    if (_ready) {
        emit readyChanged(true);
    }
}

void DesktopTray::sync() {
    if (!_ready || _exiting) {
        return;
    }
    const AppLocalizations& s = L10n::instance().s();
    const ConnectionStatus status =
        _hooks.status ? _hooks.status() : ConnectionStatus::disconnected;
    const TrayPresentation presentation = trayPresentation(status, s);
    // The key joins state and language, for example "on/en". Connecting gives "busy/en" and a
    // language switch gives another suffix, while state changes that leave both parts alone stop
    // here.
    const QString key = presentation.stateKey + QLatin1Char('/') + s.localeName();
    if (key == _lastShown) {
        return;
    }
    // Stored before the attempt, so an unreadable picture is logged once per state and language
    // rather than on every change.
    _lastShown = key;
    try {
        _icon->setIcon(trayIcon(presentation.iconName));
        _iconName = presentation.iconName;
        _icon->setToolTip(presentation.toolTip);
        // The menu is rebuilt from nothing; clear() deletes the old actions, and their connections
        // go with them.
        _menu->clear();
        const auto add = [this](const QString& key, const QString& text) {
            QAction* action = _menu->addAction(text);
            action->setObjectName(key);
            // The key is captured by value because the click comes long after this function has
            // returned.
            connect(action, &QAction::triggered, this, [this, key] { onMenu(key); });
        };
        add(QStringLiteral("show"), presentation.openText);
        _menu->addSeparator();
        add(QStringLiteral("toggle"), presentation.toggleText);
        _menu->addSeparator();
        add(QStringLiteral("exit"), presentation.quitText);
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Трей: не обновилось меню"), error);
    }
}

void DesktopTray::onMenu(const QString& key) {
    if (key == QLatin1String("show")) {
        reveal();
    } else if (key == QLatin1String("toggle")) {
        toggle();
    } else if (key == QLatin1String("exit")) {
        exit();
    }
}

void DesktopTray::reveal() {
    if (!_hooks.reveal) {
        return;
    }
    try {
        _hooks.reveal();
    } catch (const std::exception&) {
        // Showing the window is best effort.
    }
}

void DesktopTray::toggle() {
    detach(runToggle());
}

QCoro::Task<> DesktopTray::runToggle() {
    // The tray may be destroyed while the hook is awaited, so it is reached through a guarded
    // pointer afterwards.
    QPointer<DesktopTray> self(this);
    const ConnectionStatus status =
        _hooks.status ? _hooks.status() : ConnectionStatus::disconnected;
    try {
        // Anything but disconnected leads to disconnecting, so a second press during connecting
        // cancels the attempt.
        if (status == ConnectionStatus::disconnected) {
            co_await _hooks.connect();
        } else {
            co_await _hooks.disconnect();
        }
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Трей: подключение"), error);
        if (self) {
            // So that the user sees why.
            self->reveal();
        }
    }
}

void DesktopTray::onWindowClose() {
    // Hiding is allowed only while the icon can bring the window back. During an exit the call
    // falls through to exit(), which then does nothing.
    if (_ready && !_exiting) {
        if (_hooks.hide) {
            _hooks.hide();
        }
        return;
    }
    exit();
}

void DesktopTray::exit() {
    if (_exiting) {
        return;
    }
    _exiting = true;
    // The timer is armed before the stop begins. With the default limit of 6000 ms and a stop that
    // takes 7000 ms, the timer quits first and the late answer finds _exited set, or the tray
    // gone.
    QTimer::singleShot(_stopLimit, this, [this] { finishExit(true); });
    detach(runStop());
}

QCoro::Task<> DesktopTray::runStop() {
    QPointer<DesktopTray> self(this);
    try {
        if (_hooks.stopTunnel) {
            co_await _hooks.stopTunnel();
        }
    } catch (const std::exception& error) {
        // A failed stop is logged and does not keep the program from quitting.
        logVpnError(QStringLiteral("stopVpn при выходе"), error);
    }
    if (self) {
        self->finishExit(false);
    }
}

void DesktopTray::finishExit(bool timedOut) {
    if (_exited) {
        return;
    }
    // Set before the hooks run, so a second arrival during quit() cannot quit twice.
    _exited = true;
    if (timedOut) {
        logVpnError(QStringLiteral("stopVpn при выходе"),
                    QStringLiteral("no answer within %1 ms").arg(_stopLimit.count()));
    }
    // The icon is removed while the event loop still runs, before the quit hook ends it.
    if (_ready && _icon) {
        _icon->hide();
    }
    if (_hooks.quit) {
        _hooks.quit();
    }
}
