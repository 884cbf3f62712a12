#include "services/vpn_service.h"

#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/utf8.h"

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

VpnService::VpnService(XrayEngineSettings settings, QObject* parent)
    : QObject(parent), _settings(std::move(settings)) {}

VpnService::~VpnService() = default;

std::optional<QDateTime> VpnService::connectedAt() const {
    if (!_engine) {
        return std::nullopt;
    }
    return _engine->connectedAt();
}

XrayDesktopEngine& VpnService::ensureEngine() {
    if (!_engine) {
        _engine = new XrayDesktopEngine(_settings, this);
        logVpnInfo(QStringLiteral("Created XrayDesktopEngine"));
    }
    return *_engine;
}

void VpnService::attach() {
    if (!_engine) {
        ensureEngine();
        bindEngineStreams();
    }
}

void VpnService::bindEngineStreams() {
    for (const QMetaObject::Connection& connection : std::as_const(_engineConnections)) {
        QObject::disconnect(connection);
    }
    _engineConnections.clear();
    XrayDesktopEngine* engine = _engine.data();
    if (!engine) {
        return;
    }
    // The engine already delivers queued; the service posts its own emission once more so
    // that its listeners see its bookkeeping finished and never run inside it.
    VpnService* service = this;
    _engineConnections << connect(
        engine, &VpnEngine::errorStream, service, [service](QString message) {
            QMetaObject::invokeMethod(
                service, [service, message] { emit service->errorStream(message); },
                Qt::QueuedConnection);
        });
    _engineConnections << connect(
        engine, &VpnEngine::statusStream, service,
        [service](VpnConnectionStatus status) { service->onEngineStatus(status); });
    _engineConnections << connect(
        engine, &VpnEngine::trafficStream, service, [service](VpnTraffic traffic) {
            QMetaObject::invokeMethod(
                service, [service, traffic] { emit service->trafficStream(traffic); },
                Qt::QueuedConnection);
        });
    _engineConnections << connect(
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
    logVpnInfo(
        QStringLiteral("startSession: %1 серверов, выбран=%2, режим=%3, профиль маршрутизации=%4")
            .arg(session.profiles().size())
            .arg(session.selectedId().value_or(autoTag()))
            .arg(routingModeName(session.routing().mode()))
            .arg(session.routingProfile() ? QStringLiteral("есть") : QStringLiteral("нет")));
    if (_starting) {
        logVpnInfo(QStringLiteral("startSession skipped: already starting"));
        co_return;
    }
    QPointer<VpnService> self(this);
    _starting = true;
    try {
        // The engine is the service's child: when the service goes while a step runs, both
        // pointers are empty once the step returns.
        QPointer<XrayDesktopEngine> engine(&ensureEngine());
        // The engine's part of the configuration (its log file, whether geo rules can stay)
        // first: the configuration is then written once, in the form the engine writes.
        const XrayEngineSetup setup = co_await engine->prepareConfig();
        if (!self || !engine) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        const QByteArray config = co_await buildSessionConfigUtf8(session, setup);
        logVpnInfo(QStringLiteral("Config built, length=%1").arg(Utf8::utf16Length(config)));
        if (!self || !engine) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        co_await engine->initBuilt(config, setup);
        if (!self || !engine) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        bindEngineStreams();
        co_await engine->start();
        if (!self || !engine) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        _runningTags = session.tags();
        _current = session;
        co_await pinSelected(engine.data(), session);
        logVpnInfo(QStringLiteral("VPN start completed"));
        if (self) {
            _starting = false;
        }
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("startSession failed"), error);
        if (self) {
            _starting = false;
        }
        throw;
    }
}

QCoro::Task<> VpnService::reloadSession(VpnSession session) {
    if (!_engine) {
        co_await startSession(std::move(session));
        co_return;
    }
    QPointer<VpnService> self(this);
    QPointer<XrayDesktopEngine> engine(_engine);
    const XrayEngineSetup setup = co_await engine->prepareConfig();
    if (!self || !engine) {
        throw StateError(QStringLiteral("Движок закрыт"));
    }
    const QByteArray config = co_await buildSessionConfigUtf8(session, setup);
    if (!self || !engine) {
        throw StateError(QStringLiteral("Движок закрыт"));
    }
    co_await engine->reloadBuilt(config, setup);
    if (!self || !engine) {
        throw StateError(QStringLiteral("Движок закрыт"));
    }
    _runningTags = session.tags();
    _current = session;
    co_await pinSelected(engine.data(), session);
    logVpnInfo(QStringLiteral("reloadSession done"));
}

QCoro::Task<> VpnService::selectServer(QString tag) {
    if (!_engine) {
        throw StateError(QStringLiteral("Туннель не запущен"));
    }
    if (!_current) {
        throw StateError(QStringLiteral("Нет текущей сессии"));
    }
    QPointer<VpnService> self(this);
    const VpnSession session = *_current;
    if (session.profiles().size() >= 2) {
        bool switched = false;
        try {
            QPointer<XrayDesktopEngine> engine(_engine);
            co_await engine->selectOutbound(tag);
            switched = true;
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("selectServer через API не удался, перезапуск"), error);
        }
        if (!self) {
            throw StateError(QStringLiteral("Движок закрыт"));
        }
        if (switched) {
            // The tunnel may have ended while the command ran; then there is nothing to update.
            if (_current) {
                _current = _current->copyWith(selectionFor(tag));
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
    if (_current) {
        return true;
    }
    if (session.tags() == _runningTags) {
        _current = session;
        logVpnInfo(QStringLiteral("adoptSession: %1 серверов").arg(session.profiles().size()));
        return true;
    }
    return false;
}

QCoro::Task<> VpnService::stopVpn() {
    logVpnInfo(QStringLiteral("stopVpn called"));
    QPointer<VpnService> self(this);
    if (QPointer<XrayDesktopEngine> engine = _engine) {
        co_await engine->stop();
    }
    if (self) {
        _runningTags.clear();
        _current.reset();
    }
}

QCoro::Task<> VpnService::urlTestAll() {
    if (QPointer<XrayDesktopEngine> engine = _engine) {
        co_await engine->urlTest();
    }
}
