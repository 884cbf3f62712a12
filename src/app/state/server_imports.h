#pragma once
// The imports part of the application state: share links and subscriptions into the lists,
// subscription refreshes (one at a time each, or all that are due), removals, and tying the
// servers of lists written by earlier versions to their subscriptions.

#include "features/keys/key_resolver.h"
#include "state/app_state_data.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class ConnectionControl;

struct ImportResult {
    bool ok = false;
    // What to show, in the interface language.
    QString message;
};

class ServerImports final : public QObject {
    Q_OBJECT
public:
    // Refreshes and removals that touch the running tunnel go through `connection`.
    ServerImports(AppStateData& data, ConnectionControl& connection, QObject* parent = nullptr);

    // Never fail: the result carries the message.
    QCoro::Task<ImportResult> importKey(QString text);
    QCoro::Task<ImportResult> importSubscription(QString url,
                                                 std::optional<bool> makeActive = std::nullopt);
    // Never fails: a failure is stored as the subscription's last error.
    QCoro::Task<> refreshSubscription(QString subscriptionId);
    QCoro::Task<> refreshDueSubscriptions();
    QCoro::Task<> removeSubscription(QString subscriptionId);
    void removeProfile(const QString& profileId);
    bool isRefreshing(const QString& subscriptionId) const {
        return _refreshing.contains(subscriptionId);
    }

    // Ties standalone servers that carry a subscription URL to a subscription of their own.
    void migrateLegacyProfiles();

signals:
    void changed();

private:
    void notify();
    // Stores the subscription's new servers (inside the caller's transaction).
    void applyServers(const QString& subscriptionId, QList<Profile> profiles, bool makeActive);

    AppStateData& _data;
    ConnectionControl& _connection;
    KeyResolver _resolver;
    QSet<QString> _refreshing;
    bool _dueRefreshRunning = false;
};
