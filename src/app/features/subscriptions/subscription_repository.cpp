/*
 * Keeps a decoded copy of the stored subscription list and rewrites the stored JSON when the list
 * is edited. Reads go through current, which decodes again only when the store's version of the
 * key differs from the remembered one. Edits go through change, which refreshes the copy, edits it
 * and stores it inside one transaction.
 */
#include "features/subscriptions/subscription_repository.h"

#include "storage/kv_store.h"
#include "utils/json_dom.h"

#include <limits>

SubscriptionRepository::SubscriptionRepository() : SubscriptionRepository(KvStore::instance()) {}

SubscriptionRepository::SubscriptionRepository(KvStore& store) : _store(store) {
    current();
}

// The reference points at the shared cache, so a later call to current or change may alter what it
// shows; getAll hands out a copy instead.
const QList<Subscription>& SubscriptionRepository::current() const {
    const QString key = QString::fromLatin1(storeKey);
    const quint64 version = _store.version(key);
    if (version != _version) {
        _subscriptions =
            decode(_store.getString(key).value_or(QString()), QDateTime::currentDateTime());
        // Recorded only after decoding has succeeded, so an exception there leaves the old version
        // and the next call tries again.
        _version = version;
    }
    return _subscriptions;
}

// The transaction opens before current, so the edit starts from the list as stored at that point.
// The impossible version set before the edit covers failure: if the edit or the write throws, the
// next current sees a mismatch and decodes the stored list again, discarding the half-edited copy.
template <typename Edit> void SubscriptionRepository::change(Edit&& edit) {
    KvStore::Transaction transaction(_store);
    current();
    // Until the edited list is stored, the copy is not the stored list.
    _version = std::numeric_limits<quint64>::max();
    edit(_subscriptions);
    // The store skips the write when the text is unchanged.
    const QString key = QString::fromLatin1(storeKey);
    _store.setString(key, encode(_subscriptions));
    // Taken after the write, so the repository's own change does not cause a needless decode.
    _version = _store.version(key);
    transaction.commit();
}

std::optional<Subscription> SubscriptionRepository::byId(const QString& id) const {
    for (const Subscription& subscription : current()) {
        if (subscription.id() == id) {
            return subscription;
        }
    }
    return std::nullopt;
}

// With [a, b] stored, a new b replaces the old one in second place, while an unknown c gives [c,
// a, b].
void SubscriptionRepository::upsert(const Subscription& subscription) {
    change([&](QList<Subscription>& subscriptions) {
        const auto it =
            std::find_if(subscriptions.begin(), subscriptions.end(),
                         [&](const Subscription& s) { return s.id() == subscription.id(); });
        if (it != subscriptions.end()) {
            *it = subscription;
        } else {
            subscriptions.prepend(subscription);
        }
    });
}

void SubscriptionRepository::remove(const QString& id) {
    change([&](QList<Subscription>& subscriptions) {
        subscriptions.removeIf([&](const Subscription& s) { return s.id() == id; });
    });
}

QList<Subscription> SubscriptionRepository::decode(const QString& text, const QDateTime& now) {
    if (text.isEmpty()) {
        return {};
    }
    const QByteArray utf8 = text.toUtf8();
    // One unreadable entry means the list was not written by us: it is dropped whole.
    return JsonDom::readArray<Subscription>(
        utf8,
        [&now](const simdjson::dom::element& element) {
            return Subscription::fromDom(element, now);
        },
        [&now](QByteArrayView bytes) { return decodeWithLibrary(bytes, now); });
}

QList<Subscription> SubscriptionRepository::decodeWithLibrary(QByteArrayView utf8,
                                                              const QDateTime& now) {
    // Parsing with exceptions off returns a discarded value for malformed text, which is not an
    // array and so ends as an empty list.
    const Json json = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (!json.is_array()) {
        return {};
    }
    QList<Subscription> subscriptions;
    subscriptions.reserve(qsizetype(json.size()));
    for (const Json& element : json) {
        auto subscription = Subscription::fromJson(element, now);
        if (!subscription) {
            // Entries already read are dropped too, matching the all-or-nothing rule of decode.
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
