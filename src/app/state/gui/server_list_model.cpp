/*
 * Turns the application state's servers into list rows and tells views only what differs from the
 * rows they already have. Each state or language change runs update(), which takes one of two
 * paths: if the servers and the empty subscriptions are the same, updateValues() refills just the
 * rows whose readings moved; otherwise a whole new list is built, put in place and compared row by
 * row. Both paths fill rows through fillDynamic(), which reads the titles, latencies and selection
 * kept in the model, so those must be stored before a row is filled.
 */
#include "server_list_model.h"

#include "features/profiles/flag_emoji.h"
#include "l10n/l10n.h"
#include "state/app_state.h"

#include <QSet>

namespace {

// An empty optional becomes an invalid QVariant, so a missing latency stays distinct from a
// latency of 0.
QVariant variantOf(const std::optional<int>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant variantOf(const std::optional<QDateTime>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

ServerListModel::ServerListModel(AppState& state, QObject* parent)
    : RowListModel(&ServerRow::profileId, parent), _state(state) {
    connect(&_state, &AppState::changed, this, &ServerListModel::update);
    // Subscription titles fall back to a word of the interface language.
    connect(&L10n::instance(), &L10n::changed, this, &ServerListModel::update);
    // Fills the rows at construction, without waiting for the first change signal.
    update();
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ServerRow& row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case ProfileIdRole:
        // A placeholder's id serves only to tell rows apart inside the list, so views get an empty
        // id instead of one that names no server.
        return row.placeholder ? QString() : row.profileId;
    case CountryCodeRole:
        return row.countryCode;
    case ProtocolRole:
        return row.protocol;
    case SubscriptionIdRole:
        return row.subscriptionId;
    case SubscriptionTitleRole:
        return row.subscriptionTitle;
    case LatencyRole:
        return variantOf(row.latency);
    case ProbingRole:
        return row.probing;
    case SelectedRole:
        return row.selected;
    case ExpiryRole:
        return variantOf(row.expiry);
    case HostRole:
        return row.sourceHost;
    case StandaloneRole:
        return row.subscriptionId.isEmpty();
    case GroupRole:
        return row.subscriptionId.isEmpty() ? QStringLiteral("standalone") : row.subscriptionId;
    case PlaceholderRole:
        return row.placeholder;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
    return {
        {ProfileIdRole, "profileId"},
        {NameRole, "name"},
        {CountryCodeRole, "countryCode"},
        {ProtocolRole, "protocol"},
        {SubscriptionIdRole, "subscriptionId"},
        {SubscriptionTitleRole, "subscriptionTitle"},
        {LatencyRole, "latency"},
        {ProbingRole, "probing"},
        {SelectedRole, "selected"},
        {ExpiryRole, "expiry"},
        {HostRole, "host"},
        {StandaloneRole, "standalone"},
        {GroupRole, "group"},
        {PlaceholderRole, "placeholder"},
    };
}

// Builds a row from nothing. The source fields keep the inputs of the texts for rowAgainFor() to
// compare later, and fillDynamic() comes last because it looks things up by the row's profileId
// and subscriptionId.
ServerRow ServerListModel::rowFor(const Profile& profile) const {
    ServerRow row;
    row.profileId = profile.id();
    row.name = displayNameFor(profile);
    row.countryCode = countryCodeFor(profile).value_or(QString());
    row.protocol = protocolLabel(profile.protocol());
    row.subscriptionId = profile.subscriptionId().value_or(QString());
    row.expiry = profile.expiresAt();
    row.sourceName = profile.name();
    row.sourceHost = profile.host();
    row.sourceProtocol = profile.protocol();
    fillDynamic(row, profile);
    return row;
}

// The id is made from the subscription's, so "s1" gives "empty subscription s1": several
// placeholders stay distinct, and each is recognised again at the next update.
ServerRow ServerListModel::placeholderFor(const QString& subscriptionId) {
    ServerRow row;
    // Not a form a server's id takes: the row's id in the list only.
    row.profileId = QStringLiteral("empty subscription ") + subscriptionId;
    row.subscriptionId = subscriptionId;
    row.placeholder = true;
    return row;
}

QStringList ServerListModel::emptyOf(const QList<Subscription>& subscriptions,
                                     const QList<Profile>& profiles) {
    QStringList empty;
    // Without subscriptions none can be empty, so the walk over all the servers is spared.
    if (subscriptions.isEmpty()) {
        return empty;
    }
    QSet<QString> used;
    for (const Profile& profile : profiles) {
        if (const std::optional<QString> id = profile.subscriptionId()) {
            used.insert(*id);
        }
    }
    // With subscriptions A, B, C and servers in A and C only, the result is B.
    for (const Subscription& subscription : subscriptions) {
        if (!used.contains(subscription.id())) {
            empty.append(subscription.id());
        }
    }
    return empty;
}

// Looks the server up by its id in the rows as they stand now, so it must run before placeRows()
// changes them.
ServerRow ServerListModel::rowAgainFor(const Profile& profile) const {
    const auto old = _rowOf.constFind(profile.id());
    if (old == _rowOf.constEnd()) {
        return rowFor(profile);
    }
    const ServerRow& before = _rows.at(*old);
    if (before.sourceName != profile.name() || before.sourceHost != profile.host() ||
        before.sourceProtocol != profile.protocol()) {
        return rowFor(profile);
    }
    // Starts from a copy, which keeps the name, country code and protocol label. The subscription
    // and expiry are not part of the comparison above, so they are taken from the profile again.
    ServerRow row = before;
    row.subscriptionId = profile.subscriptionId().value_or(QString());
    row.expiry = profile.expiresAt();
    fillDynamic(row, profile);
    return row;
}

void ServerListModel::fillDynamic(ServerRow& row, const Profile& profile) const {
    row.subscriptionTitle = _titles.value(row.subscriptionId);
    // A server without an entry gets no latency rather than the 0 a plain value() lookup would
    // give.
    const auto latency = _latencies.constFind(row.profileId);
    row.latency = latency != _latencies.constEnd() ? std::optional<int>(*latency) : std::nullopt;
    row.probing = _state.isProbing(row.profileId);
    // A server picked by the core's automatic choice is not marked as picked by the user.
    row.selected =
        row.profileId == _selectedId && !(_selectionIsAutomatic && !profile.isStandalone());
}

// Names the roles whose values differ between two versions of a row. A field newly served by
// data() needs a comparison here too, or its changes are not reported.
QList<int> ServerListModel::changedRoles(const ServerRow& before, const ServerRow& after) const {
    QList<int> roles;
    if (before.name != after.name) {
        roles << NameRole << Qt::DisplayRole;
    }
    if (before.countryCode != after.countryCode) {
        roles << CountryCodeRole;
    }
    if (before.protocol != after.protocol) {
        roles << ProtocolRole;
    }
    if (before.subscriptionId != after.subscriptionId) {
        // All three roles are worked out from subscriptionId in data(), so they change together.
        roles << SubscriptionIdRole << StandaloneRole << GroupRole;
    }
    if (before.sourceHost != after.sourceHost) {
        roles << HostRole;
    }
    if (before.subscriptionTitle != after.subscriptionTitle) {
        roles << SubscriptionTitleRole;
    }
    if (before.latency != after.latency) {
        roles << LatencyRole;
    }
    if (before.probing != after.probing) {
        roles << ProbingRole;
    }
    if (before.selected != after.selected) {
        roles << SelectedRole;
    }
    if (before.expiry != after.expiry) {
        roles << ExpiryRole;
    }
    return roles;
}

void ServerListModel::update() {
    const QList<Profile> profiles = _state.profiles();
    QHash<QString, QString> titles;
    for (const Subscription& subscription : _state.subscriptions()) {
        titles.insert(subscription.id(), subscription.displayTitle());
    }
    const QMap<QString, int> latencies = _state.latencyMs();
    const std::optional<Profile>& selected = _state.selectedProfile();
    const QString selectedId = selected ? selected->id() : QString();
    const bool automatic = _state.autoSelect();

    const QList<Subscription> subscriptions = _state.subscriptions();
    // isSharedWith() compares the lists' storage, not their contents, so it costs the same for any
    // length. The row count must fit as well: 3 servers and 1 empty subscription need 4 rows.
    const bool sameProfiles =
        profiles.isSharedWith(_profiles) && _rows.size() == profiles.size() + _empty.size();
    QStringList empty = _empty;
    if (!sameProfiles || !subscriptions.isSharedWith(_subscriptions)) {
        // A subscription added without servers leaves the profile list as it was but changes this
        // result, which leads to the full path below.
        empty = emptyOf(subscriptions, profiles);
    }
    _subscriptions = subscriptions;
    if (sameProfiles && empty == _empty) {
        updateValues(profiles, titles, latencies, selectedId, automatic);
        return;
    }
    // Stored before the rows are built, since fillDynamic() reads these members and not the local
    // values.
    _empty = empty;
    _titles = titles;
    _latencies = latencies;
    _selectedId = selectedId;
    _selectionIsAutomatic = automatic;

    QList<ServerRow> next;
    next.reserve(profiles.size());
    for (const Profile& profile : profiles) {
        next.append(rowAgainFor(profile));
    }
    // Placeholders go after all servers, so row i belongs to profile i; updateValues() depends on
    // that.
    for (const QString& id : std::as_const(_empty)) {
        next.append(placeholderFor(id));
    }
    if (placeRows(next)) {
        emit countChanged();
    }
    _profiles = profiles;

    // The rows now stand where the new list has them: pass on what changed in each.
    for (int i = 0; i < next.size(); ++i) {
        // The new rows are not read again, so each can be moved out.
        passOn(i, std::move(next[i]));
    }
}

// Expects row i to stand for profiles.at(i). It first marks rows by comparing the new readings
// with the members, which still hold the previous ones, then stores the new readings and refills
// the marked rows.
void ServerListModel::updateValues(const QList<Profile>& profiles,
                                   const QHash<QString, QString>& titles,
                                   const QMap<QString, int>& latencies, const QString& selectedId,
                                   bool automatic) {
    // The same servers in the same order: only the rows whose latency, selection, title or
    // measuring state moved are looked at again (a measurement of ten thousand servers
    // sends a change notification per server).
    std::vector<bool> touched(_rows.size(), titles != _titles);
    const auto touch = [&](const QString& id) {
        const auto row = _rowOf.constFind(id);
        // An id without a row is passed over, such as the empty id when nothing is selected.
        if (row != _rowOf.constEnd()) {
            touched[*row] = true;
        }
    };
    // Both maps are sorted by key, so one walk over the two finds every difference. From {a: 40,
    // b: 50} to {b: 55, c: 60}, a is touched as removed, b as changed and c as added.
    if (!latencies.isSharedWith(_latencies)) {
        auto before = _latencies.cbegin();
        auto after = latencies.cbegin();
        while (before != _latencies.cend() || after != latencies.cend()) {
            // The end checks come before key() is called, because an end iterator has no key to
            // read.
            if (after == latencies.cend() ||
                (before != _latencies.cend() && before.key() < after.key())) {
                touch((before++).key());
            } else if (before == _latencies.cend() || after.key() < before.key()) {
                touch((after++).key());
            } else {
                if (before.value() != after.value()) {
                    touch(before.key());
                }
                ++before;
                ++after;
            }
        }
    }
    if (selectedId != _selectedId || automatic != _selectionIsAutomatic) {
        // The previous row may lose its mark and the new one may gain it. When only the automatic
        // flag changed, both ids are the same row.
        touch(_selectedId);
        touch(selectedId);
    }
    // Replaced only now that the comparisons are done, and before refresh(), which fills rows from
    // these members.
    _titles = titles;
    _latencies = latencies;
    _selectedId = selectedId;
    _selectionIsAutomatic = automatic;
    const auto refresh = [&](int i) {
        ServerRow row = _rows.at(i);
        fillDynamic(row, profiles.at(i));
        passOn(i, std::move(row));
    };
    // The placeholders after the servers have nothing that changes.
    qsizetype marked = 0;
    for (int i = 0; i < profiles.size(); ++i) {
        if (touched[i]) {
            refresh(i);
        }
        // Counted after the refresh, so a row refilled in this pass counts with its new state.
        marked += _rows.at(i).probing ? 1 : 0;
    }
    // A measurement's result comes with its latency (the row is touched above); only when
    // the rows marked as measured no longer add up to the servers being measured (one
    // started, or ended without a new value) is every row asked again.
    if (marked == _state.probingCount()) {
        return;
    }
    // With three rows marked while the state measures two servers, this finds the row whose
    // measurement ended. Touched rows are skipped because they were refilled just above.
    for (int i = 0; i < profiles.size(); ++i) {
        if (!touched[i] && _state.isProbing(_rows.at(i).profileId) != _rows.at(i).probing) {
            refresh(i);
        }
    }
}
