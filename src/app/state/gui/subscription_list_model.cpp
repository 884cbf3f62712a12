/*
 * Turns the stored subscriptions into list rows and passes on only what changed in them. Each
 * state or language change runs update(), which builds every row anew from the state, puts the
 * rows in place and then hands each one on to be compared with the row shown before. Only the
 * servers per subscription are kept between updates, since counting them means walking the whole
 * server list.
 */
#include "subscription_list_model.h"

#include "l10n/l10n.h"
#include "state/app_state.h"

namespace {

// An empty optional becomes an invalid QVariant, so traffic that is not known stays distinct from
// 0 bytes.
template <typename T> QVariant variantOf(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

SubscriptionListModel::SubscriptionListModel(AppState& state, QObject* parent)
    : RowListModel(&SubscriptionRow::subscriptionId, parent), _state(state) {
    connect(&_state, &AppState::changed, this, &SubscriptionListModel::update);
    // Titles fall back to a word of the interface language.
    connect(&L10n::instance(), &L10n::changed, this, &SubscriptionListModel::update);
    update();
}

QVariant SubscriptionListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SubscriptionRow& row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubscriptionIdRole:
        return row.subscriptionId;
    case ServerCountRole:
        return row.serverCount;
    case RefreshingRole:
        return row.refreshing;
    case LastErrorRole:
        return variantOf(row.lastError);
    case ExpiryRole:
        return variantOf(row.expiry);
    case UsedRole:
        return variantOf(row.used);
    case TotalRole:
        return variantOf(row.total);
    case SelectedRole:
        return row.selected;
    case ProviderUrlRole:
        return row.providerUrl;
    case UpdatedAtRole:
        return variantOf(row.updatedAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> SubscriptionListModel::roleNames() const {
    return {
        {SubscriptionIdRole, "subscriptionId"},
        {TitleRole, "title"},
        {ServerCountRole, "serverCount"},
        {RefreshingRole, "refreshing"},
        {LastErrorRole, "lastError"},
        {ExpiryRole, "expiry"},
        {UsedRole, "used"},
        {TotalRole, "total"},
        {SelectedRole, "selected"},
        {ProviderUrlRole, "providerUrl"},
        {UpdatedAtRole, "updatedAt"},
    };
}

// Names the roles whose values differ between two versions of a row. A field newly served by
// data() needs a comparison here too, or its changes are not reported.
QList<int> SubscriptionListModel::changedRoles(const SubscriptionRow& before,
                                               const SubscriptionRow& after) const {
    QList<int> roles;
    if (before.title != after.title) {
        // data() answers both roles with the title, so both are reported.
        roles << TitleRole << Qt::DisplayRole;
    }
    if (before.serverCount != after.serverCount) {
        roles << ServerCountRole;
    }
    if (before.refreshing != after.refreshing) {
        roles << RefreshingRole;
    }
    if (before.lastError != after.lastError) {
        roles << LastErrorRole;
    }
    if (before.expiry != after.expiry) {
        roles << ExpiryRole;
    }
    if (before.used != after.used) {
        roles << UsedRole;
    }
    if (before.total != after.total) {
        roles << TotalRole;
    }
    if (before.selected != after.selected) {
        roles << SelectedRole;
    }
    if (before.providerUrl != after.providerUrl) {
        roles << ProviderUrlRole;
    }
    if (before.updatedAt != after.updatedAt) {
        roles << UpdatedAtRole;
    }
    return roles;
}

void SubscriptionListModel::update() {
    // Counted again only when the server list itself changed.
    const QList<Profile> profiles = _state.profiles();
    // The kept copy lets isSharedWith() recognise an unchanged list without reading it. While
    // there are no rows, the counts are made again regardless.
    if (!profiles.isSharedWith(_profiles) || _rows.isEmpty()) {
        _serverCounts.clear();
        for (const Profile& profile : profiles) {
            // Standalone servers belong to no subscription, so this check must come before
            // subscriptionId() is dereferenced.
            if (!profile.isStandalone()) {
                ++_serverCounts[*profile.subscriptionId()];
            }
        }
        _profiles = profiles;
    }
    const QHash<QString, int>& serverCounts = _serverCounts;
    const std::optional<Profile>& selected = _state.selectedProfile();
    // The subscription that automatic selection works in, or empty when there is none. With it on
    // and a server of "s1" selected, the row "s1" is marked; with a standalone server selected, no
    // row is.
    const QString automaticFor = selected && _state.autoSelect() && !selected->isStandalone()
                                     ? *selected->subscriptionId()
                                     : QString();

    QList<SubscriptionRow> next;
    for (const Subscription& subscription : _state.subscriptions()) {
        const SubscriptionMeta& meta = subscription.meta();
        SubscriptionRow row;
        row.subscriptionId = subscription.id();
        row.title = subscription.displayTitle();
        // A subscription without servers has no entry in the counts, and value() then gives 0.
        row.serverCount = serverCounts.value(subscription.id());
        row.refreshing = _state.isRefreshing(subscription.id());
        row.lastError = subscription.lastError();
        row.expiry = meta.expiresAt;
        // One known direction is enough: 300 bytes up and no figure for down gives 300. With
        // neither known, the field stays empty instead of claiming 0.
        if (meta.uploadBytes || meta.downloadBytes) {
            row.used = meta.uploadBytes.value_or(0) + meta.downloadBytes.value_or(0);
        }
        row.total = meta.totalBytes;
        row.selected = !automaticFor.isEmpty() && automaticFor == subscription.id();
        row.providerUrl = meta.webPageUrl.value_or(meta.supportUrl.value_or(QString()));
        row.updatedAt = subscription.lastUpdatedAt();
        next.append(std::move(row));
    }
    // Rows are put in place first, so that index i below means the same subscription in the model
    // and in the new list.
    if (placeRows(next)) {
        emit countChanged();
    }
    for (int i = 0; i < next.size(); ++i) {
        // The new rows are not read again after this, so each can be moved out.
        passOn(i, std::move(next[i]));
    }
}
