/*
 * Signs the user in to the service's account, holds the token and the account's keys, and keeps
 * the app's subscriptions in step with those keys. A sign-in, a forced refresh and a location
 * change all lead into sync(), which plans against the ids remembered from last time, imports and
 * removes subscriptions, and then saves the new ids. Calls that need the token go through one
 * wrapper that turns a 401 into a local sign-out. Nearly every method is a coroutine that can be
 * overtaken while it waits, so after a wait the code checks that the object still exists and,
 * where it matters, that the token or the sign-in attempt is still the one it began with.
 */
#include "features/account/account_controller.h"

#include "config/build_settings.h"
#include "features/profiles/flag_emoji.h"
#include "features/subscriptions/subscription.h"
#include "l10n/l10n.h"
#include "platform/secret_store.h"
#include "state/app_state.h"
#include "storage/kv_store.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/logger.h"

#include <QPointer>

#include <QCoroTimer>

#include <algorithm>

namespace {

QString tokenEntry() {
    return QString::fromLatin1(AccountController::tokenKey);
}

QString storeKey(const char* key) {
    return QString::fromLatin1(key);
}

// "account_subscription_ids": a JSON list of strings; anything else reads as none.
QSet<QString> readKnownIds(const KvStore& store) {
    QSet<QString> ids;
    const std::optional<QByteArray> text =
        store.getStringUtf8(storeKey(AccountController::knownIdsKey));
    if (!text) {
        return ids;
    }
    // With the last argument false, malformed text gives a discarded value instead of an
    // exception, so a damaged entry cannot stop load().
    const Json json = Json::parse(text->constBegin(), text->constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return ids;
    }
    for (const Json& id : json) {
        // One element of the wrong type rejects the whole list, including the ids already
        // collected, so the caller never works from part of it.
        if (!id.is_string()) {
            return {};
        }
        ids.insert(id.get<QString>());
    }
    return ids;
}

// "account_key_by_subscription": a JSON object of numbers; anything else reads as empty.
QHash<QString, qint64> readKeyBySubscription(const KvStore& store) {
    QHash<QString, qint64> map;
    const std::optional<QByteArray> text =
        store.getStringUtf8(storeKey(AccountController::keyBySubscriptionKey));
    if (!text) {
        return map;
    }
    const Json json = Json::parse(text->constBegin(), text->constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return map;
    }
    for (const auto& [id, value] : json.items()) {
        if (!value.is_number()) {
            return {};
        }
        // The range test comes before the conversion because turning a double outside the 64-bit
        // range into qint64 is undefined; 9.2e18 lies just under 2^63. The condition is written as
        // a negation so that NaN, which fails both comparisons, is rejected too. A stored 1e19
        // therefore empties the whole map.
        const double number = value.get<double>();
        if (!(number > -9.2e18 && number < 9.2e18)) {
            return {};
        }
        // Integers are read directly because a double cannot hold each integer above 2^53:
        // 9007199254740993 would come back as 9007199254740992. A fractional number is cut towards
        // zero, so 12.7 becomes 12.
        map.insert(QString::fromStdString(id),
                   value.is_number_integer() ? value.get<qint64>() : qint64(number));
    }
    return map;
}

const AppLocalizations& s() {
    return L10n::instance().s();
}

// A call without a result as one with a result, for the authorised wrapper.
QCoro::Task<bool> completed(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

} // namespace

// The API client is built from the member _platform, since the parameter has already been moved
// from by then. This relies on _platform and _timings being initialised before _api.
AccountController::AccountController(AppState& state, SecretStore& secrets,
                                     AccountPlatform platform, AccountTimings timings,
                                     QObject* parent)
    : QObject(parent), _state(state), _secrets(secrets), _platform(std::move(platform)),
      _timings(std::move(timings)), _api(_platform.apiBase, _timings.requestLimit) {
    if (_platform.consoleBase.isEmpty()) {
        _platform.consoleBase = BuildSettings::value(BuildSettings::consoleBase);
    }
    // Paths handed to consoleUrl() begin with a slash, so all trailing slashes are dropped here: a
    // base ending in "host//" becomes "host", and "/keys" then joins it with a single slash.
    while (_platform.consoleBase.endsWith(QLatin1Char('/'))) {
        _platform.consoleBase.chop(1);
    }
}

AccountController::~AccountController() = default;

// Time is read through this method for the sync interval and the sign-in deadline, so a clock
// supplied in the timings governs both.
QDateTime AccountController::now() const {
    return _timings.now ? _timings.now() : QDateTime::currentDateTime();
}

void AccountController::notify() {
    emit changed();
}

QString AccountController::consoleUrl(const QString& path) const {
    return _platform.consoleBase + path;
}

// Accepts a missing subscription id so that signInThen() can pass on its optional argument
// unchecked; both a missing and an unmapped id give nothing.
std::optional<qint64>
AccountController::keyIdFor(const std::optional<QString>& subscriptionId) const {
    if (!subscriptionId) {
        return std::nullopt;
    }
    const auto it = _keyBySubscription.constFind(*subscriptionId);
    if (it == _keyBySubscription.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// The id map is restored from the store at start, but the keys themselves arrive only with a
// completed sync. Until then a subscription can have a key id and still yield nothing here.
std::optional<AccountKey> AccountController::accountKeyFor(const QString& subscriptionId) const {
    const std::optional<qint64> id = keyIdFor(subscriptionId);
    if (!id) {
        return std::nullopt;
    }
    for (const AccountKey& key : _keys) {
        if (key.id == *id) {
            return key;
        }
    }
    return std::nullopt;
}

// ---- loading and syncing ----

QCoro::Task<> AccountController::load() {
    QPointer<AccountController> self(this);
    std::optional<QString> token;
    // The error text is carried out of the handler because co_await is not allowed inside a catch
    // block; the clean-up that has to wait therefore runs after it. The same pattern recurs in the
    // methods below.
    std::optional<QString> unreadable;
    try {
        token = co_await _secrets.read(tokenEntry());
    } catch (...) {
        unreadable = currentErrorText();
    }
    if (!self) {
        co_return;
    }
    if (unreadable) {
        logVpnError(QStringLiteral("Аккаунт: хранилище не читается, сбрасываем"), *unreadable);
        try {
            co_await _secrets.removeAll();
        } catch (...) {
            // Nothing more to do: the user is simply signed out.
        }
        if (!self) {
            co_return;
        }
        token.reset();
    }
    if (token && token->isEmpty()) {
        token.reset();
    }
    // The remembered ids are loaded even without a token. The notification goes out before the
    // sync, so the screens can show the stored name and sign-in state without waiting for the
    // network.
    _token = token;
    const KvStore& store = KvStore::instance();
    _userName = store.getString(storeKey(userNameKey));
    _known = readKnownIds(store);
    _keyBySubscription = readKeyBySubscription(store);
    notify();
    if (_token) {
        co_await sync(true);
    }
}

// Writes the ids and the key map in one transaction, since both describe the same subscriptions. A
// QSet and a QHash have no stable order, so the ids are sorted first and equal contents produce
// equal text.
void AccountController::persistAccountSubscriptions() {
    QStringList ids(_known.begin(), _known.end());
    ids.sort();
    Json list = Json::array();
    for (const QString& id : std::as_const(ids)) {
        list.push_back(id);
    }
    QStringList mapIds = _keyBySubscription.keys();
    mapIds.sort();
    Json map = Json::object();
    for (const QString& id : std::as_const(mapIds)) {
        map[id.toStdString()] = _keyBySubscription.value(id);
    }
    KvStore& store = KvStore::instance();
    KvStore::Transaction transaction(store);
    store.setString(storeKey(knownIdsKey), dumpCompact(list));
    store.setString(storeKey(keyBySubscriptionKey), dumpCompact(map));
    transaction.commit();
}

// Fetches the account's keys and brings the local subscriptions in line with them. Its own request
// failures are logged, not thrown. Only one sync runs at a time: a call made during another
// returns at once, even when forced.
QCoro::Task<> AccountController::sync(bool force) {
    if (!_token || _syncing) {
        co_return;
    }
    // The second comparison covers a clock that was set back. With an interval of 60000 ms, a sync
    // 10000 ms ago ends the call here, whereas an hour's step back gives -3600000, which is below
    // the interval but negative, so the sync goes ahead.
    if (!force && _lastSync && _lastSync->msecsTo(now()) < _timings.syncInterval.count() &&
        _lastSync->msecsTo(now()) >= 0) {
        co_return;
    }
    QPointer<AccountController> self(this);
    // A copy, because _token may be reset or replaced during any wait below; comparing the two
    // afterwards shows whether this sync still belongs to the signed-in account.
    const QString token = *_token;
    _syncing = true;
    notify();

    bool unauthorized = false;
    std::optional<QString> failure;
    try {
        const QList<AccountKey> keys = co_await _api.keys(token);
        // Signed out (or in as someone else) meanwhile: these keys are no longer ours.
        if (!self || _token != token) {
            if (self) {
                _syncing = false;
                notify();
            }
            co_return;
        }
        // Collected after the reply has arrived, so subscriptions the user added or deleted during
        // the request are taken into account by the plan.
        QSet<QString> existing;
        for (const Subscription& subscription : _state.subscriptions()) {
            existing.insert(subscription.id());
        }
        const SyncPlan plan = planSync(existing, keys, _known);
        QSet<QString> added;
        for (const QString& url : plan.toAdd) {
            // Asked anew for each address: when nothing is selected the first import may become
            // active, and once a profile is selected the later ones leave it alone.
            const bool makeActive = !_state.selectedProfile().has_value();
            const ImportResult result = co_await _state.importSubscription(url, makeActive);
            if (!self) {
                co_return;
            }
            if (_token != token) {
                // A sign-out ran meanwhile: what this sync added goes again.
                for (const QString& id : std::as_const(added)) {
                    co_await _state.removeSubscription(id);
                    if (!self) {
                        co_return;
                    }
                }
                _syncing = false;
                notify();
                co_return;
            }
            if (result.ok) {
                added.insert(Subscription::idForUrl(url));
            } else {
                // Still counted as the account's: the next sync imports it again.
                logVpnError(QStringLiteral("Аккаунт: подписка не добавилась – ") + result.message);
            }
        }
        for (const QString& id : plan.toRemove) {
            co_await _state.removeSubscription(id);
            if (!self) {
                co_return;
            }
        }
        // Reached only when the imports and removals have run without an exception; otherwise the
        // previous ids, keys and stored lists stay as they were. An import that merely reports a
        // failed result does not prevent it.
        _known = plan.newKnown;
        _keyBySubscription.clear();
        for (const AccountKey& key : keys) {
            // The id is derived from the address in the same way as for an imported subscription,
            // which is what ties a key to its local subscription. If two keys share an address,
            // the later one in the list takes the entry.
            _keyBySubscription.insert(Subscription::idForUrl(key.subscriptionUrl), key.id);
        }
        _keys = keys;
        persistAccountSubscriptions();
        // Set only on success, so a failed sync does not make the next unforced one wait for the
        // interval.
        _lastSync = now();
        logVpnInfo(QStringLiteral("Аккаунт: ключей %1, добавлено %2, убрано %3")
                       .arg(keys.size())
                       .arg(plan.toAdd.size())
                       .arg(plan.toRemove.size()));
    } catch (const AccountUnauthorized&) {
        unauthorized = true;
    } catch (...) {
        failure = currentErrorText();
    }
    if (!self) {
        co_return;
    }
    // A 401 counts only while the refused token is still the current one; otherwise it would sign
    // out a user who has just signed in again.
    if (unauthorized && _token == token) {
        logVpnInfo(QStringLiteral("Аккаунт: устройство отозвано, выходим"));
        co_await signOutLocally();
        if (!self) {
            co_return;
        }
    } else if (failure) {
        logVpnError(QStringLiteral("Аккаунт: синхронизация не удалась"), *failure);
    }
    // Cleared only after a sign-out above has finished, so no other sync can start while the
    // subscriptions are being removed.
    _syncing = false;
    notify();
}

// ---- signing in and out ----

QCoro::Task<std::optional<QString>> AccountController::login() {
    QPointer<AccountController> self(this);
    // Each call takes a new number, and an older one that wakes up with a different number gives
    // up. Two polling loops therefore do not both complete a sign-in.
    const int attempt = ++_attempt;
    // The challenge travels in the browser's address while the verifier goes only into the poll,
    // so knowing the address alone is not enough to collect the token.
    const Pkce pkce = Pkce::generate();
    _signingIn = true;
    notify();
    // Clears the signing-in flag only for the latest attempt; an overtaken one must leave it set,
    // because the newer attempt is still running.
    const auto finish = [&](std::optional<QString> result) {
        if (self && _attempt == attempt) {
            _signingIn = false;
            notify();
        }
        return result;
    };

    std::optional<QString> apiFailure;
    std::optional<QString> otherFailure;
    std::optional<LoginResult> login;
    try {
        const QString deviceName = QStringLiteral("Windows");
        const QString platform = QStringLiteral("windows");
        const QUrl url(consoleUrl(QStringLiteral("/app-login?challenge=") + pkce.challenge +
                                  QStringLiteral("&desktop=1")));
        if (_platform.openUrl) {
            _platform.openUrl(url);
        }
        const QDateTime deadline = now().addMSecs(_timings.signInLimit.count());
        while (!login) {
            // Checked before each pause, not during it, so the last poll may fall after the
            // deadline. With a limit of 10 s, a pause of 3 s and instant replies, polls happen at
            // 3, 6, 9 and 12 s, and the time-out is raised at 12.
            if (now() >= deadline) {
                // Thrown as an API error so that the localised text is shown as it is, without the
                // "sign-in failed" wording that other exceptions get below.
                throw AccountApiError(s().accountSignInTimedOut());
            }
            co_await QCoro::sleepFor(_timings.pollInterval);
            if (!self || _attempt != attempt) {
                co_return finish(std::nullopt);
            }
            try {
                login = co_await _api.poll(deviceName, platform, pkce.verifier);
            } catch (const AccountApiError&) {
                // An answer of the service that reports an error ends the sign-in. Anything else,
                // such as a dropped connection, is logged and the loop polls again until the
                // deadline.
                throw;
            } catch (...) {
                if (!self) {
                    co_return std::nullopt;
                }
                logVpnError(QStringLiteral("Аккаунт: опрос входа"), currentErrorText());
            }
            if (!self) {
                co_return std::nullopt;
            }
        }
        // A newer attempt began while this poll was under way: it decides.
        if (_attempt != attempt) {
            co_return finish(std::nullopt);
        }
        if (_platform.showWindow) {
            try {
                _platform.showWindow();
            } catch (...) {
                // The user can still switch back by hand.
            }
        }
    } catch (const AccountApiError& error) {
        apiFailure = error.message();
    } catch (...) {
        otherFailure = currentErrorText();
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (apiFailure) {
        co_return finish(apiFailure);
    }
    if (otherFailure) {
        logVpnError(QStringLiteral("Аккаунт: вход не удался"), *otherFailure);
        co_return finish(s().accountSignInFailed(*otherFailure));
    }

    try {
        // The token is stored before it is taken into use: if writing fails, the user stays signed
        // out instead of holding a session that would vanish at the next start.
        co_await _secrets.write(tokenEntry(), login->token);
    } catch (...) {
        otherFailure = currentErrorText();
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (otherFailure) {
        logVpnError(QStringLiteral("Аккаунт: вход не удался"), *otherFailure);
        co_return finish(s().accountSignInFailed(*otherFailure));
    }
    _token = login->token;
    _userName = login->name;
    // Losing the name is tolerable, so a failure here is logged and the sign-in carries on with
    // the name in memory.
    try {
        KvStore::instance().setString(storeKey(userNameKey), login->name);
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Аккаунт: имя не сохранилось"), error);
    }
    notify();
    co_await sync(true);
    if (!self) {
        co_return std::nullopt;
    }
    co_return finish(s().accountSignedInAs(login->name));
}

// The service is told first because that call needs the token, which signOutLocally() discards.
QCoro::Task<> AccountController::logout() {
    QPointer<AccountController> self(this);
    if (_token) {
        co_await _api.logout(*_token);
        if (!self) {
            co_return;
        }
    }
    co_await signOutLocally();
}

// Forgets the account on this device without contacting the service, which also suits a token that
// has been refused. Memory is cleared before the first wait, so a sync under way sees a different
// token when it resumes.
QCoro::Task<> AccountController::signOutLocally() {
    QPointer<AccountController> self(this);
    // Taken at once, so a second sign-out meanwhile finds nothing left to remove.
    const QSet<QString> known = std::exchange(_known, {});
    _keyBySubscription.clear();
    _keys.clear();
    _token.reset();
    _userName.reset();
    _lastSync.reset();
    for (const QString& id : known) {
        // Caught per subscription, so one that cannot be removed does not keep the others or the
        // stored token in place.
        try {
            co_await _state.removeSubscription(id);
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("Аккаунт: подписка не убралась"), error);
        }
        if (!self) {
            co_return;
        }
    }
    try {
        KvStore& store = KvStore::instance();
        // Encloses the transaction that persistAccountSubscriptions() opens itself, so that the
        // emptied lists and the removal of the name belong together.
        KvStore::Transaction transaction(store);
        persistAccountSubscriptions();
        store.remove(storeKey(userNameKey));
        transaction.commit();
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Аккаунт: выход не сохранился"), error);
    }
    try {
        co_await _secrets.remove(tokenEntry());
    } catch (...) {
        // A token left behind is refused by the service: the device was signed out there.
    }
    if (!self) {
        co_return;
    }
    notify();
}

// ---- the console ----

bool AccountController::openOnce(const QUrl& url) {
    return _platform.openUrl && _platform.openUrl(url);
}

// Opens a console page, signed in by a one-time address where one can be had. Without a token, or
// when the ticket request fails, the plain address is used, so the user still reaches the console
// and can sign in there.
QCoro::Task<> AccountController::openConsole(QString path) {
    QPointer<AccountController> self(this);
    std::optional<QString> url;
    bool unauthorized = false;
    if (_token) {
        const QString token = *_token;
        try {
            url = co_await _api.webTicket(token, path);
        } catch (const AccountUnauthorized&) {
            unauthorized = _token == token;
        } catch (...) {
            logVpnError(QStringLiteral("Аккаунт: ссылка в кабинет не получена"),
                        currentErrorText());
        }
        if (!self) {
            co_return;
        }
        if (unauthorized) {
            co_await signOutLocally();
            if (!self) {
                co_return;
            }
        }
    }
    const QUrl target(url.value_or(consoleUrl(path)));
    bool opened = false;
    try {
        opened = openOnce(target);
    } catch (...) {
        opened = false;
    }
    // The first attempt's exception is swallowed in favour of a second try; an exception from the
    // second one goes to the caller, as does the Failure when it returns false.
    if (!opened && !openOnce(target)) {
        throw Failure(QStringLiteral("Couldn't open the browser"));
    }
}

// ---- authorised calls ----

QString AccountController::requireToken() const {
    if (!_token) {
        throw AccountUnauthorized::instance();
    }
    return *_token;
}

// Runs a call with the current token and turns a 401 into a local sign-out before passing it on;
// other exceptions go through unchanged. The callable is a by-value parameter, so its captures
// stay alive in this frame for the whole request. A missing token is also reported through the
// returned task, because requireToken() throws inside the coroutine.
template <typename T, typename Call> QCoro::Task<T> AccountController::authorised(Call call) {
    const QString token = requireToken();
    QPointer<AccountController> self(this);
    try {
        co_return co_await call(token);
    } catch (const AccountUnauthorized&) {
    }
    // A 401 for a token that was replaced meanwhile says nothing about the current one.
    if (self && _token == token) {
        co_await signOutLocally();
    }
    throw AccountUnauthorized::instance();
}

QCoro::Task<QList<Location>> AccountController::locations() {
    return authorised<QList<Location>>(
        [this](QString token) { return _api.locations(std::move(token)); });
}

// Needs no token, so the plans can be listed before signing in.
QCoro::Task<QList<Tariff>> AccountController::tariffs() {
    return _api.tariffs();
}

QCoro::Task<PaymentStart> AccountController::createPayment(std::optional<QString> location,
                                                           PaymentMethod method, QString planId,
                                                           std::optional<qint64> keyId) {
    // The arguments are captured by copy, since this function returns its task while the request
    // may still be running and its own parameters are gone by then.
    return authorised<PaymentStart>([=, this](QString token) {
        return _api.createPayment(std::move(token), location, method, planId, keyId);
    });
}

QCoro::Task<QString> AccountController::paymentStatus(qint64 orderId) {
    return authorised<QString>(
        [=, this](QString token) { return _api.paymentStatus(std::move(token), orderId); });
}

QCoro::Task<qint64> AccountController::redeemPromo(QString code, std::optional<QString> location) {
    return authorised<qint64>(
        [=, this](QString token) { return _api.redeemPromo(std::move(token), code, location); });
}

QCoro::Task<> AccountController::changeLocation(qint64 keyId, QString locationKey) {
    QPointer<AccountController> self(this);
    // Named before the wait: GCC 12 destroys a lambda temporary of a co_await expression twice.
    auto call = [=, this](QString token) {
        return completed(_api.changeLocation(std::move(token), keyId, locationKey));
    };
    co_await authorised<bool>(std::move(call));
    if (self) {
        // Forced, because the interval could otherwise postpone showing the change. sync() logs a
        // failed request itself, so the move is not reported as failed when only the refresh did
        // not work.
        co_await sync(true);
    }
}

// ---- for the screens ----

QVariantMap AccountController::keyMap(const AccountKey& key) {
    QVariantMap map;
    map.insert(QStringLiteral("id"), key.id);
    map.insert(QStringLiteral("name"), key.name.value_or(QString()));
    map.insert(QStringLiteral("location"), key.location);
    map.insert(QStringLiteral("locationKey"), key.locationKey);
    map.insert(QStringLiteral("country"), key.country);
    map.insert(QStringLiteral("countryCode"), codeFromText(key.country).value_or(QString()));
    map.insert(QStringLiteral("expiryAt"), key.expiryAt ? QVariant(*key.expiryAt) : QVariant());
    map.insert(QStringLiteral("active"), key.active);
    map.insert(QStringLiteral("isAd"), key.isAd);
    map.insert(QStringLiteral("canChangeLocation"), key.canChangeLocation);
    return map;
}

QVariantMap AccountController::keyForSubscription(const QString& subscriptionId) const {
    const std::optional<AccountKey> key = accountKeyFor(subscriptionId);
    return key ? keyMap(*key) : QVariantMap();
}

QVariantList AccountController::keyList() const {
    QVariantList list;
    list.reserve(_keys.size());
    for (const AccountKey& key : _keys) {
        list.append(keyMap(key));
    }
    return list;
}

// Carries on with what the user asked for once signed in, or stops if the sign-in did not succeed.
// The arguments are taken by value because the coroutine outlives the button handlers that start
// it.
QCoro::Task<> AccountController::signInThen(AfterSignIn after,
                                            std::optional<QString> renewSubscriptionId,
                                            QString title) {
    QPointer<AccountController> self(this);
    if (!signedIn()) {
        const std::optional<QString> text = co_await login();
        if (!self) {
            co_return;
        }
        if (text) {
            emit message(*text);
        }
        if (!signedIn()) {
            co_return;
        }
    }
    switch (after) {
    case AfterSignIn::nothing:
        break;
    case AfterSignIn::accountScreen:
        emit accountScreenRequested();
        break;
    case AfterSignIn::purchase: {
        // Looked up only now, as the sync within login() may just have filled the map. A
        // subscription mapped to key 42 asks for a purchase with 42 and its title; an unmapped
        // one, or none, asks with -1 and an empty title, meaning no existing key.
        const std::optional<qint64> keyId = keyIdFor(renewSubscriptionId);
        emit purchaseRequested(keyId.value_or(-1), keyId ? title : QString());
        break;
    }
    }
}

void AccountController::signIn() {
    detach(signInThen(AfterSignIn::nothing, std::nullopt, {}));
}

void AccountController::openAccount() {
    detach(signInThen(AfterSignIn::accountScreen, std::nullopt, {}));
}

void AccountController::buyKey() {
    detach(signInThen(AfterSignIn::purchase, std::nullopt, {}));
}

void AccountController::renewSubscription(const QString& subscriptionId, const QString& title) {
    detach(signInThen(AfterSignIn::purchase, subscriptionId, title));
}

// Ignores the interval, yet still does nothing if signed out or if a sync is already running.
void AccountController::refresh() {
    detach(sync(true));
}

void AccountController::signOut() {
    detach(logout());
}

// Wraps openConsole() for a caller that cannot wait, so its failure reaches the user as a message
// instead of ending up as an uncaught error.
QCoro::Task<> AccountController::openConsoleReporting() {
    QPointer<AccountController> self(this);
    std::optional<QString> failure;
    // Named before the wait (GCC 12 may destroy a temporary of a co_await expression twice).
    const QString path = QStringLiteral("/keys");
    try {
        co_await openConsole(path);
    } catch (...) {
        failure = currentErrorText();
    }
    if (self && failure) {
        emit message(*failure);
    }
}

void AccountController::openConsolePage() {
    detach(openConsoleReporting());
}

// Tries twice like openConsole(), but reports failure only through the result and never by an
// exception from the opener.
bool AccountController::openExternal(const QUrl& url) {
    // A page of the service's choosing goes to the browser only as a web page: another
    // scheme (a file, a program's own) could make the system open something else.
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as a bare path, is refused here as well, since its empty
    // scheme matches neither name.
    if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))) {
        logVpnError(QStringLiteral("Аккаунт: страница оплаты не открыта – адрес не веб-страница"));
        return false;
    }
    bool opened = false;
    try {
        opened = openOnce(url);
    } catch (...) {
        opened = false;
    }
    if (opened) {
        return true;
    }
    try {
        return openOnce(url);
    } catch (...) {
        return false;
    }
}
