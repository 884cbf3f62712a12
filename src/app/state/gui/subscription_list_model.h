#pragma once
// Every stored subscription as a list row for the screens, in the repository's order, with
// its server count, refresh state, last error, expiry and traffic. Follows the application
// state row by row like the server list: inserted, removed or updated rows, never a reset
// after the first fill.

#include "row_list_model.h"

#include "features/profiles/profile.h"
#include "features/subscriptions/subscription.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppState;

struct SubscriptionRow {
    QString subscriptionId;
    QString title;
    int serverCount = 0;
    bool refreshing = false;
    std::optional<QString> lastError;
    std::optional<QDateTime> expiry;
    std::optional<qint64> used;
    std::optional<qint64> total;
    // Automatic selection is on for this subscription.
    bool selected = false;
    // The provider's page the subscription sheet offers (web page, else support), as given.
    QString providerUrl;
    std::optional<QDateTime> updatedAt;

    friend bool operator==(const SubscriptionRow&, const SubscriptionRow&) = default;
};

class SubscriptionListModel : public RowListModel<SubscriptionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The state's view makes the subscription list")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        SubscriptionIdRole = Qt::UserRole + 1,
        TitleRole,
        ServerCountRole,
        RefreshingRole,
        LastErrorRole,
        ExpiryRole,
        UsedRole,
        TotalRole,
        SelectedRole,
        ProviderUrlRole,
        UpdatedAtRole,
    };
    Q_ENUM(Role)

    // `state` must outlive the model.
    explicit SubscriptionListModel(AppState& state, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a subscription, -1 when it is not in the list.
    Q_INVOKABLE int indexOf(const QString& subscriptionId) const { return rowOfId(subscriptionId); }

    // Brings the rows up to the state's lists (called on every change notification).
    void update();

signals:
    void countChanged();

private:
    QList<int> changedRoles(const SubscriptionRow& before,
                            const SubscriptionRow& after) const override;

    AppState& _state;
    // The server list the counts were made from, and the servers per subscription.
    QList<Profile> _profiles;
    QHash<QString, int> _serverCounts;
};
