#pragma once
// What one account sync changes: which key URLs become subscriptions, which subscriptions
// that came from the account go away, and which ids count as the account's afterwards.

#include "features/account/account_api.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct SyncPlan {
    QStringList toAdd;      // subscription URLs, in key order
    QSet<QString> toRemove; // subscription ids
    QSet<QString> newKnown; // the account's subscription ids after the sync
};

namespace AccountSync {
// `existing`: the ids of every subscription the application holds now; `known`: the ids
// that were added from the account. A subscription the user added by hand with a key's URL
// never becomes the account's; an inactive key stays where it was added before.
SyncPlan planSync(const QSet<QString>& existing, const QList<AccountKey>& keys,
                  const QSet<QString>& known);
} // namespace AccountSync
