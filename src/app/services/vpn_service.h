#pragma once
// The one way the application runs the tunnel: owns the single desktop engine, remembers the
// session the running tunnel was started or switched with, switches the selected server
// inside the running core when it can, and republishes the engine's events on streams of its
// own, so listeners survive every rebind of the engine's streams.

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
    // The process-wide instance; its signals are the service's four streams. All operations
    // are static: there is one engine per process.
    static VpnService& instance();

    // The settings the engine is created with (folders, time limits). Only the first engine
    // uses them, so tests and tekoctl set them before anything attaches or starts.
    static void setEngineSettings(XrayEngineSettings settings);

    // Creates the engine and binds its streams when there is none yet.
    static void attach();
    // Completes when the tunnel is up; raises the engine's or the builder's failure.
    static QCoro::Task<> startSession(VpnSession session);
    // Restarts the tunnel with a new session (or starts it when there is no engine yet).
    static QCoro::Task<> reloadSession(VpnSession session);
    // A server id or "auto" (the core's balancer decides).
    static QCoro::Task<> selectServer(QString tag);
    // Takes a session for a tunnel that is running without one (found after a restart) when
    // it runs the same servers.
    static bool adoptSession(const VpnSession& session);
    static QCoro::Task<> stopVpn();
    // Measures every server in the running core; results arrive on delayStream.
    static QCoro::Task<> urlTestAll();

    static XrayDesktopEngine* engine();
    static const std::optional<VpnSession>& current();
    static bool isStarting();
    static const QSet<QString>& runningTags();
    // When the tunnel came up; nothing without an engine or while it is not up.
    static std::optional<QDateTime> connectedAt();

    // Drops the session while the tunnel keeps running, as when the program's state was
    // rebuilt around a core it did not start itself; lets tests reach adoption.
    static void forgetSessionForTest();

signals:
    // Delivered queued: a listener never runs inside the service's own bookkeeping.
    void statusStream(VpnConnectionStatus status);
    void trafficStream(VpnTraffic traffic);
    void delayStream(VpnDelays delays);
    void errorStream(QString message);

private:
    VpnService() = default;

    static XrayDesktopEngine& ensureEngine();
    static void bindEngineStreams();
    static QCoro::Task<> pinSelected(XrayDesktopEngine* engine, VpnSession session);
    void onEngineStatus(VpnConnectionStatus status);

    XrayEngineSettings _settings;
    // Owned by the application object, so it goes (and stops its core) with the event loop.
    QPointer<XrayDesktopEngine> _engine;
    std::optional<VpnSession> _current;
    bool _starting = false;
    QSet<QString> _runningTags;
    QList<QMetaObject::Connection> _engineConnections;
};
