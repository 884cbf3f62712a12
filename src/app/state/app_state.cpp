#include "state/app_state.h"

#include "features/keys/key_parser.h"
#include "features/profiles/flag_emoji.h"
#include "features/profiles/profile_factory.h"
#include "l10n/l10n.h"
#include "services/auto_fallback.h"
#include "services/latency_probe.h"
#include "services/vpn_service.h"
#include "storage/kv_store.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <exception>

namespace {

QString autoTag() {
    return QStringLiteral("auto");
}

RoutingSettings loadRouting(const KvStore& store) {
    const std::optional<QString> text = store.getString(QString::fromLatin1(AppState::routingKey));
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

bool belongsTo(const std::optional<Profile>& profile, const QString& subscriptionId) {
    return profile && profile->subscriptionId() && *profile->subscriptionId() == subscriptionId;
}

QSet<QString> idsOf(const QList<Profile>& profiles) {
    QSet<QString> ids;
    ids.reserve(profiles.size());
    for (const Profile& profile : profiles) {
        ids.insert(profile.id());
    }
    return ids;
}

// Resumes once every event already posted to this thread has been delivered. The VPN
// service's streams arrive queued, so results posted while a test ran are only seen after
// such a turn.
QCoro::Task<> afterPostedEvents() {
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&marker] { marker.setObjectName(QStringLiteral("delivered")); },
        Qt::QueuedConnection);
    co_await qCoro(&marker, &QObject::objectNameChanged);
}

// The service re-posts what the engine posted: two turns cover both hops.
QCoro::Task<> afterVpnEvents() {
    co_await afterPostedEvents();
    co_await afterPostedEvents();
}

QString gone() {
    return QStringLiteral("AppState закрыт");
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

AppState::AppState(AppStateTimings timings, QObject* parent)
    : QObject(parent), _timings(timings), _store(KvStore::instance()),
      _routing(loadRouting(_store)), _profiles(_store), _subscriptions(_store), _resolver(_store) {
    _autoSelect = _store.getBool(QString::fromLatin1(autoSelectKey));
    migrateLegacyProfiles();
    _selected = _profiles.getActive();
}

AppState::~AppState() {
    dispose();
}

// ---- reading ----

QList<Profile> AppState::standaloneProfiles() const {
    QList<Profile> out;
    for (const Profile& profile : _profiles.getAll()) {
        if (profile.isStandalone()) {
            out << profile;
        }
    }
    return out;
}

QList<Profile> AppState::profilesOf(const QString& subscriptionId) const {
    return _profiles.bySubscription(subscriptionId);
}

std::optional<Subscription> AppState::subscriptionOf(const std::optional<Profile>& profile) const {
    if (!profile || profile->isStandalone()) {
        return std::nullopt;
    }
    return _subscriptions.byId(*profile->subscriptionId());
}

std::optional<Profile> AppState::mobileProfile() const {
    const QString& id = _routing.mobileProfileId();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    for (const Profile& profile : _profiles.getAll()) {
        if (profile.id() == id) {
            return profile;
        }
    }
    return std::nullopt;
}

QList<Profile> AppState::serversOf(const Profile& profile) const {
    if (profile.isStandalone()) {
        return {profile};
    }
    QList<Profile> servers = profilesOf(*profile.subscriptionId());
    if (servers.isEmpty()) {
        servers << profile;
    }
    return servers;
}

QList<Profile> AppState::serversForSession() const {
    if (!_selected) {
        return {};
    }
    return serversOf(*_selected);
}

std::optional<RoutingProfile>
AppState::routingProfileOf(const std::optional<Subscription>& subscription) const {
    if (!subscription || !subscription->meta().routingEnabled) {
        return std::nullopt;
    }
    return RoutingProfile::parseHeader(subscription->meta().routing);
}

std::optional<RoutingProfile> AppState::routingProfileForSession() const {
    return routingProfileOf(activeSubscription());
}

std::optional<VpnSession> AppState::buildSession() const {
    const QList<Profile> servers = serversForSession();
    if (servers.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> selectedId;
    if (!_autoSelect && _selected) {
        selectedId = _selected->id();
    }
    std::shared_ptr<const VpnSession> mobile;
    const std::optional<Profile> mobileServer = mobileProfile();
    if (mobileServer && (_autoSelect || !_selected || mobileServer->id() != _selected->id())) {
        mobile = std::make_shared<const VpnSession>(serversOf(*mobileServer), mobileServer->id(),
                                                    routingProfileOf(subscriptionOf(mobileServer)),
                                                    _routing);
    }
    return VpnSession(servers, selectedId, routingProfileForSession(), _routing, std::move(mobile));
}

// ---- small helpers ----

void AppState::notify() {
    if (!_disposed) {
        emit changed();
    }
}

void AppState::postNotice(const QString& text) {
    if (_disposed) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, text] { emit notice(text); }, Qt::QueuedConnection);
}

void AppState::setAutoSelect(bool on) {
    _autoSelect = on;
    // An absent key already reads as off; every store write rewrites the whole file (with
    // the server list, megabytes for a large subscription), so no write for no change.
    if (_store.getBool(QString::fromLatin1(autoSelectKey)) != on) {
        _store.setBool(QString::fromLatin1(autoSelectKey), on);
    }
}

void AppState::select(const std::optional<Profile>& profile, bool storeActive) {
    _selected = profile;
    if (storeActive && profile) {
        _profiles.setActiveId(profile->id());
    }
}

void AppState::dropLatenciesOf(const QString& subscriptionId, const QList<Profile>& kept) {
    // The kept ids are only gathered once a measured server of the subscription needs looking
    // up: after an import there is usually none, and a large list's set would go to waste.
    const QString prefix = subscriptionId + QLatin1Char('-');
    std::optional<QSet<QString>> keep;
    for (auto it = _latencies.begin(); it != _latencies.end();) {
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
            it = _latencies.erase(it);
        }
    }
}

template <typename Change>
void AppState::change(Change&& change) {
    const std::optional<Profile> selected = _selected;
    const bool autoSelect = _autoSelect;
    const RoutingSettings routing = _routing;
    const QMap<QString, int> latencies = _latencies;
    try {
        KvStore::Transaction transaction(_store);
        change();
        transaction.commit();
    } catch (...) {
        _selected = selected;
        _autoSelect = autoSelect;
        _routing = routing;
        _latencies = latencies;
        throw;
    }
}

// ---- construction ----

void AppState::migrateLegacyProfiles() {
    const QList<Profile> all = _profiles.getAll();
    const auto isLegacy = [](const Profile& profile) {
        return profile.isStandalone() && profile.subscriptionUrl() &&
               !profile.subscriptionUrl()->isEmpty();
    };
    if (std::none_of(all.begin(), all.end(), isLegacy)) {
        return;
    }
    int migrated = 0;
    try {
        change([&] {
            QList<Profile> updated;
            updated.reserve(all.size());
            for (const Profile& profile : all) {
                if (!isLegacy(profile)) {
                    updated << profile;
                    continue;
                }
                const QString url = *profile.subscriptionUrl();
                const QString id = Subscription::idForUrl(url);
                if (!_subscriptions.byId(id)) {
                    SubscriptionMeta meta;
                    meta.expiresAt = profile.expiresAt();
                    meta.routingEnabled = true;
                    meta.hideUrl = false;
                    _subscriptions.upsert(
                        Subscription(id, url, meta, QDateTime::currentDateTime()));
                }
                updated << Profile(profile.id(), profile.name(), profile.protocol(), profile.host(),
                                   profile.port(), profile.userId(), profile.tlsEnabled(),
                                   profile.rawKey(), profile.expiresAt(), profile.serverName(),
                                   profile.subscriptionUrl(), id);
                ++migrated;
            }
            const std::optional<Profile> active = _profiles.getActive();
            _profiles.replaceAll(updated);
            if (active) {
                _profiles.setActiveId(active->id());
            }
        });
    } catch (const Failure&) {
        // The store has logged why; the profiles work unmigrated, and the next start tries again.
        return;
    }
    logVpnInfo(QStringLiteral("Миграция: %1 профилей привязаны к подпискам").arg(migrated));
}

// ---- connecting ----

QCoro::Task<> AppState::connect() {
    const std::optional<VpnSession> session = buildSession();
    if (!session) {
        throw StateError(QStringLiteral("Нет выбранного сервера"));
    }
    QPointer<AppState> self(this);
    _autoSwitches = 0;
    _status = ConnectionStatus::connecting;
    notify();
    try {
        co_await VpnService::startSession(*session);
    } catch (...) {
        if (self) {
            self->_status = ConnectionStatus::disconnected;
            self->notify();
        }
        throw;
    }
}

QCoro::Task<> AppState::disconnect() {
    QPointer<AppState> self(this);
    std::exception_ptr failure;
    try {
        co_await VpnService::stopVpn();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _status = ConnectionStatus::disconnected;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AppState::switchToProfile(Profile profile) {
    const bool running = VpnService::runningTags().contains(profile.id());
    change([&] {
        select(profile, true);
        setAutoSelect(false);
    });
    notify();
    if (_status == ConnectionStatus::connected) {
        // Arguments named, not temporaries inside the co_await: GCC 12 destroys those twice.
        std::optional<QString> tag;
        if (running) {
            tag = profile.id();
        }
        const QString label = QStringLiteral("switchToProfile");
        co_await switchRunningTunnel(tag, label);
    }
}

QCoro::Task<> AppState::selectAuto(QString subscriptionId) {
    const QList<Profile> servers = profilesOf(subscriptionId);
    if (servers.isEmpty()) {
        co_return;
    }
    const QSet<QString>& running = VpnService::runningTags();
    const bool allRunning = !running.isEmpty() &&
                            std::all_of(servers.begin(), servers.end(),
                                        [&](const Profile& p) { return running.contains(p.id()); });
    change([&] {
        if (!belongsTo(_selected, subscriptionId)) {
            select(servers.first(), true);
        }
        setAutoSelect(true);
    });
    notify();
    if (_status == ConnectionStatus::connected) {
        std::optional<QString> tag;
        if (allRunning) {
            tag = autoTag();
        }
        const QString label = QStringLiteral("selectAuto");
        co_await switchRunningTunnel(tag, label);
    }
}

QCoro::Task<> AppState::switchRunningTunnel(std::optional<QString> tag, QString label) {
    QPointer<AppState> self(this);
    if (tag) {
        try {
            co_await VpnService::selectServer(*tag);
            co_return;
        } catch (const std::exception& error) {
            logVpnError(label + QStringLiteral(": смена в ядре не удалась, переподключаемся"),
                        error);
        }
        if (!self) {
            co_return;
        }
    }
    try {
        co_await connect();
    } catch (const std::exception& error) {
        logVpnError(label, error);
    }
}

QCoro::Task<> AppState::reloadIfConnected() {
    if (_status != ConnectionStatus::connected) {
        co_return;
    }
    QPointer<AppState> self(this);
    const std::optional<VpnSession> session = buildSession();
    if (!session) {
        co_await disconnect();
        co_return;
    }
    bool reloaded = false;
    try {
        co_await VpnService::reloadSession(*session);
        reloaded = true;
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("reload не удался, переподключаемся"), error);
    }
    if (!reloaded && self) {
        co_await connect();
    }
}

// ---- imports ----

QCoro::Task<ImportResult> AppState::importKey(QString text) {
    const AppLocalizations& s = L10n::instance().s();
    const ParsedKey parsed = KeyParser::parse(text);
    if (parsed.type == KeyType::unknown) {
        co_return ImportResult{false, s.importUnsupportedKey()};
    }
    if (parsed.type == KeyType::subscription) {
        co_return co_await importSubscription(parsed.text);
    }
    const QList<Profile> built = ProfileFactory::fromAllKeys(parsed.text);
    if (built.isEmpty()) {
        co_return ImportResult{false, s.importUnrecognizedKey()};
    }
    try {
        change([&] {
            _profiles.addOrReplaceAll(built);
            select(built.first(), true);
            setAutoSelect(false);
        });
    } catch (const Failure& failure) {
        co_return ImportResult{false, s.saveFailed(failure.message())};
    }
    notify();
    co_return ImportResult{true, built.size() == 1 ? s.importAddedOne(built.first().name())
                                                   : s.importAddedMany(built.size())};
}

QCoro::Task<ImportResult> AppState::importSubscription(QString url,
                                                       std::optional<bool> makeActive) {
    QPointer<AppState> self(this);
    const QString id = Subscription::idForUrl(url);
    ResolvedKey fetched;
    try {
        fetched = co_await _resolver.fetchSubscription(url);
    } catch (const std::exception& error) {
        co_return ImportResult{false,
                               L10n::instance().s().importSubscriptionLoadError(errorText(error))};
    }
    if (!self) {
        co_return ImportResult{false, gone()};
    }
    const AppLocalizations& s = L10n::instance().s();
    QList<Profile> built = ProfileFactory::fromAllKeys(
        fetched.body, ProfileFactory::Origin{fetched.meta.expiresAt, url, id});
    if (built.isEmpty()) {
        co_return ImportResult{false, describeImportFailure(fetched)};
    }
    const qsizetype count = built.size();
    bool added = false;
    QString title;
    try {
        change([&] {
            // Looked up as the store holds it now: another process may have imported it.
            const QDateTime now = QDateTime::currentDateTime();
            const std::optional<Subscription> stored = _subscriptions.byId(id);
            const Subscription base = stored ? *stored : Subscription(id, url, fetched.meta, now);
            const Subscription subscription = base.copyWith({url, fetched.meta, now, noLastError});
            _subscriptions.upsert(subscription);
            applyServers(id, std::move(built), makeActive.value_or(!stored));
            added = !stored;
            title = subscription.displayTitle();
        });
    } catch (const Failure& failure) {
        co_return ImportResult{false, s.saveFailed(failure.message())};
    }
    notify();
    co_return ImportResult{true, added ? s.importSubscriptionAdded(count, title)
                                       : s.importSubscriptionUpdated(count)};
}

void AppState::applyServers(const QString& subscriptionId, QList<Profile> profiles,
                            bool makeActive) {
    const std::optional<QString> noted =
        _selected ? std::optional<QString>(_selected->id()) : std::nullopt;
    // What is needed of the list is taken before it moves into the repository: a large
    // subscription's list is not copied.
    const Profile first = profiles.first();
    std::optional<Profile> stillThere;
    if (noted) {
        for (const Profile& profile : std::as_const(profiles)) {
            if (profile.id() == *noted) {
                stillThere = profile;
                break;
            }
        }
    }
    dropLatenciesOf(subscriptionId, profiles);
    _profiles.replaceForSubscription(subscriptionId, std::move(profiles));
    if (makeActive) {
        select(first, true);
        setAutoSelect(false);
    } else if (stillThere) {
        select(stillThere, false);
    } else if (noted && belongsTo(_selected, subscriptionId)) {
        select(first, true);
    }
}

// ---- subscriptions ----

QCoro::Task<> AppState::refreshSubscription(QString subscriptionId) {
    const std::optional<Subscription> subscription = _subscriptions.byId(subscriptionId);
    if (!subscription || _refreshing.contains(subscriptionId)) {
        co_return;
    }
    QPointer<AppState> self(this);
    _refreshing.insert(subscriptionId);
    notify();

    std::optional<QString> failure;
    QString failureTitle = subscription->displayTitle();
    try {
        const ResolvedKey fetched = co_await _resolver.fetchSubscription(subscription->url());
        if (!self) {
            co_return;
        }
        // A subscription removed while its list was downloading stays removed.
        const std::optional<Subscription> latest = _subscriptions.byId(subscriptionId);
        if (latest) {
            failureTitle = latest->displayTitle();
            QList<Profile> built = ProfileFactory::fromAllKeys(
                fetched.body,
                ProfileFactory::Origin{fetched.meta.expiresAt, latest->url(), subscriptionId});
            bool reload = false;
            change([&] {
                // As the store holds it now: another process may have removed it meanwhile,
                // or imported it again under another spelling of the URL.
                const std::optional<Subscription> stored = _subscriptions.byId(subscriptionId);
                if (!stored) {
                    return;
                }
                if (built.isEmpty()) {
                    _subscriptions.upsert(
                        stored->copyWith({.lastError = describeImportFailure(fetched)}));
                    return;
                }
                if (stored->url() != latest->url()) {
                    built = ProfileFactory::fromAllKeys(
                        fetched.body, ProfileFactory::Origin{fetched.meta.expiresAt, stored->url(),
                                                             subscriptionId});
                }
                // The id sets only matter for a tunnel running this subscription.
                const bool connectedToIt =
                    _status == ConnectionStatus::connected && belongsTo(_selected, subscriptionId);
                QSet<QString> oldIds;
                QSet<QString> newIds;
                if (connectedToIt) {
                    oldIds = idsOf(profilesOf(subscriptionId));
                    newIds = idsOf(built);
                }
                _subscriptions.upsert(
                    stored->copyWith({.meta = fetched.meta,
                                      .lastUpdatedAt = QDateTime::currentDateTime(),
                                      .lastError = noLastError}));
                if (!built.isEmpty()) {
                    applyServers(subscriptionId, std::move(built), false);
                }
                reload = connectedToIt && newIds != oldIds;
            });
            if (reload) {
                co_await reloadIfConnected();
            }
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
        logVpnError(QStringLiteral("Обновление подписки «") + failureTitle + QStringLiteral("»"),
                    error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        try {
            if (const std::optional<Subscription> latest = _subscriptions.byId(subscriptionId)) {
                _subscriptions.upsert(latest->copyWith({.lastError = *failure}));
            }
        } catch (const Failure&) {
            // The store could not keep the error either; it has logged why.
        }
    }
    _refreshing.remove(subscriptionId);
    notify();
}

QCoro::Task<> AppState::refreshDueSubscriptions() {
    if (_dueRefreshRunning) {
        co_return;
    }
    QPointer<AppState> self(this);
    _dueRefreshRunning = true;
    std::exception_ptr failure;
    try {
        const QList<Subscription> snapshot = _subscriptions.getAll();
        const QDateTime now = QDateTime::currentDateTime();
        for (const Subscription& subscription : snapshot) {
            const bool due =
                !subscription.lastUpdatedAt() ||
                subscription.lastUpdatedAt()->secsTo(now) >=
                    std::chrono::duration_cast<std::chrono::seconds>(subscription.updateInterval())
                        .count();
            if (due) {
                co_await refreshSubscription(subscription.id());
                if (!self) {
                    co_return;
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _dueRefreshRunning = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AppState::removeSubscription(QString subscriptionId) {
    QPointer<AppState> self(this);
    const bool wasSelected = belongsTo(_selected, subscriptionId);
    change([&] {
        _subscriptions.remove(subscriptionId);
        _profiles.removeBySubscription(subscriptionId);
        dropLatenciesOf(subscriptionId, {});
        if (wasSelected) {
            select(_profiles.getActive(), true);
        }
    });
    if (wasSelected) {
        if (_status == ConnectionStatus::connected) {
            co_await disconnect();
            if (!self) {
                co_return;
            }
        }
    }
    notify();
}

void AppState::removeProfile(const QString& profileId) {
    change([&] {
        _profiles.remove(profileId);
        _latencies.remove(profileId);
        if (_selected && _selected->id() == profileId) {
            select(_profiles.getActive(), false);
        }
    });
    notify();
}

QCoro::Task<> AppState::setRouting(RoutingSettings settings) {
    if (settings == _routing) {
        co_return;
    }
    change([&] {
        _routing = settings;
        _store.setString(QString::fromLatin1(routingKey), dumpCompact(settings.toJson()));
    });
    notify();
    co_await reloadIfConnected();
}

// ---- the VPN service's events ----

void AppState::bindVpnStatus() {
    if (_bound || _disposed) {
        return;
    }
    _bound = true;
    VpnService& service = VpnService::instance();
    _vpnConnections << QObject::connect(&service, &VpnService::statusStream, this,
                                        [this](VpnConnectionStatus event) { onVpnStatus(event); });
    VpnService::attach();
    _vpnConnections << QObject::connect(&service, &VpnService::delayStream, this,
                                        [this](const VpnDelays& delays) { onDelays(delays); });
}

void AppState::onVpnStatus(VpnConnectionStatus event) {
    if (event == VpnConnectionStatus::started && !VpnService::current()) {
        // A tunnel this process did not start (or no longer knows): take it over when it
        // runs the servers the selection would run.
        if (const std::optional<VpnSession> session = buildSession()) {
            if (!VpnService::adoptSession(*session)) {
                logVpnInfo(
                    QStringLiteral("AppState: работающий туннель не совпал с активным сервером"));
            }
        }
    }
    const ConnectionStatus previous = _status;
    switch (event) {
    case VpnConnectionStatus::starting:
        _status = ConnectionStatus::connecting;
        break;
    case VpnConnectionStatus::started:
        _status = ConnectionStatus::connected;
        break;
    default:
        _status = ConnectionStatus::disconnected;
        break;
    }
    if (_status == ConnectionStatus::connected && previous != ConnectionStatus::connected) {
        scheduleHealthCheck();
    }
    logVpnInfo(QStringLiteral("AppState: vpnStatus=VpnConnectionStatus.") +
               vpnConnectionStatusName(event) + QStringLiteral(" -> status=ConnectionStatus.") +
               connectionStatusName(_status));
    notify();
}

void AppState::onDelays(const VpnDelays& delays) {
    for (auto it = delays.cbegin(); it != delays.cend(); ++it) {
        if (_profiles.containsId(it.key())) {
            _latencies.insert(it.key(), it.value());
            _probing.remove(it.key());
        }
    }
    notify();
}

void AppState::dispose() {
    for (const QMetaObject::Connection& connection : std::as_const(_vpnConnections)) {
        QObject::disconnect(connection);
    }
    _vpnConnections.clear();
    _disposed = true;
    // Every listener of the change notifications and the notices goes.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

// ---- measuring ----

QCoro::Task<> AppState::probeLatencies(QList<Profile> profiles) {
    if (profiles.isEmpty()) {
        co_return;
    }
    for (const Profile& profile : profiles) {
        _probing.insert(profile.id());
    }
    notify();
    const QSet<QString>& running = VpnService::runningTags();
    QList<Profile> inCore;
    QList<Profile> direct;
    for (const Profile& profile : profiles) {
        if (_status == ConnectionStatus::connected && running.contains(profile.id())) {
            inCore << profile;
        } else {
            direct << profile;
        }
    }
    // Both tasks start at once; each handles its own failures.
    QCoro::Task<> core = probeInCore(std::move(inCore));
    QCoro::Task<> tcp = probeDirect(std::move(direct));
    co_await std::move(core);
    co_await std::move(tcp);
}

QCoro::Task<> AppState::probeInCore(QList<Profile> group) {
    if (group.isEmpty()) {
        co_return;
    }
    QPointer<AppState> self(this);
    try {
        co_await VpnService::urlTestAll();
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("URL-test ядра не удался"), error);
    }
    co_await QCoro::sleepFor(_timings.inCoreGrace);
    if (!self) {
        co_return;
    }
    for (const Profile& profile : group) {
        if (_probing.remove(profile.id()) && !_latencies.contains(profile.id())) {
            _latencies.insert(profile.id(), -1);
        }
    }
    notify();
}

QCoro::Task<> AppState::probeDirect(QList<Profile> group) {
    if (group.isEmpty()) {
        co_return;
    }
    QPointer<AppState> self(this);
    QList<LatencyProbe::Target> targets;
    QSet<QString> hysteria;
    for (const Profile& profile : group) {
        // Hysteria runs over UDP; its host is tried on the HTTPS port, which such servers
        // usually also answer on.
        const bool isHysteria = profile.protocol() == ProfileProtocol::hysteria2;
        targets.append({profile.id(), profile.host(), isHysteria ? 443 : profile.port()});
        if (isHysteria) {
            hysteria.insert(profile.id());
        }
    }
    const LatencyProbe::OnResult onResult = [self, hysteria](const QString& id, int ms) {
        if (!self) {
            return;
        }
        if (ms < 0 && hysteria.contains(id)) {
            // No answer on 443 says nothing about the server itself: show no value.
            self->_latencies.remove(id);
        } else {
            self->_latencies.insert(id, ms);
        }
        self->_probing.remove(id);
        self->notify();
    };
    co_await LatencyProbe::tcpMany(targets, onResult);
}

// ---- the health check ----

void AppState::scheduleHealthCheck() {
    const quint64 generation = ++_healthGeneration;
    QTimer::singleShot(_timings.healthCheckDelay, this,
                       [this, generation] { detach(checkSelectedServer(generation)); });
}

QCoro::Task<> AppState::checkSelectedServer(quint64 generation) {
    if (generation != _healthGeneration || _status != ConnectionStatus::connected || _autoSelect ||
        _autoSwitches >= 2) {
        co_return;
    }
    const std::optional<VpnSession> session = VpnService::current();
    if (!session || session->mobile() || !session->selectedId() || session->profiles().size() < 2) {
        co_return;
    }
    const QString selectedId = *session->selectedId();
    const auto selectedIt = std::find_if(session->profiles().begin(), session->profiles().end(),
                                         [&](const Profile& p) { return p.id() == selectedId; });
    if (selectedIt == session->profiles().end()) {
        co_return;
    }
    const Profile current = *selectedIt;

    QPointer<AppState> self(this);
    // A tunnel restarted during the test (a reload, say) answers nothing while it is down;
    // such results say nothing about the selected server.
    const std::optional<QDateTime> upSince = VpnService::connectedAt();
    QMap<QString, int> delays;
    {
        QObject listener;
        QObject::connect(&VpnService::instance(), &VpnService::delayStream, &listener,
                         [&delays](const VpnDelays& batch) { delays.insert(batch); });
        bool measured = false;
        try {
            co_await VpnService::urlTestAll();
            measured = true;
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("Автонастройка: замер не удался"), error);
        }
        if (!measured) {
            co_return;
        }
        co_await afterVpnEvents();
    }
    if (!self || generation != _healthGeneration || _status != ConnectionStatus::connected ||
        _autoSelect || VpnService::connectedAt() != upSince) {
        co_return;
    }
    if (delays.value(selectedId, 0) >= 0) {
        co_return;
    }
    const std::optional<Profile> replacement =
        AutoFallback::pickFallback(current, session->profiles(), delays);
    if (!replacement) {
        logVpnInfo(QStringLiteral("Автонастройка: ") + selectedId +
                   QStringLiteral(" не отвечает, замены нет"));
        co_return;
    }
    ++_autoSwitches;
    logVpnInfo(QStringLiteral("Автонастройка: ") + selectedId + QStringLiteral(" не отвечает → ") +
               replacement->id());
    co_await switchToProfile(*replacement);
    if (!self) {
        co_return;
    }
    postNotice(L10n::instance().s().autoSwitched(displayNameFor(current),
                                                     displayNameFor(*replacement)));
    scheduleHealthCheck();
}
