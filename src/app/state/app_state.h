#pragma once
// The application state: the one object the screens, the tray, deep links and the account
// talk to. It owns the server and subscription lists, the selection, the routing settings,
// the connection status shown on screen and the measured latencies; it turns user actions
// into list changes and VPN service calls, and announces every change with changed().
// The work is done by its parts (imports and refreshes, the connection and its health
// check, latency probing), which share one AppStateData; this object wires them together.

#include "services/vpn_engine.h"
#include "services/vpn_session.h"
#include "state/app_state_data.h"
#include "state/connection_control.h"
#include "state/latency_probing.h"
#include "state/server_imports.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class VpnService;

class AppState final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* routingKey = AppStateData::routingKey;
    static constexpr const char* autoSelectKey = AppStateData::autoSelectKey;

    // On the process-wide store and the given VPN service, which must outlive it; throws the
    // store's StateError when the store is not open.
    explicit AppState(VpnService& vpn, AppStateTimings timings = {}, QObject* parent = nullptr);
    ~AppState() override;

    // ---- reading ----
    QList<Profile> profiles() const { return _data.profiles.getAll(); }
    QList<Profile> standaloneProfiles() const;
    QList<Subscription> subscriptions() const { return _data.subscriptions.getAll(); }
    QList<Profile> profilesOf(const QString& subscriptionId) const {
        return _data.profilesOf(subscriptionId);
    }
    std::optional<Subscription> subscriptionOf(const std::optional<Profile>& profile) const {
        return _data.subscriptionOf(profile);
    }
    std::optional<Subscription> activeSubscription() const {
        return _data.subscriptionOf(_data.selected);
    }
    std::optional<Profile> mobileProfile() const { return _data.mobileProfile(); }
    QMap<QString, int> latencyMs() const { return _data.latencies; }
    bool isProbing(const QString& profileId) const { return _latency.isProbing(profileId); }
    qsizetype probingCount() const { return _latency.probingCount(); }
    bool isRefreshing(const QString& subscriptionId) const {
        return _imports.isRefreshing(subscriptionId);
    }

    const std::optional<Profile>& selectedProfile() const { return _data.selected; }
    bool autoSelect() const { return _data.autoSelect; }
    ConnectionStatus status() const { return _data.status; }
    const RoutingSettings& routing() const { return _data.routing; }

    // The servers a connect would run: the selected one, or all of its subscription's.
    QList<Profile> serversForSession() const { return _data.serversForSession(); }
    std::optional<RoutingProfile> routingProfileForSession() const {
        return _data.routingProfileForSession();
    }
    std::optional<VpnSession> buildSession() const { return _data.buildSession(); }

    // The parts, for screens that bind to one of them alone.
    ServerImports& imports() { return _imports; }
    ConnectionControl& connection() { return _connection; }
    LatencyProbing& latency() { return _latency; }

    // ---- changing ----
    // Fails with a state error when there is nothing to connect to; passes start failures on.
    QCoro::Task<> connect() { return _connection.connect(); }
    QCoro::Task<> disconnect() { return _connection.disconnect(); }
    QCoro::Task<> switchToProfile(Profile profile) {
        return _connection.switchToProfile(std::move(profile));
    }
    QCoro::Task<> selectAuto(QString subscriptionId) {
        return _connection.selectAuto(std::move(subscriptionId));
    }
    // Never fail: the result carries the message.
    QCoro::Task<ImportResult> importKey(QString text) {
        return _imports.importKey(std::move(text));
    }
    QCoro::Task<ImportResult> importSubscription(QString url,
                                                 std::optional<bool> makeActive = std::nullopt) {
        return _imports.importSubscription(std::move(url), makeActive);
    }
    // Never fails: a failure is stored as the subscription's last error.
    QCoro::Task<> refreshSubscription(QString subscriptionId) {
        return _imports.refreshSubscription(std::move(subscriptionId));
    }
    QCoro::Task<> refreshDueSubscriptions() { return _imports.refreshDueSubscriptions(); }
    QCoro::Task<> removeSubscription(QString subscriptionId) {
        return _imports.removeSubscription(std::move(subscriptionId));
    }
    void removeProfile(const QString& profileId) { _imports.removeProfile(profileId); }
    QCoro::Task<> setRouting(RoutingSettings settings);
    // Listens to the VPN service; only the first call has an effect.
    void bindVpnStatus();
    // Measures the servers: those of the running tunnel inside the core, the rest directly.
    QCoro::Task<> probeLatencies(QList<Profile> profiles) {
        return _latency.probeLatencies(std::move(profiles));
    }
    // Stops listening to the VPN service and drops every listener of this object.
    void dispose();

    int automaticSwitches() const { return _connection.automaticSwitches(); }

signals:
    void changed();
    // One-off messages for the user, delivered queued.
    void notice(QString text);

private:
    AppStateData _data;
    ConnectionControl _connection;
    LatencyProbing _latency;
    ServerImports _imports;
    bool _bound = false;
};
