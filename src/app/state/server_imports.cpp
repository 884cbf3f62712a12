/*
 * Brings servers into the stored lists and keeps subscriptions current. Pasted text is parsed into
 * keys or a subscription address, an address is downloaded, and the profiles built from it are
 * stored together with the selection that follows from them. Downloads finish before
 * _data.change() is entered, so no change spans a wait. Import and refresh share applyServers(),
 * which has to run inside such a change. After a wait, methods check that this object still exists
 * before they use its members.
 */
#include "state/server_imports.h"

#include "features/keys/key_parser.h"
#include "features/profiles/profile_factory.h"
#include "l10n/l10n.h"
#include "state/connection_control.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QPointer>

#include <exception>

namespace {

QString gone() {
    return QStringLiteral("AppState закрыт");
}

} // namespace

ServerImports::ServerImports(AppStateData& data, ConnectionControl& connection, QObject* parent)
    : QObject(parent), _data(data), _connection(connection), _resolver(data.store) {}

void ServerImports::notify() {
    if (!_data.disposed) {
        emit changed();
    }
}

// ---- the lists of earlier versions ----

void ServerImports::migrateLegacyProfiles() {
    const QList<Profile> all = _data.profiles.getAll();
    // Only a profile that has a subscription address but no link to a subscription counts.
    // Migration adds the link, so a later run finds nothing to do and writes nothing.
    const auto isLegacy = [](const Profile& profile) {
        return profile.isStandalone() && profile.subscriptionUrl() &&
               !profile.subscriptionUrl()->isEmpty();
    };
    if (std::none_of(all.begin(), all.end(), isLegacy)) {
        return;
    }
    int migrated = 0;
    try {
        _data.change([&] {
            QList<Profile> updated;
            updated.reserve(all.size());
            for (const Profile& profile : all) {
                if (!isLegacy(profile)) {
                    updated << profile;
                    continue;
                }
                const QString url = *profile.subscriptionUrl();
                // The id comes from the address alone, so three profiles with one address end up
                // under one subscription and count as three migrated.
                const QString id = Subscription::idForUrl(url);
                if (!_data.subscriptions.byId(id)) {
                    SubscriptionMeta meta;
                    meta.expiresAt = profile.expiresAt();
                    meta.routingEnabled = true;
                    meta.hideUrl = false;
                    _data.subscriptions.upsert(
                        Subscription(id, url, meta, QDateTime::currentDateTime()));
                }
                updated << Profile(profile.id(), profile.name(), profile.protocol(), profile.host(),
                                   profile.port(), profile.userId(), profile.tlsEnabled(),
                                   profile.rawKey(), profile.expiresAt(), profile.serverName(),
                                   profile.subscriptionUrl(), id);
                ++migrated;
            }
            // Read before the list is replaced and set again afterwards, so that the active server
            // survives. Migrated profiles keep their ids, so the old id still fits.
            const std::optional<Profile> active = _data.profiles.getActive();
            _data.profiles.replaceAll(updated);
            if (active) {
                _data.profiles.setActiveId(active->id());
            }
        });
    } catch (const Failure&) {
        // The store has logged why; the profiles work unmigrated, and the next start tries again.
        return;
    }
    logVpnInfo(QStringLiteral("Миграция: %1 профилей привязаны к подпискам").arg(migrated));
}

// ---- imports ----

QCoro::Task<ImportResult> ServerImports::importKey(QString text) {
    const AppLocalizations& s = L10n::instance().s();
    const ParsedKey parsed = KeyParser::parse(text);
    if (parsed.type == KeyType::unknown) {
        co_return ImportResult{false, s.importUnsupportedKey()};
    }
    if (parsed.type == KeyType::subscription) {
        // makeActive stays unset here, which leaves it to importSubscription() to decide by
        // whether the subscription was already stored.
        co_return co_await importSubscription(parsed.text);
    }
    const QList<Profile> built = ProfileFactory::fromAllKeys(parsed.text);
    if (built.isEmpty()) {
        co_return ImportResult{false, s.importUnrecognizedKey()};
    }
    try {
        // One text may hold several keys. With three of them all three are stored and the first is
        // selected, in the same change that turns automatic selection off.
        _data.change([&] {
            _data.profiles.addOrReplaceAll(built);
            _data.select(built.first(), true);
            _data.setAutoSelect(false);
        });
    } catch (const Failure& failure) {
        co_return ImportResult{false, s.saveFailed(failure.message())};
    }
    notify();
    co_return ImportResult{true, built.size() == 1 ? s.importAddedOne(built.first().name())
                                                   : s.importAddedMany(built.size())};
}

QCoro::Task<ImportResult> ServerImports::importSubscription(QString url,
                                                            std::optional<bool> makeActive) {
    QPointer<ServerImports> self(this);
    const QString id = Subscription::idForUrl(url);
    ResolvedKey fetched;
    try {
        fetched = co_await _resolver.fetchSubscription(url);
    } catch (const std::exception& error) {
        // Uses no member, so it needs no check of self although the download may have outlasted
        // this object.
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
    // Taken now because the list is moved away inside the change, while the message still needs
    // its size.
    const qsizetype count = built.size();
    bool added = false;
    QString title;
    try {
        _data.change([&] {
            // Looked up as the store holds it now: another process may have imported it.
            const QDateTime now = QDateTime::currentDateTime();
            const std::optional<Subscription> stored = _data.subscriptions.byId(id);
            const Subscription base = stored ? *stored : Subscription(id, url, fetched.meta, now);
            const Subscription subscription = base.copyWith({url, fetched.meta, now, noLastError});
            _data.subscriptions.upsert(subscription);
            // Without an explicit wish, a new subscription takes the selection and one that was
            // already stored does not.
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

// Replaces one subscription's servers and settles the selection. The list must not be empty, as
// its first entry is taken unchecked. Say A is selected and the new list is B, C: with makeActive
// B is selected and automatic selection ends; without it B is selected only if A belonged to this
// subscription, and a server from elsewhere stays selected.
void ServerImports::applyServers(const QString& subscriptionId, QList<Profile> profiles,
                                 bool makeActive) {
    const std::optional<QString> noted =
        _data.selected ? std::optional<QString>(_data.selected->id()) : std::nullopt;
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
    // Needs the new list, so it has to run before the next line moves that list away.
    _data.dropLatenciesOf(subscriptionId, profiles);
    _data.profiles.replaceForSubscription(subscriptionId, std::move(profiles));
    if (makeActive) {
        _data.select(first, true);
        _data.setAutoSelect(false);
    } else if (stillThere) {
        // Selects the newly built profile in place of the old copy, so a changed address or name
        // reaches the selection too.
        _data.select(stillThere, false);
    } else if (noted && AppStateData::belongsTo(_data.selected, subscriptionId)) {
        _data.select(first, true);
    }
}

// ---- subscriptions ----

QCoro::Task<> ServerImports::refreshSubscription(QString subscriptionId) {
    const std::optional<Subscription> subscription = _data.subscriptions.byId(subscriptionId);
    // One refresh per subscription at a time: a second call for the same id returns at once and
    // does not wait for the first.
    if (!subscription || _refreshing.contains(subscriptionId)) {
        co_return;
    }
    QPointer<ServerImports> self(this);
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
        const std::optional<Subscription> latest = _data.subscriptions.byId(subscriptionId);
        if (latest) {
            failureTitle = latest->displayTitle();
            QList<Profile> built = ProfileFactory::fromAllKeys(
                fetched.body,
                ProfileFactory::Origin{fetched.meta.expiresAt, latest->url(), subscriptionId});
            bool reload = false;
            _data.change([&] {
                // As the store holds it now: another process may have removed it meanwhile,
                // or imported it again under another spelling of the URL.
                const std::optional<Subscription> stored = _data.subscriptions.byId(subscriptionId);
                if (!stored) {
                    // Leaves only the change, with reload still false, so the refreshing mark is
                    // still cleared at the end.
                    return;
                }
                // A download without usable servers keeps the old ones and records only the
                // reason. The update time is not set, so a due subscription stays due.
                if (built.isEmpty()) {
                    _data.subscriptions.upsert(
                        stored->copyWith({.lastError = describeImportFailure(fetched)}));
                    return;
                }
                // Each profile carries its subscription's address, so the list is built again when
                // the stored spelling differs from the one used above.
                if (stored->url() != latest->url()) {
                    built = ProfileFactory::fromAllKeys(
                        fetched.body, ProfileFactory::Origin{fetched.meta.expiresAt, stored->url(),
                                                             subscriptionId});
                }
                // The id sets only matter for a tunnel running this subscription.
                const bool connectedToIt = _data.status == ConnectionStatus::connected &&
                                           AppStateData::belongsTo(_data.selected, subscriptionId);
                QSet<QString> oldIds;
                QSet<QString> newIds;
                // Both sets have to be taken before applyServers() replaces the stored servers and
                // moves the new list away.
                if (connectedToIt) {
                    oldIds = AppStateData::idsOf(_data.profilesOf(subscriptionId));
                    newIds = AppStateData::idsOf(built);
                }
                _data.subscriptions.upsert(
                    stored->copyWith({.meta = fetched.meta,
                                      .lastUpdatedAt = QDateTime::currentDateTime(),
                                      .lastError = noLastError}));
                if (!built.isEmpty()) {
                    applyServers(subscriptionId, std::move(built), false);
                }
                // Sets ignore order: going from A, B to B, A keeps the tunnel as it is, while A, B
                // to A, C reloads it.
                reload = connectedToIt && newIds != oldIds;
            });
            // Waits outside the change, after the new servers are stored. An exception from the
            // reload lands in the same handler as a failed download.
            if (reload) {
                co_await _connection.reloadIfConnected();
            }
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
        logVpnError(QStringLiteral("Обновление подписки «") + failureTitle + QStringLiteral("»"),
                    error);
    }
    // The handler above may have run after this object was destroyed, so the check is made again
    // before any member is used.
    if (!self) {
        co_return;
    }
    if (failure) {
        try {
            // Looked up again because the subscription may have been removed during the download,
            // and writing an old copy back would restore it.
            if (const std::optional<Subscription> latest =
                    _data.subscriptions.byId(subscriptionId)) {
                _data.subscriptions.upsert(latest->copyWith({.lastError = *failure}));
            }
        } catch (const Failure&) {
            // The store could not keep the error either; it has logged why.
        }
    }
    // Reached after success, failure and removal alike. A mark left behind would make every later
    // refresh of this id return at once.
    _refreshing.remove(subscriptionId);
    notify();
}

QCoro::Task<> ServerImports::refreshDueSubscriptions() {
    if (_dueRefreshRunning) {
        co_return;
    }
    QPointer<ServerImports> self(this);
    _dueRefreshRunning = true;
    std::exception_ptr failure;
    try {
        // The loop walks a copy, since each refresh changes the repository. A subscription removed
        // meanwhile is passed over by the lookup in refreshSubscription().
        const QList<Subscription> snapshot = _data.subscriptions.getAll();
        const QDateTime now = QDateTime::currentDateTime();
        for (const Subscription& subscription : snapshot) {
            // One that was never updated is due. With an interval of 12 hours, or 43200 seconds,
            // an update 43200 seconds ago is due and one 43199 seconds ago is not; a time in the
            // future gives a negative age and is not due.
            const bool due =
                !subscription.lastUpdatedAt() ||
                subscription.lastUpdatedAt()->secsTo(now) >=
                    std::chrono::duration_cast<std::chrono::seconds>(subscription.updateInterval())
                        .count();
            if (due) {
                // Subscriptions are refreshed one after another, each waiting for the one before
                // it.
                co_await refreshSubscription(subscription.id());
                if (!self) {
                    co_return;
                }
            }
        }
    } catch (...) {
        // Held back until the running flag is cleared, then thrown again, so the caller learns of
        // the failure and later runs are not blocked.
        failure = std::current_exception();
    }
    if (self) {
        _dueRefreshRunning = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ServerImports::removeSubscription(QString subscriptionId) {
    QPointer<ServerImports> self(this);
    // Determined before the change, which replaces the selection and would make the answer wrong
    // afterwards.
    const bool wasSelected = AppStateData::belongsTo(_data.selected, subscriptionId);
    _data.change([&] {
        _data.subscriptions.remove(subscriptionId);
        _data.profiles.removeBySubscription(subscriptionId);
        _data.dropLatenciesOf(subscriptionId, {});
        if (wasSelected) {
            // Asked after the removal, so the repository can no longer name a removed server; with
            // no active server left, the selection becomes empty.
            _data.select(_data.profiles.getActive(), true);
        }
    });
    if (wasSelected) {
        if (_data.status == ConnectionStatus::connected) {
            // The selected server is gone from the lists, so its tunnel is closed. The removal is
            // already stored when this wait begins.
            co_await _connection.disconnect();
            if (!self) {
                co_return;
            }
        }
    }
    notify();
}

void ServerImports::removeProfile(const QString& profileId) {
    _data.change([&] {
        _data.profiles.remove(profileId);
        _data.latencies.remove(profileId);
        // The selection moves only when the removed server was the selected one. The connection is
        // not touched here, unlike in removeSubscription().
        if (_data.selected && _data.selected->id() == profileId) {
            _data.select(_data.profiles.getActive(), false);
        }
    });
    notify();
}
