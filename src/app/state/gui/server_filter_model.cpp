#include "server_filter_model.h"

#include "server_list_model.h"
#include "state/app_state.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

ServerFilterModel::ServerFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // Only a server's subscription decides where it stands: latencies and selection changes
    // pass straight through, without looking at the order again.
    setSortRole(ServerListModel::SubscriptionIdRole);
    setFilterRole(ServerListModel::NameRole);
    setDynamicSortFilter(true);
    const auto moved = [this] {
        ++_revision;
        emit countChanged();
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, moved);
    connect(this, &QAbstractItemModel::rowsRemoved, this, moved);
    connect(this, &QAbstractItemModel::modelReset, this, moved);
    connect(this, &QAbstractItemModel::layoutChanged, this, moved);
}

void ServerFilterModel::setServers(ServerListModel* servers) {
    if (_servers == servers) {
        return;
    }
    if (_servers) {
        disconnect(&_servers->state(), nullptr, this, nullptr);
    }
    _servers = servers;
    _orderSource.clear();
    _rank.clear();
    if (_servers) {
        readOrder();
        connect(&_servers->state(), &AppState::changed, this, &ServerFilterModel::onStateChanged);
    }
    setSourceModel(servers);
    sort(0);
    emit serversChanged();
}

void ServerFilterModel::setFilterText(const QString& text) {
    if (_filterText == text) {
        return;
    }
    _filterText = text;
    QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words != _words) {
        QList<bool> numbers;
        for (const QString& word : std::as_const(words)) {
            numbers.append(
                std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }));
        }
        // How many rows the new words show against how many are shown now: at least that
        // many rows come or go (exactly that many while a word is typed on or rubbed out).
        int shownAfter = 0;
        if (_servers) {
            for (const ServerRow& row : _servers->rows()) {
                shownAfter += matches(row, words, numbers) ? 1 : 0;
            }
        }
        const bool massive = std::abs(shownAfter - rowCount()) > _rowByRowUpTo;
        _words = std::move(words);
        _numbers = std::move(numbers);
        if (massive) {
            // Dropping the mapping is one layout change; the rows are filtered and grouped
            // again when next asked for.
            invalidate();
        } else {
            invalidateFilter();
        }
    }
    emit filterTextChanged();
}

void ServerFilterModel::setRowByRowUpTo(int rows) {
    if (_rowByRowUpTo != rows) {
        _rowByRowUpTo = rows;
        emit rowByRowUpToChanged();
    }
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

QString ServerFilterModel::groupAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return index(row, 0).data(ServerListModel::GroupRole).toString();
}

bool ServerFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (_words.isEmpty() || !_servers || sourceParent.isValid()) {
        return true;
    }
    return matches(_servers->rows().at(sourceRow), _words, _numbers);
}

bool ServerFilterModel::matches(const ServerRow& row, const QStringList& words,
                                const QList<bool>& numbers) {
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // A number ("Helsinki 12") is looked for in names only: nearly every address has
        // digits.
        const bool found = row.name.contains(word, Qt::CaseInsensitive) ||
                           (!numbers.at(i) && row.sourceHost.contains(word, Qt::CaseInsensitive)) ||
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
    const QString& leftId = rows.at(left.row()).subscriptionId;
    const QString& rightId = rows.at(right.row()).subscriptionId;
    // Most comparisons are between servers of one group: no ranks needed for those.
    if (leftId != rightId) {
        const int leftRank = groupRank(leftId);
        const int rightRank = groupRank(rightId);
        if (leftRank != rightRank) {
            return leftRank < rightRank;
        }
    }
    return left.row() < right.row();
}

int ServerFilterModel::groupRank(const QString& subscriptionId) const {
    if (subscriptionId.isEmpty()) {
        return std::numeric_limits<int>::max();
    }
    readOrder();
    // A server whose subscription is not stored stays just before the standalone ones.
    return _rank.value(subscriptionId, std::numeric_limits<int>::max() - 1);
}

bool ServerFilterModel::readOrder() const {
    if (!_servers) {
        return false;
    }
    const QList<Subscription> subscriptions = _servers->state().subscriptions();
    if (subscriptions.isSharedWith(_orderSource) && subscriptions.size() == _orderSource.size()) {
        return false;
    }
    QHash<QString, int> rank;
    rank.reserve(subscriptions.size());
    for (int i = 0; i < subscriptions.size(); ++i) {
        rank.insert(subscriptions.at(i).id(), i);
    }
    // Did two subscriptions that were both there before change places?
    bool moved = false;
    int last = -1;
    for (const Subscription& subscription : std::as_const(_orderSource)) {
        const auto found = rank.constFind(subscription.id());
        if (found != rank.constEnd()) {
            moved = moved || *found < last;
            last = *found;
        }
    }
    _orderSource = subscriptions;
    _rank = std::move(rank);
    _regroup = _regroup || moved;
    return moved;
}

void ServerFilterModel::onStateChanged() {
    // New subscriptions come first or last and removed ones take their rows with them: only
    // a change of places among the others sorts the list again.
    readOrder();
    if (_regroup) {
        _regroup = false;
        invalidate();
    }
}
