#pragma once
// The connection part of the application state: connecting and disconnecting, switching the
// running tunnel to another selection, following the VPN service's status, and the health
// check that replaces a selected server which stopped answering.

#include "services/vpn_engine.h"
#include "state/app_state_data.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class VpnService;

class ConnectionControl final : public QObject {
    Q_OBJECT
public:
    ConnectionControl(AppStateData& data, VpnService& vpn, AppStateTimings timings,
                      QObject* parent = nullptr);

    // Fails with a state error when there is nothing to connect to; passes start failures on.
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> switchToProfile(Profile profile);
    QCoro::Task<> selectAuto(QString subscriptionId);
    // Restarts a running tunnel with the session the state builds now (or ends it when there
    // is nothing left to run).
    QCoro::Task<> reloadIfConnected();

    // Listens to the service's status (and creates its engine); unbind() stops listening.
    void bind();
    void unbind();

    int automaticSwitches() const { return _autoSwitches; }

signals:
    void changed();
    // One-off messages for the user, delivered queued.
    void notice(QString text);

private:
    void notify();
    void postNotice(const QString& text);
    QCoro::Task<> switchRunningTunnel(std::optional<QString> tag, QString label);
    void onVpnStatus(VpnConnectionStatus event);
    void scheduleHealthCheck();
    QCoro::Task<> checkSelectedServer(quint64 generation);

    AppStateData& _data;
    VpnService& _vpn;
    AppStateTimings _timings;
    quint64 _healthGeneration = 0;
    int _autoSwitches = 0;
    QList<QMetaObject::Connection> _vpnConnections;
};
