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
    QStringList words = text.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words != _words) {
        QList<bool> numbers;
        for (const QString& word : std::as_const(words)) {
            numbers.append(
                std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }));
        }
        // How many rows the new words show against how many are shown now: at least that
        // many rows come or go (exactly that many while a word is typed on or rubbed out).
        int shownAfter = 0;
        _verdicts.clear();
        if (words.isEmpty()) {
            // Nothing to compare any more: the folded texts go until the next word.
            std::vector<Folded>().swap(_folded);
            shownAfter = _servers ? int(_servers->rows().size()) : 0;
        } else if (_servers) {
            const QList<ServerRow>& rows = _servers->rows();
            _verdicts.resize(size_t(rows.size()));
            for (int i = 0; i < rows.size(); ++i) {
                const bool shown = matches(rows.at(i), foldedAt(i), words, numbers);
                _verdicts[size_t(i)] = shown;
                shownAfter += shown ? 1 : 0;
            }
        }
        const bool massive = std::abs(shownAfter - rowCount()) > _rowByRowUpTo;
        _words = std::move(words);
        _numbers = std::move(numbers);
        _verdictsHold = !_verdicts.empty();
        if (massive) {
            // Dropping the mapping is one layout change; the rows are filtered and grouped
            // again when next asked for.
            invalidate();
        } else {
            invalidateFilter();
        }
        _verdictsHold = false;
        _verdicts.clear();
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
    if (_verdictsHold && size_t(sourceRow) < _verdicts.size()) {
        return _verdicts[size_t(sourceRow)] != 0;
    }
    return matches(_servers->rows().at(sourceRow), foldedAt(sourceRow), _words, _numbers);
}

namespace {

// `text` case-folded; the same text when nothing changes (an address in lower case). Plain
// ASCII, which most names and addresses are, is lowered here without the Unicode tables.
QString folded(const QString& text) {
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    qsizetype first = 0;
    for (; first < size; ++first) {
        const char16_t c = chars[first].unicode();
        if (c >= 0x80) {
            return text.toCaseFolded();
        }
        if (c >= u'A' && c <= u'Z') {
            break;
        }
    }
    if (first == size) {
        return text;
    }
    QString out(text);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = data[i];
        if (c >= 0x80) {
            return text.toCaseFolded();
        }
        if (c >= u'A' && c <= u'Z') {
            data[i] = char16_t(c + (u'a' - u'A'));
        }
    }
    return out;
}

// The same text, by its data: the kept copy holds a reference to that data, so nothing can
// have changed it (literals, whose data is never freed, included).
bool sameText(const QString& kept, const QString& text) {
    return kept.constData() == text.constData() && kept.size() == text.size();
}

} // namespace

const ServerFilterModel::Folded& ServerFilterModel::foldedAt(int sourceRow) const {
    const QList<ServerRow>& rows = _servers->rows();
    if (_folded.size() != size_t(rows.size())) {
        // Rows came or went: the ones that moved are folded again (their texts are not the
        // ones kept at their new place).
        _folded.resize(size_t(rows.size()));
    }
    const ServerRow& row = rows.at(sourceRow);
    Folded& folded = _folded[size_t(sourceRow)];
    if (!sameText(folded.nameOf, row.name)) {
        folded.nameOf = row.name;
        folded.name = ::folded(row.name);
    }
    if (!sameText(folded.hostOf, row.sourceHost)) {
        folded.hostOf = row.sourceHost;
        folded.host = ::folded(row.sourceHost);
    }
    if (!sameText(folded.protocolOf, row.protocol)) {
        folded.protocolOf = row.protocol;
        folded.protocol = ::folded(row.protocol);
    }
    return folded;
}

bool ServerFilterModel::matches(const ServerRow& row, const Folded& folded,
                                const QStringList& words, const QList<bool>& numbers) {
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // A number ("Helsinki 12") is looked for in names only: nearly every address has
        // digits.
        const bool found = folded.name.contains(word) ||
                           (!numbers.at(i) && folded.host.contains(word)) ||
                           (row.countryCode.size() == word.size() &&
                            row.countryCode.compare(word, Qt::CaseInsensitive) == 0) ||
                           folded.protocol.contains(word);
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
    // The ranks in hand answer for every subscription they know (a sort asks thousands of
    // times); a change of places among those is taken up by onStateChanged(). Only an id
    // they do not know yet reads the state's list again.
    auto found = _rank.constFind(subscriptionId);
    if (found == _rank.constEnd()) {
        readOrder();
        found = _rank.constFind(subscriptionId);
    }
    // A server whose subscription is not stored stays just before the standalone ones.
    return found != _rank.constEnd() ? *found : std::numeric_limits<int>::max() - 1;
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
