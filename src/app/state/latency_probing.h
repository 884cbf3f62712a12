#pragma once
// The latency part of the application state: measures servers, those of the running tunnel
// inside the core and the rest directly, and keeps the results in the shared latency map.

#include "services/vpn_engine.h"
#include "state/app_state_data.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class VpnService;

class LatencyProbing final : public QObject {
    Q_OBJECT
public:
    LatencyProbing(AppStateData& data, VpnService& vpn, AppStateTimings timings,
                   QObject* parent = nullptr);

    QCoro::Task<> probeLatencies(QList<Profile> profiles);
    bool isProbing(const QString& profileId) const { return _probing.contains(profileId); }
    // Any server is being measured.
    bool isProbingAny() const { return !_probing.isEmpty(); }
    // How many servers are being measured.
    qsizetype probingCount() const { return _probing.size(); }

    // Takes the delays the service reports into the map; unbind() stops listening.
    void bind();
    void unbind();

signals:
    void changed();

private:
    void notify();
    void onDelays(const VpnDelays& delays);
    QCoro::Task<> probeInCore(QList<Profile> group);
    QCoro::Task<> probeDirect(QList<Profile> group);

    AppStateData& _data;
    VpnService& _vpn;
    AppStateTimings _timings;
    QSet<QString> _probing;
    QList<QMetaObject::Connection> _vpnConnections;
};
