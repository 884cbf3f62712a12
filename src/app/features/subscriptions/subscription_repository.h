#pragma once
// The ordered list of the user's subscriptions, kept in the settings store as one JSON array.
// Loaded whole at construction and written whole after every change.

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

    QList<Subscription> getAll() const { return _subscriptions; }
    std::optional<Subscription> byId(const QString& id) const;
    // Replaces the first subscription with the same id in place, or puts it first.
    void upsert(const Subscription& subscription);
    // Removes every subscription with the id.
    void remove(const QString& id);

    // The stored list; empty when absent or when any part of it is unreadable. `now` is the
    // `addedAt` of entries that lack one.
    static QList<Subscription> decode(const QString& text, const QDateTime& now);
    static QString encode(const QList<Subscription>& subscriptions);

private:
    void save();

    KvStore& _store;
    QList<Subscription> _subscriptions;
};
