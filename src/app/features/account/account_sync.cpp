/*
 * Two passes build the plan: the first collects the id of every key and the URLs to add, the
 * second sorts the known ids against those.
 */
#include "features/account/account_sync.h"

#include "features/subscriptions/subscription.h"

SyncPlan AccountSync::planSync(const QSet<QString>& existing, const QList<AccountKey>& keys,
                               const QSet<QString>& known) {
    SyncPlan plan;
    QSet<QString> accountIds;
    QSet<QString> added;
    for (const AccountKey& key : keys) {
        const QString id = Subscription::idForUrl(key.subscriptionUrl);
        // Recorded before the active check; otherwise a known id whose key turned inactive would
        // land in toRemove.
        accountIds.insert(id);
        // Two keys with one URL are imported once.
        if (key.active && !existing.contains(id) && !added.contains(id)) {
            plan.toAdd.append(key.subscriptionUrl);
            added.insert(id);
        }
    }
    for (const QString& id : known) {
        if (accountIds.contains(id)) {
            plan.newKnown.insert(id);
        } else {
            plan.toRemove.insert(id);
        }
    }
    plan.newKnown.unite(added);
    return plan;
}
