#pragma once
// Every stored server as a list row for the screens, in the repository's order, then one
// placeholder row for each stored subscription without servers (a list grouped by
// subscription gives that group its place and its "no servers" row from it). Follows
// the application state row by row: a change inserts, removes or updates only the rows it
// touches (with the roles that changed), never resetting the model after its first fill,
// so that a list of ten thousand servers stays smooth while latencies come in.

#include "row_list_model.h"

#include "features/profiles/profile.h"
#include "features/subscriptions/subscription.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class AppState;

struct ServerRow {
    QString profileId;
    QString name;
    QString countryCode;
    QString protocol;
    QString subscriptionId;
    QString subscriptionTitle;
    std::optional<int> latency;
    bool probing = false;
    bool selected = false;
    std::optional<QDateTime> expiry;
    // What the name and the country were made from: a row whose server kept them keeps its
    // texts (making them again for ten thousand servers costs more than the rest together).
    QString sourceName;
    QString sourceHost;
    ProfileProtocol sourceProtocol = ProfileProtocol::vless;
    // Stands for a subscription without servers (`subscriptionId`); no server behind it.
    bool placeholder = false;
};

class ServerListModel : public RowListModel<ServerRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The state's view makes the server list")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        ProfileIdRole = Qt::UserRole + 1,
        NameRole,
        CountryCodeRole,
        ProtocolRole,
        SubscriptionIdRole,
        SubscriptionTitleRole,
        LatencyRole,
        ProbingRole,
        SelectedRole,
        ExpiryRole,
        HostRole,
        StandaloneRole,
        // The list's section: the subscription's id, or "standalone" for the servers added by
        // hand (a view gives an empty section no heading).
        GroupRole,
        // The row stands for a subscription without servers, not for a server.
        PlaceholderRole,
    };
    Q_ENUM(Role)

    // `state` must outlive the model.
    explicit ServerListModel(AppState& state, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a server, -1 when it is not in the list (placeholders have no server id).
    Q_INVOKABLE int indexOf(const QString& profileId) const { return rowOfId(profileId); }

    AppState& state() const { return _state; }

    // Brings the rows up to the state's lists (called on every change notification).
    void update();

signals:
    void countChanged();

private:
    ServerRow rowFor(const Profile& profile) const;
    static ServerRow placeholderFor(const QString& subscriptionId);
    // The stored subscriptions without servers, in their order.
    static QStringList emptyOf(const QList<Subscription>& subscriptions,
                               const QList<Profile>& profiles);
    // The row the list had for this server, with its texts kept when they still hold.
    ServerRow rowAgainFor(const Profile& profile) const;
    void fillDynamic(ServerRow& row, const Profile& profile) const;
    void updateValues(const QList<Profile>& profiles, const QHash<QString, QString>& titles,
                      const QMap<QString, int>& latencies, const QString& selectedId,
                      bool automatic);
    QList<int> changedRoles(const ServerRow& before, const ServerRow& after) const override;

    AppState& _state;
    // The profile list the rows were built from: while the state hands out the same list,
    // only the per-server values (latency, probing, selection) are computed again.
    QList<Profile> _profiles;
    // The subscription list the placeholders were made from, and the ids they stand for.
    QList<Subscription> _subscriptions;
    QStringList _empty;
    // Per update: the state's readings the rows need.
    QHash<QString, QString> _titles;
    QMap<QString, int> _latencies;
    QString _selectedId;
    bool _selectionIsAutomatic = false;
};
