/*
 * Names the connection states and builds a restart from the engine's own virtual steps, run
 * strictly in turn; an exception from one step skips the later ones.
 */
#include "services/vpn_engine.h"

#include "utils/errors.h"

#include <QPointer>

QString vpnConnectionStatusName(VpnConnectionStatus status) {
    switch (status) {
    case VpnConnectionStatus::stopped:
        return QStringLiteral("stopped");
    case VpnConnectionStatus::starting:
        return QStringLiteral("starting");
    case VpnConnectionStatus::started:
        return QStringLiteral("started");
    case VpnConnectionStatus::stopping:
        return QStringLiteral("stopping");
    }
    return QString();
}

QCoro::Task<> VpnEngine::reload(QString configJson) {
    QPointer<VpnEngine> self(this);
    co_await stop();
    // The engine can be deleted while a step is suspended, so self is tested before the next
    // member call.
    if (!self) {
        throw StateError(QStringLiteral("Движок закрыт"));
    }
    co_await init(std::move(configJson));
    if (!self) {
        throw StateError(QStringLiteral("Движок закрыт"));
    }
    co_await start();
}
