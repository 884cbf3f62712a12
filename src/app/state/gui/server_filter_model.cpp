#include "server_filter_model.h"

#include "server_list_model.h"
#include "subscription_list_model.h"

#include <limits>

ServerFilterModel::ServerFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // Only a server's subscription decides where it stands: latencies and selection changes
    // pass straight through, without looking at the order again.
    setSortRole(ServerListModel::SubscriptionIdRole);
    setFilterRole(ServerListModel::NameRole);
    setDynamicSortFilter(true);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ServerFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ServerFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ServerFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ServerFilterModel::countChanged);
}

void ServerFilterModel::setServers(ServerListModel* servers) {
    if (_servers == servers) {
        return;
    }
    _servers = servers;
    setSourceModel(servers);
    sort(0);
    emit serversChanged();
}

void ServerFilterModel::setSubscriptions(SubscriptionListModel* subscriptions) {
    if (_subscriptions == subscriptions) {
        return;
    }
    if (_subscriptions) {
        disconnect(_subscriptions, nullptr, this, nullptr);
    }
    _subscriptions = subscriptions;
    if (_subscriptions) {
        // The groups follow the subscriptions' order: only a subscription coming, going or
        // moving changes it.
        connect(_subscriptions, &QAbstractItemModel::rowsInserted, this,
                &ServerFilterModel::regroup);
        connect(_subscriptions, &QAbstractItemModel::rowsRemoved, this,
                &ServerFilterModel::regroup);
        connect(_subscriptions, &QAbstractItemModel::rowsMoved, this, &ServerFilterModel::regroup);
        connect(_subscriptions, &QAbstractItemModel::modelReset, this, &ServerFilterModel::regroup);
    }
    regroup();
    emit subscriptionsChanged();
}

void ServerFilterModel::setFilterText(const QString& text) {
    if (_filterText == text) {
        return;
    }
    _filterText = text;
    QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words != _words) {
        _words = std::move(words);
        invalidateFilter();
    }
    emit filterTextChanged();
}

int ServerFilterModel::indexOf(const QString& profileId) const {
    if (!_servers) {
        return -1;
    }
    const int sourceRow = _servers->indexOf(profileId);
    if (sourceRow < 0) {
        return -1;
    }
    return mapFromSource(_servers->index(sourceRow)).row();
}

bool ServerFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (_words.isEmpty() || !_servers || sourceParent.isValid()) {
        return true;
    }
    const ServerRow& row = _servers->rows().at(sourceRow);
    for (const QString& word : _words) {
        const bool found = row.name.contains(word, Qt::CaseInsensitive) ||
                           row.sourceHost.contains(word, Qt::CaseInsensitive) ||
                           row.countryCode.compare(word, Qt::CaseInsensitive) == 0 ||
                           row.protocol.contains(word, Qt::CaseInsensitive);
        if (!found) {
            return false;
        }
    }
    return true;
}

bool ServerFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (!_servers) {
        return left.row() < right.row();
    }
    const QList<ServerRow>& rows = _servers->rows();
    const int leftRank = groupRank(rows.at(left.row()).subscriptionId);
    const int rightRank = groupRank(rows.at(right.row()).subscriptionId);
    if (leftRank != rightRank) {
        return leftRank < rightRank;
    }
    return left.row() < right.row();
}

int ServerFilterModel::groupRank(const QString& subscriptionId) const {
    if (subscriptionId.isEmpty() || !_subscriptions) {
        return std::numeric_limits<int>::max();
    }
    const int rank = _subscriptions->indexOf(subscriptionId);
    // A server whose subscription is not (yet) listed stays just before the standalone ones.
    return rank >= 0 ? rank : std::numeric_limits<int>::max() - 1;
}

void ServerFilterModel::regroup() {
    if (_servers) {
        invalidate();
    }
}
