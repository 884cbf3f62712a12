#pragma once
// The ordered list of the user's subscriptions, kept in the settings store as one JSON array.
// Loaded whole at construction and written whole after every change. As with the server
// list, the list in memory is read again when the stored value moved under it, and each
// change is made on the stored list as it is at that moment, in a store transaction.

#include "features/subscriptions/subscription.h"

#include <QList>
#include <QString>

#include <optional>

class KvStore;

class SubscriptionRepository {
public:
    static constexpr const char* storeKey = "saved_subscriptions";

    // On the process-wide store; throws its StateError when the store is not open.
    SubscriptionRepository();
    explicit SubscriptionRepository(KvStore& store);

    QList<Subscription> getAll() const { return current(); }
    std::optional<Subscription> byId(const QString& id) const;
    // Replaces the first subscription with the same id in place, or puts it first.
    void upsert(const Subscription& subscription);
    // Removes every subscription with the id.
    void remove(const QString& id);

    // The stored list; empty when absent or when any part of it is unreadable. `now` is the
    // `addedAt` of entries that lack one.
    static QList<Subscription> decode(const QString& text, const QDateTime& now);
    // The list read with nlohmann's tree: the reference decode (simdjson) is held to, and the
    // reading of what lies beyond simdjson's limits.
    static QList<Subscription> decodeWithLibrary(QByteArrayView utf8, const QDateTime& now);
    static QString encode(const QList<Subscription>& subscriptions);

private:
    const QList<Subscription>& current() const;
    template <typename Edit> void change(Edit&& edit);

    KvStore& _store;
    // A cache of the stored value: decoded again when the store's version of it moves.
    mutable QList<Subscription> _subscriptions;
    mutable quint64 _version = 0;
};
