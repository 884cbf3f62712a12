/*
 * Drives the tunnel through the VPN service and keeps the shared connection status in step with
 * it. connect() only marks the status as connecting; connected arrives later through
 * onVpnStatus(). A new selection is stored first and then applied to a running tunnel, inside the
 * core when the wanted servers already run there, otherwise by connecting anew. Reaching connected
 * starts a delayed check that may replace a silent server through that same switch. Methods that
 * touch members after a wait first look at a QPointer to themselves, because the object may be
 * gone by then.
 */
#include "state/connection_control.h"

#include "features/profiles/flag_emoji.h"
#include "l10n/l10n.h"
#include "services/auto_fallback.h"
#include "services/vpn_service.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <exception>

namespace {

// Passed to selectServer() by selectAuto() where switchToProfile() passes a profile id.
QString autoTag() {
    return QStringLiteral("auto");
}

// Resumes once every event already posted to this thread has been delivered. The VPN
// service's streams arrive queued, so results posted while a test ran are only seen after
// such a turn.
QCoro::Task<> afterPostedEvents() {
    QObject marker;
    // The queued call cannot run before control returns to the event loop, so the wait below is in
    // place by the time the name changes from empty and the signal fires.
    QMetaObject::invokeMethod(
        &marker, [&marker] { marker.setObjectName(QStringLiteral("delivered")); },
        Qt::QueuedConnection);
    co_await qCoro(&marker, &QObject::objectNameChanged);
}

// The service re-posts what the engine posted: two turns cover both hops.
QCoro::Task<> afterVpnEvents() {
    co_await afterPostedEvents();
    co_await afterPostedEvents();
}

} // namespace

ConnectionControl::ConnectionControl(AppStateData& data, VpnService& vpn, AppStateTimings timings,
                                     QObject* parent)
    : QObject(parent), _data(data), _vpn(vpn), _timings(timings) {}

void ConnectionControl::notify() {
    if (!_data.disposed) {
        emit changed();
    }
}

void ConnectionControl::postNotice(const QString& text) {
    if (_data.disposed) {
        return;
    }
    // Using this as the context drops the call if the object is destroyed before delivery; the
    // text is captured by value because the caller's string may be gone.
    QMetaObject::invokeMethod(
        this, [this, text] { emit notice(text); }, Qt::QueuedConnection);
}

// ---- connecting ----

QCoro::Task<> ConnectionControl::connect() {
    const std::optional<VpnSession> session = _data.buildSession();
    if (!session) {
        throw StateError(QStringLiteral("Нет выбранного сервера"));
    }
    QPointer<ConnectionControl> self(this);
    // A connect starts a fresh allowance of automatic switches for checkSelectedServer().
    _autoSwitches = 0;
    _data.status = ConnectionStatus::connecting;
    notify();
    try {
        co_await _vpn.startSession(*session);
    } catch (...) {
        // The failure is passed on even when the object is gone; only the status update depends on
        // it still existing.
        if (self) {
            _data.status = ConnectionStatus::disconnected;
            notify();
        }
        throw;
    }
}

QCoro::Task<> ConnectionControl::disconnect() {
    QPointer<ConnectionControl> self(this);
    std::exception_ptr failure;
    try {
        co_await _vpn.stopVpn();
    } catch (...) {
        // Held back so that the status becomes disconnected and is announced whether or not the
        // stop succeeded; the caller gets the failure afterwards.
        failure = std::current_exception();
    }
    if (self) {
        _data.status = ConnectionStatus::disconnected;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ConnectionControl::switchToProfile(Profile profile) {
    const bool running = _vpn.runningTags().contains(profile.id());
    // Selection and switch are stored together. If the write fails, both are restored and the
    // exception leaves here, before listeners are told or the tunnel is touched.
    _data.change([&] {
        _data.select(profile, true);
        _data.setAutoSelect(false);
    });
    notify();
    if (_data.status == ConnectionStatus::connected) {
        // Arguments named, not temporaries inside the co_await: GCC 12 destroys those twice.
        std::optional<QString> tag;
        if (running) {
            tag = profile.id();
        }
        const QString label = QStringLiteral("switchToProfile");
        co_await switchRunningTunnel(tag, label);
    }
}

QCoro::Task<> ConnectionControl::selectAuto(QString subscriptionId) {
    const QList<Profile> servers = _data.profilesOf(subscriptionId);
    if (servers.isEmpty()) {
        co_return;
    }
    const QSet<QString>& running = _vpn.runningTags();
    // The core can choose automatically only among servers it runs. With servers A, B and C in the
    // subscription and only A and B running, the tag stays empty and the tunnel is reconnected.
    const bool allRunning = !running.isEmpty() &&
                            std::all_of(servers.begin(), servers.end(),
                                        [&](const Profile& p) { return running.contains(p.id()); });
    _data.change([&] {
        // A selected server that already belongs to the subscription is kept; otherwise the first
        // one becomes the selection, which ties the automatic choice to this subscription.
        if (!AppStateData::belongsTo(_data.selected, subscriptionId)) {
            _data.select(servers.first(), true);
        }
        _data.setAutoSelect(true);
    });
    notify();
    if (_data.status == ConnectionStatus::connected) {
        std::optional<QString> tag;
        if (allRunning) {
            tag = autoTag();
        }
        const QString label = QStringLiteral("selectAuto");
        co_await switchRunningTunnel(tag, label);
    }
}

// Without a tag this goes straight to connect(). Standard exceptions end in the log instead of
// reaching the caller; a failed start has already set the status to disconnected in connect().
QCoro::Task<> ConnectionControl::switchRunningTunnel(std::optional<QString> tag, QString label) {
    QPointer<ConnectionControl> self(this);
    if (tag) {
        try {
            co_await _vpn.selectServer(*tag);
            co_return;
        } catch (const std::exception& error) {
            logVpnError(label + QStringLiteral(": смена в ядре не удалась, переподключаемся"),
                        error);
        }
        if (!self) {
            co_return;
        }
    }
    // Reached without a tag or after a failed switch in the core. It stands outside the handler
    // above because co_await is not allowed inside a catch block.
    try {
        co_await connect();
    } catch (const std::exception& error) {
        logVpnError(label, error);
    }
}

QCoro::Task<> ConnectionControl::reloadIfConnected() {
    if (_data.status != ConnectionStatus::connected) {
        co_return;
    }
    QPointer<ConnectionControl> self(this);
    const std::optional<VpnSession> session = _data.buildSession();
    // Nothing is left to run, for instance after the selection was removed, so the tunnel is ended
    // rather than left on its old servers.
    if (!session) {
        co_await disconnect();
        co_return;
    }
    bool reloaded = false;
    try {
        co_await _vpn.reloadSession(*session);
        reloaded = true;
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("reload не удался, переподключаемся"), error);
    }
    // The flag carries the failure out of the catch block, where co_await is not allowed.
    if (!reloaded && self) {
        co_await connect();
    }
}

// ---- the VPN service's status ----

void ConnectionControl::bind() {
    // The QObject:: qualifier is needed because the class's own connect() hides the inherited one;
    // the same holds for disconnect() in unbind(). Connecting comes before attach() so that a
    // status emitted while attaching is not missed.
    _vpnConnections << QObject::connect(&_vpn, &VpnService::statusStream, this,
                                        [this](VpnConnectionStatus event) { onVpnStatus(event); });
    _vpn.attach();
}

void ConnectionControl::unbind() {
    for (const QMetaObject::Connection& connection : std::as_const(_vpnConnections)) {
        QObject::disconnect(connection);
    }
    _vpnConnections.clear();
}

void ConnectionControl::onVpnStatus(VpnConnectionStatus event) {
    if (event == VpnConnectionStatus::started && !_vpn.current()) {
        // A tunnel this process did not start (or no longer knows): take it over when it
        // runs the servers the selection would run.
        if (const std::optional<VpnSession> session = _data.buildSession()) {
            // A mismatch is only logged: the status below still follows the event and becomes
            // connected.
            if (!_vpn.adoptSession(*session)) {
                logVpnInfo(
                    QStringLiteral("AppState: работающий туннель не совпал с активным сервером"));
            }
        }
    }
    // Kept so that only the step into connected schedules a check; a repeated started event does
    // not restart the delay.
    const ConnectionStatus previous = _data.status;
    switch (event) {
    case VpnConnectionStatus::starting:
        _data.status = ConnectionStatus::connecting;
        break;
    case VpnConnectionStatus::started:
        _data.status = ConnectionStatus::connected;
        break;
    default:
        _data.status = ConnectionStatus::disconnected;
        break;
    }
    if (_data.status == ConnectionStatus::connected && previous != ConnectionStatus::connected) {
        scheduleHealthCheck();
    }
    logVpnInfo(QStringLiteral("AppState: vpnStatus=VpnConnectionStatus.") +
               vpnConnectionStatusName(event) + QStringLiteral(" -> status=ConnectionStatus.") +
               connectionStatusName(_data.status));
    notify();
}

// ---- the health check ----

void ConnectionControl::scheduleHealthCheck() {
    // Each scheduling makes earlier ones stale. After two calls the counter is 2, so the timer
    // that captured 1 fires but its check returns at once.
    const quint64 generation = ++_healthGeneration;
    QTimer::singleShot(_timings.healthCheckDelay, this,
                       [this, generation] { detach(checkSelectedServer(generation)); });
}

QCoro::Task<> ConnectionControl::checkSelectedServer(quint64 generation) {
    // Automatic selection leaves the choice to the core. The counter allows two replacements in a
    // row: with 0 or 1 the check goes on, with 2 it stops until connect() resets it.
    if (generation != _healthGeneration || _data.status != ConnectionStatus::connected ||
        _data.autoSelect || _autoSwitches >= 2) {
        co_return;
    }
    const std::optional<VpnSession> session = _vpn.current();
    // A replacement needs a known selected server and at least one other in the session.
    if (!session || session->mobile() || !session->selectedId() || session->profiles().size() < 2) {
        co_return;
    }
    const QString selectedId = *session->selectedId();
    const auto selectedIt = std::find_if(session->profiles().begin(), session->profiles().end(),
                                         [&](const Profile& p) { return p.id() == selectedId; });
    if (selectedIt == session->profiles().end()) {
        co_return;
    }
    const Profile current = *selectedIt;

    QPointer<ConnectionControl> self(this);
    // A tunnel restarted during the test (a reload, say) answers nothing while it is down;
    // such results say nothing about the selected server.
    const std::optional<QDateTime> upSince = _vpn.connectedAt();
    QMap<QString, int> delays;
    {
        // The listener bounds the subscription to this block: leaving it, also by an early return,
        // disconnects the lambda before delays goes away. Later batches overwrite earlier values
        // for the same server.
        QObject listener;
        QObject::connect(&_vpn, &VpnService::delayStream, &listener,
                         [&delays](const VpnDelays& batch) { delays.insert(batch); });
        bool measured = false;
        try {
            co_await _vpn.urlTestAll();
            measured = true;
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("Автонастройка: замер не удался"), error);
        }
        if (!measured) {
            co_return;
        }
        // Must be awaited while the listener is still alive, or results that are already queued
        // would be lost.
        co_await afterVpnEvents();
    }
    // The conditions are tested again because the user may have switched, disconnected or turned
    // on automatic selection during the measurement. self comes first, since the other tests read
    // members.
    if (!self || generation != _healthGeneration || _data.status != ConnectionStatus::connected ||
        _data.autoSelect || _vpn.connectedAt() != upSince) {
        co_return;
    }
    // Only a reported negative value counts as silence. A result of 120 keeps the server, and so
    // does a missing one, which reads as 0.
    if (delays.value(selectedId, 0) >= 0) {
        co_return;
    }
    const std::optional<Profile> replacement =
        AutoFallback::pickFallback(current, session->profiles(), delays);
    if (!replacement) {
        logVpnInfo(QStringLiteral("Автонастройка: ") + selectedId +
                   QStringLiteral(" не отвечает, замены нет"));
        co_return;
    }
    ++_autoSwitches;
    logVpnInfo(QStringLiteral("Автонастройка: ") + selectedId + QStringLiteral(" не отвечает → ") +
               replacement->id());
    co_await switchToProfile(*replacement);
    if (!self) {
        co_return;
    }
    postNotice(
        L10n::instance().s().autoSwitched(displayNameFor(current), displayNameFor(*replacement)));
    // A switch inside the running tunnel need not bring a new step into connected, so the
    // replacement's own check is scheduled here.
    scheduleHealthCheck();
}
