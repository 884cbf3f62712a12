#pragma once
// The state the parts of the application state share: the lists, the selection, the routing
// settings, the connection status and the measured latencies, held once and read and changed
// by every part, with the readings built from them and the store transaction of one action.

#include "features/profiles/profile.h"
#include "features/profiles/profile_repository.h"
#include "features/routing/routing_profile.h"
#include "features/routing/routing_settings.h"
#include "features/subscriptions/subscription.h"
#include "features/subscriptions/subscription_repository.h"
#include "services/vpn_session.h"
#include "storage/kv_store.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

enum class ConnectionStatus { disconnected, connecting, connected };

// The enumerator's name ("disconnected", "connecting", "connected").
QString connectionStatusName(ConnectionStatus status);

// The waits of the server quality checks. The defaults are the product's; tests shorten them.
struct AppStateTimings {
    // From the tunnel coming up (or an automatic switch) to the health check.
    std::chrono::milliseconds healthCheckDelay{3000};
    // How long servers measured inside the core may take to report before they count as silent.
    std::chrono::milliseconds inCoreGrace{2000};
};

struct AppStateData {
    static constexpr const char* routingKey = "routing_settings";
    static constexpr const char* autoSelectKey = "auto_select";

    // Reads the routing settings, the automatic selection and the lists from the store.
    explicit AppStateData(KvStore& store);

    KvStore& store;
    RoutingSettings routing;
    ProfileRepository profiles;
    SubscriptionRepository subscriptions;
    std::optional<Profile> selected;
    bool autoSelect = false;
    ConnectionStatus status = ConnectionStatus::disconnected;
    QMap<QString, int> latencies;
    // Set once the state is disposed of: no more change notifications or notices.
    bool disposed = false;

    // ---- reading ----
    QList<Profile> profilesOf(const QString& subscriptionId) const;
    std::optional<Subscription> subscriptionOf(const std::optional<Profile>& profile) const;
    std::optional<Profile> mobileProfile() const;
    // The servers a connect to `profile` runs: itself, or all of its subscription's.
    QList<Profile> serversOf(const Profile& profile) const;
    QList<Profile> serversForSession() const;
    std::optional<RoutingProfile>
    routingProfileOf(const std::optional<Subscription>& subscription) const;
    std::optional<RoutingProfile> routingProfileForSession() const;
    std::optional<VpnSession> buildSession() const;

    static bool belongsTo(const std::optional<Profile>& profile, const QString& subscriptionId);
    static QSet<QString> idsOf(const QList<Profile>& profiles);

    // ---- changing ----
    void setAutoSelect(bool on);
    void select(const std::optional<Profile>& profile, bool storeActive);
    // Drops the latencies of the subscription's servers that are not among `kept`.
    void dropLatenciesOf(const QString& subscriptionId, const QList<Profile>& kept);
    // Runs the store changes of one action in one store transaction: one write, under the
    // lock, on the lists as the file holds them now. When the write fails, the selection,
    // the switch, the routing settings and the latencies go back to what they were (the
    // repositories re-read the rolled-back lists themselves) and the Failure goes on.
    template <typename Change> void change(Change&& change);
};

template <typename Change> void AppStateData::change(Change&& change) {
    const std::optional<Profile> selectedBefore = selected;
    const bool autoSelectBefore = autoSelect;
    const RoutingSettings routingBefore = routing;
    const QMap<QString, int> latenciesBefore = latencies;
    try {
        KvStore::Transaction transaction(store);
        change();
        transaction.commit();
    } catch (...) {
        selected = selectedBefore;
        autoSelect = autoSelectBefore;
        routing = routingBefore;
        latencies = latenciesBefore;
        throw;
    }
}
