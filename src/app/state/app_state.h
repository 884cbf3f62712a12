#pragma once
// The application state: the one object the screens, the tray, deep links and the account
// talk to. It owns the server and subscription lists, the selection, the routing settings,
// the connection status shown on screen and the measured latencies; it turns user actions
// into list changes and VPN service calls, and announces every change with changed().

#include "features/keys/key_resolver.h"
#include "features/profiles/profile.h"
#include "features/profiles/profile_repository.h"
#include "features/routing/routing_profile.h"
#include "features/routing/routing_settings.h"
#include "features/subscriptions/subscription.h"
#include "features/subscriptions/subscription_repository.h"
#include "services/vpn_engine.h"
#include "services/vpn_session.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class KvStore;

enum class ConnectionStatus { disconnected, connecting, connected };

// The enumerator's name ("disconnected", "connecting", "connected").
QString connectionStatusName(ConnectionStatus status);

struct ImportResult {
    bool ok = false;
    // What to show, in the interface language.
    QString message;
};

// The waits of the server quality checks. The defaults are the product's; tests shorten them.
struct AppStateTimings {
    // From the tunnel coming up (or an automatic switch) to the health check.
    std::chrono::milliseconds healthCheckDelay{3000};
    // How long servers measured inside the core may take to report before they count as silent.
    std::chrono::milliseconds inCoreGrace{2000};
};

class AppState final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* routingKey = "routing_settings";
    static constexpr const char* autoSelectKey = "auto_select";

    // On the process-wide store; throws its StateError when the store is not open.
    explicit AppState(AppStateTimings timings = {}, QObject* parent = nullptr);
    ~AppState() override;

    // ---- reading ----
    QList<Profile> profiles() const { return _profiles.getAll(); }
    QList<Profile> standaloneProfiles() const;
    QList<Subscription> subscriptions() const { return _subscriptions.getAll(); }
    QList<Profile> profilesOf(const QString& subscriptionId) const;
    std::optional<Subscription> subscriptionOf(const std::optional<Profile>& profile) const;
    std::optional<Subscription> activeSubscription() const { return subscriptionOf(_selected); }
    std::optional<Profile> mobileProfile() const;
    QMap<QString, int> latencyMs() const { return _latencies; }
    bool isProbing(const QString& profileId) const { return _probing.contains(profileId); }
    bool isRefreshing(const QString& subscriptionId) const {
        return _refreshing.contains(subscriptionId);
    }

    const std::optional<Profile>& selectedProfile() const { return _selected; }
    bool autoSelect() const { return _autoSelect; }
    ConnectionStatus status() const { return _status; }
    const RoutingSettings& routing() const { return _routing; }

    // The servers a connect would run: the selected one, or all of its subscription's.
    QList<Profile> serversForSession() const;
    std::optional<RoutingProfile> routingProfileForSession() const;
    std::optional<VpnSession> buildSession() const;

    // ---- changing ----
    // Fails with a state error when there is nothing to connect to; passes start failures on.
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> switchToProfile(Profile profile);
    QCoro::Task<> selectAuto(QString subscriptionId);
    // Never fail: the result carries the message.
    QCoro::Task<ImportResult> importKey(QString text);
    QCoro::Task<ImportResult> importSubscription(QString url,
                                                 std::optional<bool> makeActive = std::nullopt);
    // Never fails: a failure is stored as the subscription's last error.
    QCoro::Task<> refreshSubscription(QString subscriptionId);
    QCoro::Task<> refreshDueSubscriptions();
    QCoro::Task<> removeSubscription(QString subscriptionId);
    void removeProfile(const QString& profileId);
    QCoro::Task<> setRouting(RoutingSettings settings);
    // Listens to the VPN service; only the first call has an effect.
    void bindVpnStatus();
    // Measures the servers: those of the running tunnel inside the core, the rest directly.
    QCoro::Task<> probeLatencies(QList<Profile> profiles);
    // Stops listening to the VPN service and drops every listener of this object.
    void dispose();

    int automaticSwitches() const { return _autoSwitches; }

signals:
    void changed();
    // One-off messages for the user, delivered queued.
    void notice(QString text);

private:
    void notify();
    void postNotice(const QString& text);
    void setAutoSelect(bool on);
    void select(const std::optional<Profile>& profile, bool storeActive);
    void migrateLegacyProfiles();
    // Runs the store changes of one action in one store transaction: one write, under the
    // lock, on the lists as the file holds them now. When the write fails, the selection,
    // the switch, the routing settings and the latencies go back to what they were (the
    // repositories re-read the rolled-back lists themselves) and the Failure goes on.
    template <typename Change>
    void change(Change&& change);
    // Stores the subscription's new servers (inside the caller's transaction).
    void applyServers(const QString& subscriptionId, QList<Profile> profiles, bool makeActive);
    // Drops the latencies of the subscription's servers that are not among `kept`.
    void dropLatenciesOf(const QString& subscriptionId, const QList<Profile>& kept);
    std::optional<RoutingProfile>
    routingProfileOf(const std::optional<Subscription>& subscription) const;
    QList<Profile> serversOf(const Profile& profile) const;

    QCoro::Task<> switchRunningTunnel(std::optional<QString> tag, QString label);
    QCoro::Task<> reloadIfConnected();
    void onVpnStatus(VpnConnectionStatus event);
    void onDelays(const VpnDelays& delays);

    void scheduleHealthCheck();
    QCoro::Task<> checkSelectedServer(quint64 generation);
    QCoro::Task<> probeInCore(QList<Profile> group);
    QCoro::Task<> probeDirect(QList<Profile> group);

    AppStateTimings _timings;
    KvStore& _store;
    RoutingSettings _routing;
    ProfileRepository _profiles;
    SubscriptionRepository _subscriptions;
    KeyResolver _resolver;
    std::optional<Profile> _selected;
    bool _autoSelect = false;
    ConnectionStatus _status = ConnectionStatus::disconnected;
    QMap<QString, int> _latencies;
    QSet<QString> _probing;
    QSet<QString> _refreshing;
    bool _dueRefreshRunning = false;
    quint64 _healthGeneration = 0;
    int _autoSwitches = 0;
    QList<QMetaObject::Connection> _vpnConnections;
    bool _bound = false;
    bool _disposed = false;
};
