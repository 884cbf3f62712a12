/*
 * Keeps the state that the parts of the application share and derives from it what a tunnel would
 * run. The constructor reads the routing settings and the auto-select flag from the store; the
 * selection is set from outside. buildSession brings the server list, the routing profile and an
 * optional second session for the mobile server together. The changing methods update memory and,
 * where needed, the store.
 */
#include "state/app_state_data.h"

#include "utils/json.h"

namespace {

RoutingSettings loadRouting(const KvStore& store) {
    const std::optional<QString> text =
        store.getString(QString::fromLatin1(AppStateData::routingKey));
    if (!text || text->isEmpty()) {
        return RoutingSettings();
    }
    try {
        return RoutingSettings::fromJson(Json::parse(text->toStdString()));
    } catch (...) {
        // An unreadable record is replaced by the defaults as a whole, without a word.
        return RoutingSettings();
    }
}

} // namespace

QString connectionStatusName(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::disconnected:
        return QStringLiteral("disconnected");
    case ConnectionStatus::connecting:
        return QStringLiteral("connecting");
    case ConnectionStatus::connected:
        return QStringLiteral("connected");
    }
    return QString();
}

// Members are initialised in the order of their declaration, so `store` must be declared ahead of
// `routing`, `profiles` and `subscriptions`, which are built from it.
AppStateData::AppStateData(KvStore& kvStore)
    : store(kvStore), routing(loadRouting(store)), profiles(store), subscriptions(store) {
    autoSelect = store.getBool(QString::fromLatin1(autoSelectKey));
}

// ---- reading ----

bool AppStateData::belongsTo(const std::optional<Profile>& profile, const QString& subscriptionId) {
    return profile && profile->subscriptionId() && *profile->subscriptionId() == subscriptionId;
}

QSet<QString> AppStateData::idsOf(const QList<Profile>& list) {
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const Profile& profile : list) {
        ids.insert(profile.id());
    }
    return ids;
}

QList<Profile> AppStateData::profilesOf(const QString& subscriptionId) const {
    return profiles.bySubscription(subscriptionId);
}

std::optional<Subscription>
AppStateData::subscriptionOf(const std::optional<Profile>& profile) const {
    // The standalone test has to come first: the subscription id is dereferenced below without
    // another check.
    if (!profile || profile->isStandalone()) {
        return std::nullopt;
    }
    return subscriptions.byId(*profile->subscriptionId());
}

// An id that no longer matches a server in the list gives nothing, the same as no id at all.
std::optional<Profile> AppStateData::mobileProfile() const {
    const QString& id = routing.mobileProfileId();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    for (const Profile& profile : profiles.getAll()) {
        if (profile.id() == id) {
            return profile;
        }
    }
    return std::nullopt;
}

QList<Profile> AppStateData::serversOf(const Profile& profile) const {
    if (profile.isStandalone()) {
        return {profile};
    }
    QList<Profile> servers = profilesOf(*profile.subscriptionId());
    // The server may belong to a subscription with no listed servers; it then stands for itself,
    // so the result is never empty.
    if (servers.isEmpty()) {
        servers << profile;
    }
    return servers;
}

QList<Profile> AppStateData::serversForSession() const {
    if (!selected) {
        return {};
    }
    return serversOf(*selected);
}

std::optional<RoutingProfile>
AppStateData::routingProfileOf(const std::optional<Subscription>& subscription) const {
    // With routing switched off for the subscription, its header is not even parsed.
    if (!subscription || !subscription->meta().routingEnabled) {
        return std::nullopt;
    }
    return RoutingProfile::parseHeader(subscription->meta().routing);
}

std::optional<RoutingProfile> AppStateData::routingProfileForSession() const {
    return routingProfileOf(subscriptionOf(selected));
}

std::optional<VpnSession> AppStateData::buildSession() const {
    const QList<Profile> servers = serversForSession();
    if (servers.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> selectedId;
    // The list holds the whole subscription either way; the id is what names one server in it, and
    // it stays empty under auto-select.
    if (!autoSelect && selected) {
        selectedId = selected->id();
    }
    std::shared_ptr<const VpnSession> mobile;
    const std::optional<Profile> mobileServer = mobileProfile();
    // The mobile server gets its own session unless the main one is already fixed to it. With A
    // selected and auto-select off, mobile A adds nothing and mobile B adds a session; with
    // auto-select on, even mobile A adds one, because the main session names no server.
    if (mobileServer && (autoSelect || !selected || mobileServer->id() != selected->id())) {
        mobile = std::make_shared<const VpnSession>(serversOf(*mobileServer), mobileServer->id(),
                                                    routingProfileOf(subscriptionOf(mobileServer)),
                                                    routing);
    }
    return VpnSession(servers, selectedId, routingProfileForSession(), routing, std::move(mobile));
}

// ---- changing ----

void AppStateData::setAutoSelect(bool on) {
    autoSelect = on;
    // An absent key already reads as off; every store write rewrites the whole file (with
    // the server list, megabytes for a large subscription), so no write for no change.
    if (store.getBool(QString::fromLatin1(autoSelectKey)) != on) {
        store.setBool(QString::fromLatin1(autoSelectKey), on);
    }
}

// Clearing the selection, or passing storeActive as false, leaves the stored active id alone, and
// that id is what the next start reads.
void AppStateData::select(const std::optional<Profile>& profile, bool storeActive) {
    selected = profile;
    if (storeActive && profile) {
        profiles.setActiveId(profile->id());
    }
}

// Finds a subscription's servers by the prefix of their ids. With "s1" and s1-b kept, the entries
// s1-a, s1-b and s10-a lose only s1-a; the dash in the prefix is what spares s10-a.
void AppStateData::dropLatenciesOf(const QString& subscriptionId, const QList<Profile>& kept) {
    // The kept ids are only gathered once a measured server of the subscription needs looking
    // up: after an import there is usually none, and a large list's set would go to waste.
    const QString prefix = subscriptionId + QLatin1Char('-');
    std::optional<QSet<QString>> keep;
    for (auto it = latencies.begin(); it != latencies.end();) {
        if (!it.key().startsWith(prefix)) {
            ++it;
            continue;
        }
        if (!keep) {
            keep = idsOf(kept);
        }
        if (keep->contains(it.key())) {
            ++it;
        } else {
            // erase answers the entry after the removed one, so this branch must not advance the
            // iterator as well.
            it = latencies.erase(it);
        }
    }
}
