#pragma once
// The one way the application runs the tunnel: owns the desktop engine, remembers the session
// the running tunnel was started or switched with, switches the selected server inside the
// running core when it can, and republishes the engine's events on streams of its own, so
// listeners survive every rebind of the engine's streams. The program creates one and hands
// it to the application state.

#include "services/vpn_engine.h"
#include "services/vpn_session.h"
#include "services/xray/xray_desktop_engine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class VpnService final : public QObject {
    Q_OBJECT
public:
    // The settings the engine is created with (folders, time limits).
    explicit VpnService(XrayEngineSettings settings = {}, QObject* parent = nullptr);
    ~VpnService() override;

    // Creates the engine and binds its streams when there is none yet.
    void attach();
    // Completes when the tunnel is up; raises the engine's or the builder's failure.
    QCoro::Task<> startSession(VpnSession session);
    // Restarts the tunnel with a new session (or starts it when there is no engine yet).
    QCoro::Task<> reloadSession(VpnSession session);
    // A server id or "auto" (the core's balancer decides).
    QCoro::Task<> selectServer(QString tag);
    // Takes a session for a tunnel that is running without one (found after a restart) when
    // it runs the same servers.
    bool adoptSession(const VpnSession& session);
    QCoro::Task<> stopVpn();
    // Measures every server in the running core; results arrive on delayStream.
    QCoro::Task<> urlTestAll();

    XrayDesktopEngine* engine() const { return _engine.data(); }
    const std::optional<VpnSession>& current() const { return _current; }
    bool isStarting() const { return _starting; }
    const QSet<QString>& runningTags() const { return _runningTags; }
    // When the tunnel came up; nothing without an engine or while it is not up.
    std::optional<QDateTime> connectedAt() const;

signals:
    // Delivered queued: a listener never runs inside the service's own bookkeeping.
    void statusStream(VpnConnectionStatus status);
    void trafficStream(VpnTraffic traffic);
    void delayStream(VpnDelays delays);
    void errorStream(QString message);

private:
    // Tests reach a tunnel running without a session through it (tests/support).
    friend struct VpnServiceTestAccess;

    XrayDesktopEngine& ensureEngine();
    void bindEngineStreams();
    static QCoro::Task<> pinSelected(XrayDesktopEngine* engine, VpnSession session);
    void onEngineStatus(VpnConnectionStatus status);

    XrayEngineSettings _settings;
    // A child of the service: it goes (and stops its core) with the service.
    QPointer<XrayDesktopEngine> _engine;
    std::optional<VpnSession> _current;
    bool _starting = false;
    QSet<QString> _runningTags;
    QList<QMetaObject::Connection> _engineConnections;
};
