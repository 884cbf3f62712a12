/*
 * Turns the application state into plain values that screens can bind to. Each change notification
 * of the state, and each change of language, runs one full recomputation, which compares every
 * derived value with the stored one and signals only the differences. Requests from the screens go
 * the other way: they are handed to the state, mostly as detached coroutines, so the caller does
 * not wait for them. The core files check runs apart from this cycle and uses a generation number
 * to drop outdated answers.
 */
#include "app_state_view.h"

#include "core_files.h"
#include "server_list_model.h"
#include "subscription_list_model.h"

#include "features/profiles/flag_emoji.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "utils/async.h"

#include <QDesktopServices>

#include <algorithm>

namespace {

// An empty optional becomes an invalid QVariant, which QML sees as undefined, so an unknown value
// stays distinct from 0.
QVariant variantOf(const std::optional<int>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant variantOf(const std::optional<qint64>& value) {
    return value ? QVariant(*value) : QVariant();
}

// The smallest latency among the servers that answered; nothing when none did.
std::optional<int> bestLatency(const QList<Profile>& servers, const QMap<QString, int>& latencies) {
    std::optional<int> best;
    for (const Profile& server : servers) {
        const auto found = latencies.constFind(server.id());
        // Negative entries do not count as an answer, while 0 does. With latencies 120, -1 and 80
        // the result is 80; with only -1 it stays empty.
        if (found != latencies.constEnd() && *found >= 0 && (!best || *found < *best)) {
            best = *found;
        }
    }
    return best;
}

// Builds the card from the selection the caller considers usable. Without one the default summary
// is returned, whose kind is "none".
ServerSummary summaryOf(const AppState& state, const std::optional<Profile>& selected) {
    ServerSummary summary;
    if (!selected) {
        return summary;
    }
    const std::optional<Subscription> subscription = state.subscriptionOf(selected);
    const QMap<QString, int> latencies = state.latencyMs();
    // Automatic mode describes the whole subscription instead of one server, so name, country and
    // protocol stay empty. The standalone test must come before the subscription id is
    // dereferenced.
    if (state.autoSelect() && !selected->isStandalone()) {
        const QList<Profile> servers = state.profilesOf(*selected->subscriptionId());
        summary.kind = QStringLiteral("auto");
        summary.serverCount = int(servers.size());
        summary.subscriptionTitle = subscription ? subscription->displayTitle() : QString();
        summary.latency = bestLatency(servers, latencies);
        return summary;
    }
    summary.kind = QStringLiteral("server");
    summary.name = displayNameFor(*selected);
    summary.countryCode = countryCodeFor(*selected).value_or(QString());
    summary.protocol = protocolLabel(selected->protocol());
    summary.subscriptionTitle = subscription ? subscription->displayTitle() : QString();
    // Unlike in bestLatency, a negative measurement is passed on as it is; only a server without
    // an entry leaves the latency empty.
    const auto found = latencies.constFind(selected->id());
    if (found != latencies.constEnd()) {
        summary.latency = *found;
    }
    return summary;
}

SubscriptionLineInputs lineOf(const AppState& state, const std::optional<Profile>& selected) {
    SubscriptionLineInputs line;
    if (!selected) {
        return line;
    }
    line.expiry = selected->expiresAt();
    const std::optional<Subscription> subscription = state.subscriptionOf(selected);
    if (!subscription) {
        return line;
    }
    const SubscriptionMeta& meta = subscription->meta();
    line.subscriptionId = subscription->id();
    // The subscription's expiry wins over the server's own, which remains as the fallback when the
    // subscription reports none.
    if (meta.expiresAt) {
        line.expiry = meta.expiresAt;
    }
    // One reported direction is enough, and the other counts as 0: no upload and 500 bytes of
    // download give 500. With neither reported, the usage stays empty instead of claiming 0.
    if (meta.uploadBytes || meta.downloadBytes) {
        line.used = meta.uploadBytes.value_or(0) + meta.downloadBytes.value_or(0);
    }
    line.total = meta.totalBytes;
    return line;
}

// Stores the value and tells whether it differed. The field is already updated when the caller
// emits its signal, so a slot that reads it back gets the new value.
template <typename T> bool assign(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

AppStateView::AppStateView(AppState& state, VpnService& vpn, QObject* parent)
    : QObject(parent), _state(state), _vpn(vpn), _servers(new ServerListModel(state, this)),
      _subscriptions(new SubscriptionListModel(state, this)) {
    // The recomputation has to come first, so that listeners of changed() find every property up
    // to date.
    connect(&_state, &AppState::changed, this, [this] {
        recompute();
        emit changed();
    });
    // Subscription titles fall back to a word of the interface language.
    connect(&L10n::instance(), &L10n::changed, this, &AppStateView::recompute);
    // Without this first run the fields would keep their defaults until the state next changes.
    recompute();
    checkCoreFiles();
}

AppStateView::~AppStateView() = default;

QVariant AppStateView::summaryLatency() const {
    return variantOf(_summary.latency);
}

QVariant AppStateView::lineExpiry() const {
    return _line.expiry ? QVariant(*_line.expiry) : QVariant();
}

QVariant AppStateView::lineUsed() const {
    return variantOf(_line.used);
}

QVariant AppStateView::lineTotal() const {
    return variantOf(_line.total);
}

// Groups are updated and signalled one after another, so a slot called directly by an early signal
// can still read old values of a later group, such as the summary during powerStateChanged. Code
// that needs all of them consistent should listen to changed().
void AppStateView::recompute() {
    const int serverCount = int(_state.profiles().size());
    const std::optional<Profile>& selected = _state.selectedProfile();
    // A server without its key text cannot be connected to: it counts as no selection.
    const bool usable = selected && !selected->rawKey().isEmpty();
    const std::optional<Profile> shown = usable ? selected : std::nullopt;

    if (assign(_powerState, int(powerStateOf(serverCount > 0, _state.status())))) {
        emit powerStateChanged();
    }
    if (assign(_status, int(_state.status()))) {
        emit statusChanged();
    }
    // Counted again only when the server list itself changed (latencies arrive one by one).
    const QList<Profile> profiles = _state.profiles();
    bool counts = false;
    // The kept copy shares its buffer with the state's list, and a shared list detaches before it
    // is modified, so a different buffer means the servers may have changed. Two empty lists at
    // the start match, and the initial count of 0 is already right.
    if (!profiles.isSharedWith(_countedProfiles) || profiles.size() != _countedProfiles.size()) {
        int standalone = 0;
        for (const Profile& profile : profiles) {
            standalone += profile.isStandalone() ? 1 : 0;
        }
        _countedProfiles = profiles;
        counts = assign(_standaloneCount, standalone);
    }
    // The standalone count shares this signal and can change alone: if one of two standalone
    // servers gives way to a subscription's server, the total stays the same but the signal is
    // still needed.
    if (assign(_serverCount, serverCount) || counts) {
        emit serverCountChanged();
    }
    if (assign(_probing, _state.latency().isProbingAny())) {
        emit probingChanged();
    }
    const QList<Subscription> subscriptions = _state.subscriptions();
    const bool refreshing =
        std::any_of(subscriptions.begin(), subscriptions.end(),
                    [&](const Subscription& s) { return _state.isRefreshing(s.id()); });
    if (assign(_refreshing, refreshing)) {
        emit refreshingChanged();
    }
    // The id follows the raw selection, even for a server without key text; only the usable flag
    // tells them apart. Joining with |= rather than || makes sure every assignment runs.
    bool selection = assign(_selectedId, selected ? selected->id() : QString());
    selection |= assign(_autoSelect, _state.autoSelect());
    selection |= assign(_usable, usable);
    if (selection) {
        emit selectionChanged();
    }
    if (assign(_summary, summaryOf(_state, shown))) {
        emit summaryChanged();
    }
    QString labelKind = QStringLiteral("none");
    QString labelName;
    if (shown) {
        // The same condition as in summaryOf, which keeps the label and the summary card in
        // agreement.
        if (_state.autoSelect() && !shown->isStandalone()) {
            labelKind = QStringLiteral("auto");
        } else {
            labelKind = QStringLiteral("name");
            labelName = displayNameFor(*shown);
        }
    }
    bool label = assign(_labelKind, labelKind);
    label |= assign(_labelName, labelName);
    if (label) {
        emit serverLabelChanged();
    }
    if (assign(_line, lineOf(_state, shown))) {
        emit lineChanged();
    }
}

void AppStateView::setCoreFiles(const QString& value) {
    if (assign(_coreFiles, value)) {
        emit coreFilesChanged();
    }
}

void AppStateView::checkCoreFiles() {
    // Only the latest check answers; an earlier one still running is ignored when it ends.
    ++_coreFilesGeneration;
    // Going through "pending" lets a repeated check signal again even when its answer is the same
    // as before.
    setCoreFiles(QStringLiteral("pending"));
    detach(runCoreFilesCheck(QPointer<AppStateView>(this), _coreFilesGeneration));
}

// Static, with a guarded pointer, because the view may be destroyed while the check is suspended.
// If check 2 starts while check 1 is running, the answer of 1 finds generation 2 and is dropped,
// and the value stays "pending" until 2 ends.
QCoro::Task<> AppStateView::runCoreFilesCheck(QPointer<AppStateView> self, quint64 generation) {
    const bool present = co_await CoreFiles::present();
    if (self && self->_coreFilesGeneration == generation) {
        self->setCoreFiles(present ? QStringLiteral("present") : QStringLiteral("missing"));
    }
}

void AppStateView::selectServer(const QString& profileId) {
    const QList<Profile> profiles = _state.profiles();
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const Profile& p) { return p.id() == profileId; });
    if (found != profiles.end()) {
        detach(_state.switchToProfile(*found));
    }
}

void AppStateView::selectAuto(const QString& subscriptionId) {
    detach(_state.selectAuto(subscriptionId));
}

void AppStateView::probeAll() {
    detach(_state.probeLatencies(_state.profiles()));
}

void AppStateView::refreshDue() {
    detach(_state.refreshDueSubscriptions());
}

void AppStateView::refreshSubscription(const QString& subscriptionId) {
    detach(_state.refreshSubscription(subscriptionId));
}

void AppStateView::refreshAll() {
    for (const Subscription& subscription : _state.subscriptions()) {
        // A subscription already being downloaded is left alone, so no second download of it is
        // started from here.
        if (!_state.isRefreshing(subscription.id())) {
            detach(_state.refreshSubscription(subscription.id()));
        }
    }
}

void AppStateView::removeSubscription(const QString& subscriptionId) {
    detach(_state.removeSubscription(subscriptionId));
}

QString AppStateView::removeServer(const QString& profileId) {
    // This local copy keeps its own hold on the data, so removing the server from the state does
    // not invalidate the iterator.
    const QList<Profile> profiles = _state.profiles();
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const Profile& p) { return p.id() == profileId; });
    if (found == profiles.end()) {
        return {};
    }
    const QString name = displayNameFor(*found);
    _state.removeProfile(profileId);
    return name;
}

QUrl AppStateView::providerSiteOf(const std::optional<QString>& webPage,
                                  const std::optional<QString>& support) {
    // The support page is used only when no web page is given at all. A web page that is present
    // but refused below yields an empty address, not the support page.
    const std::optional<QString>& text = webPage ? webPage : support;
    if (!text) {
        return {};
    }
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return {};
    }
    return url;
}

bool AppStateView::openProviderSite(const QString& subscriptionId) {
    for (const Subscription& subscription : _state.subscriptions()) {
        if (subscription.id() == subscriptionId) {
            const QUrl url =
                providerSiteOf(subscription.meta().webPageUrl, subscription.meta().supportUrl);
            // An empty address never reaches the desktop service, and the service's own refusal is
            // also reported as false.
            return !url.isEmpty() && QDesktopServices::openUrl(url);
        }
    }
    return false;
}
