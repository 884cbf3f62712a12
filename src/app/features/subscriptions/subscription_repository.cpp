#include "features/subscriptions/subscription_repository.h"

#include "storage/kv_store.h"

SubscriptionRepository::SubscriptionRepository() : SubscriptionRepository(KvStore::instance()) {}

SubscriptionRepository::SubscriptionRepository(KvStore& store) : _store(store) {
    _subscriptions = decode(_store.getString(QString::fromLatin1(storeKey)).value_or(QString()),
                            QDateTime::currentDateTime());
}

std::optional<Subscription> SubscriptionRepository::byId(const QString& id) const {
    for (const Subscription& subscription : _subscriptions) {
        if (subscription.id() == id) {
            return subscription;
        }
    }
    return std::nullopt;
}

void SubscriptionRepository::upsert(const Subscription& subscription) {
    const auto it = std::find_if(_subscriptions.begin(), _subscriptions.end(),
                                 [&](const Subscription& s) { return s.id() == subscription.id(); });
    if (it != _subscriptions.end()) {
        *it = subscription;
    } else {
        _subscriptions.prepend(subscription);
    }
    save();
}

void SubscriptionRepository::remove(const QString& id) {
    _subscriptions.removeIf([&](const Subscription& s) { return s.id() == id; });
    save();
}

void SubscriptionRepository::save() {
    // The store skips the write when the text is unchanged.
    _store.setString(QString::fromLatin1(storeKey), encode(_subscriptions));
}

QList<Subscription> SubscriptionRepository::decode(const QString& text, const QDateTime& now) {
    if (text.isEmpty()) {
        return {};
    }
    const Json json = Json::parse(text.toStdString(), nullptr, false);
    if (!json.is_array()) {
        return {};
    }
    QList<Subscription> subscriptions;
    subscriptions.reserve(qsizetype(json.size()));
    for (const Json& element : json) {
        auto subscription = Subscription::fromJson(element, now);
        if (!subscription) {
            // One unreadable entry means the list was not written by us: drop it all.
            return {};
        }
        subscriptions.append(std::move(*subscription));
    }
    return subscriptions;
}

QString SubscriptionRepository::encode(const QList<Subscription>& subscriptions) {
    Json json = Json::array();
    for (const Subscription& subscription : subscriptions) {
        json.push_back(subscription.toJson());
    }
    return dumpCompact(json);
}
