#include "services/vpn_service.h"

#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/utf8.h"

#include <QCoreApplication>

namespace {

QString autoTag() {
    return QStringLiteral("auto");
}

// The selection a tag stands for: "auto" is the balancer's own choice.
std::optional<QString> selectionFor(const QString& tag) {
    if (tag == autoTag()) {
        return std::nullopt;
    }
    return tag;
}

} // namespace

VpnService& VpnService::instance() {
    static VpnService service;
    return service;
}

void VpnService::setEngineSettings(XrayEngineSettings settings) {
    instance()._settings = std::move(settings);
}

XrayDesktopEngine* VpnService::engine() {
    return instance()._engine.data();
}

const std::optional<VpnSession>& VpnService::current() {
    return instance()._current;
}

bool VpnService::isStarting() {
    return instance()._starting;
}

const QSet<QString>& VpnService::runningTags() {
    return instance()._runningTags;
}

std::optional<QDateTime> VpnService::connectedAt() {
    XrayDesktopEngine* engine = instance()._engine.data();
    if (!engine) {
        return std::nullopt;
    }
    return engine->connectedAt();
}

void VpnService::forgetSessionForTest() {
    instance()._current.reset();
}

XrayDesktopEngine& VpnService::ensureEngine() {
    VpnService& self = instance();
    if (!self._engine) {
        self._engine = new XrayDesktopEngine(self._settings, QCoreApplication::instance());
        logVpnInfo(QStringLiteral("Created XrayDesktopEngine"));
    }
    return *self._engine;
}

void VpnService::attach() {
    if (!instance()._engine) {
        ensureEngine();
        bindEngineStreams();
    }
}

void VpnService::bindEngineStreams() {
    VpnService& self = instance();
    for (const QMetaObject::Connection& connection : std::as_const(self._engineConnections)) {
        QObject::disconnect(connection);
    }
    self._engineConnections.clear();
    XrayDesktopEngine* engine = self._engine.data();
    if (!engine) {
        return;
    }
    // The engine already delivers queued; the service posts its own emission once more so
    // that its listeners see its bookkeeping finished and never run inside it.
    VpnService* service = &self;
    self._engineConnections << connect(
        engine, &VpnEngine::errorStream, service, [service](QString message) {
            QMetaObject::invokeMethod(
                service, [service, message] { emit service->errorStream(message); },
                Qt::QueuedConnection);
        });
    self._engineConnections << connect(
        engine, &VpnEngine::statusStream, service,
        [service](VpnConnectionStatus status) { service->onEngineStatus(status); });
    self._engineConnections << connect(
        engine, &VpnEngine::trafficStream, service, [service](VpnTraffic traffic) {
            QMetaObject::invokeMethod(
                service, [service, traffic] { emit service->trafficStream(traffic); },
                Qt::QueuedConnection);
        });
    self._engineConnections << connect(
        engine, &VpnEngine::delayStream, service, [service](VpnDelays delays) {
            QMetaObject::invokeMethod(
                service, [service, delays] { emit service->delayStream(delays); },
                Qt::QueuedConnection);
        });
}

void VpnService::onEngineStatus(VpnConnectionStatus status) {
    // A core that ended, whether asked to or not, takes its session with it.
    if (status == VpnConnectionStatus::stopped) {
        _runningTags.clear();
        _current.reset();
    }
    QMetaObject::invokeMethod(
        this, [this, status] { emit statusStream(status); }, Qt::QueuedConnection);
}

QCoro::Task<> VpnService::pinSelected(XrayDesktopEngine* engine, VpnSession session) {
    // With two or more servers the configuration routes through the balancer, with the
    // selected server only as its fallback; the pin makes the balancer use the selection.
    if (!engine || !session.selectedId() || session.profiles().size() < 2) {
        co_return;
    }
    const QString id = *session.selectedId();
    try {
        co_await engine->selectOutbound(id);
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Закрепление сервера ") + id, error);
    }
}

QCoro::Task<> VpnService::startSession(VpnSession session) {
    VpnService& self = instance();
    logVpnInfo(
        QStringLiteral("startSession: %1 серверов, выбран=%2, режим=%3, профиль маршрутизации=%4")
            .arg(session.profiles().size())
            .arg(session.selectedId().value_or(autoTag()))
            .arg(routingModeName(session.routing().mode()))
            .arg(session.routingProfile() ? QStringLiteral("есть") : QStringLiteral("нет")));
    if (self._starting) {
        logVpnInfo(QStringLiteral("startSession skipped: already starting"));
        co_return;
    }
    self._starting = true;
    try {
        QPointer<XrayDesktopEngine> engine(&ensureEngine());
        // The engine's part of the configuration (its log file, whether geo rules can stay)
        // first: the configuration is then written once, in the form the engine writes.
        const XrayEngineSetup setup = co_await engine->prepareConfig();
        const QByteArray config = co_await buildSessionConfigUtf8(session, setup);
        logVpnInfo(QStringLiteral("Config built, length=%1").arg(Utf8::utf16Length(config)));
        if (!engine) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        co_await engine->initBuilt(config, setup);
        bindEngineStreams();
        if (!engine) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        co_await engine->start();
        self._runningTags = session.tags();
        self._current = session;
        co_await pinSelected(engine.data(), session);
        logVpnInfo(QStringLiteral("VPN start completed"));
        self._starting = false;
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("startSession failed"), error);
        self._starting = false;
        throw;
    }
}

QCoro::Task<> VpnService::reloadSession(VpnSession session) {
    VpnService& self = instance();
    if (!self._engine) {
        co_await startSession(std::move(session));
        co_return;
    }
    QPointer<XrayDesktopEngine> engine(self._engine);
    const XrayEngineSetup setup = co_await engine->prepareConfig();
    const QByteArray config = co_await buildSessionConfigUtf8(session, setup);
    if (!engine) {
        throw StateError(QStringLiteral("Движок закрыт"));
    }
    co_await engine->reloadBuilt(config, setup);
    self._runningTags = session.tags();
    self._current = session;
    co_await pinSelected(engine.data(), session);
    logVpnInfo(QStringLiteral("reloadSession done"));
}

QCoro::Task<> VpnService::selectServer(QString tag) {
    VpnService& self = instance();
    if (!self._engine) {
        throw StateError(QStringLiteral("Туннель не запущен"));
    }
    if (!self._current) {
        throw StateError(QStringLiteral("Нет текущей сессии"));
    }
    const VpnSession session = *self._current;
    if (session.profiles().size() >= 2) {
        bool switched = false;
        try {
            co_await self._engine->selectOutbound(tag);
            switched = true;
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("selectServer через API не удался, перезапуск"), error);
        }
        if (switched) {
            // The tunnel may have ended while the command ran; then there is nothing to update.
            if (self._current) {
                self._current = self._current->copyWith(selectionFor(tag));
            }
            logVpnInfo(QStringLiteral("selectServer без перезапуска: ") + tag);
            co_return;
        }
    }
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    VpnSession next = session.copyWith(selectionFor(tag));
    co_await reloadSession(std::move(next));
    logVpnInfo(QStringLiteral("selectServer: ") + tag);
}

bool VpnService::adoptSession(const VpnSession& session) {
    VpnService& self = instance();
    if (self._current) {
        return true;
    }
    if (session.tags() == self._runningTags) {
        self._current = session;
        logVpnInfo(QStringLiteral("adoptSession: %1 серверов").arg(session.profiles().size()));
        return true;
    }
    return false;
}

QCoro::Task<> VpnService::stopVpn() {
    VpnService& self = instance();
    logVpnInfo(QStringLiteral("stopVpn called"));
    if (QPointer<XrayDesktopEngine> engine = self._engine) {
        co_await engine->stop();
    }
    self._runningTags.clear();
    self._current.reset();
}

QCoro::Task<> VpnService::urlTestAll() {
    if (QPointer<XrayDesktopEngine> engine = instance()._engine) {
        co_await engine->urlTest();
    }
}
