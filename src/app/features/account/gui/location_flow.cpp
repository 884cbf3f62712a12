/*
 * Drives a sheet that moves an account key to another location. start() loads the switchable
 * locations once, probe() then times those with a ping host and publishes each result as it
 * arrives, and choose() or chooseFastest() hands one location to apply(), which asks the
 * controller for the move and then has the key's subscription refreshed. The account has to be set
 * before start(). The coroutines run detached, so they hold QPointers and check them after a wait,
 * because the sheet or the controller may be gone by then.
 */
#include "features/account/gui/location_flow.h"

#include "features/account/account_controller.h"
#include "features/profiles/flag_emoji.h"
#include "l10n/l10n.h"
#include "services/latency_probe.h"
#include "state/app_state.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <algorithm>

LocationFlow::LocationFlow(QObject* parent) : QObject(parent) {}

LocationFlow::~LocationFlow() = default;

QObject* LocationFlow::account() const {
    return _account;
}

void LocationFlow::setAccount(QObject* account) {
    // The cast gives null both for a null object and for one of another type, so either clears the
    // account.
    AccountController* controller = qobject_cast<AccountController*>(account);
    if (controller == _account) {
        return;
    }
    if (_account) {
        disconnect(_account, nullptr, this, nullptr);
    }
    _account = controller;
    if (_account) {
        // currentLocation() reads the controller's keys, so a change there has to reach QML as a
        // change here.
        connect(_account, &AccountController::changed, this, &LocationFlow::changed);
    }
    emit accountChanged();
    emit changed();
}

void LocationFlow::setKeyId(double id) {
    if (qint64(id) != _keyId) {
        _keyId = qint64(id);
        emit changed();
    }
}

// Empty without an account or when the key is not in its list; choose() then finds no match and
// goes on with the move.
QString LocationFlow::currentLocation() const {
    if (!_account) {
        return {};
    }
    for (const AccountKey& key : _account->keys()) {
        if (key.id == _keyId) {
            return key.locationKey;
        }
    }
    return {};
}

QString LocationFlow::titleOf(const Location& location) {
    return location.label.isEmpty() ? location.country : location.label;
}

QVariantList LocationFlow::locations() const {
    QVariantList list;
    for (const Location& location : _locations) {
        // A flag in the location key wins; the country text is searched as a fallback, and ""
        // means no flag was found.
        const QString code =
            codeFromFlag(location.key).value_or(codeFromText(location.country).value_or(QString()));
        list.append(QVariantMap{{QStringLiteral("key"), location.key},
                                {QStringLiteral("title"), titleOf(location)},
                                {QStringLiteral("countryCode"), code},
                                {QStringLiteral("hasPing"), location.pingHost.has_value()}});
    }
    return list;
}

QVariantMap LocationFlow::results() const {
    QVariantMap map;
    for (auto it = _results.constBegin(); it != _results.constEnd(); ++it) {
        map.insert(it.key(), it.value());
    }
    return map;
}

std::optional<QString> LocationFlow::fastestOf(const QList<Location>& locations,
                                               const QHash<QString, int>& results) {
    std::optional<QString> best;
    int bestMs = 0;
    for (const Location& location : locations) {
        if (!location.pingHost) {
            continue;
        }
        const auto it = results.constFind(location.key);
        if (it == results.constEnd() || *it < 0) {
            continue;
        }
        // With 40, -1, 25 and 25 in list order, 40 is taken first, -1 was skipped above, the first
        // 25 replaces 40 and the second is not smaller, so the third location wins. bestMs counts
        // only once best is set.
        if (!best || *it < bestMs) {
            best = location.key;
            bestMs = *it;
        }
    }
    return best;
}

QString LocationFlow::fastest() const {
    return fastestOf(_locations, _results).value_or(QString());
}

void LocationFlow::start() {
    if (_started) {
        return;
    }
    _started = true;
    detach(load());
}

QCoro::Task<> LocationFlow::load() {
    QPointer<LocationFlow> self(this);
    QPointer<AccountController> account = _account;
    if (!account) {
        co_return;
    }
    bool unauthorized = false;
    std::optional<QString> failure;
    QList<Location> all;
    try {
        all = co_await account->locations();
    } catch (const AccountUnauthorized&) {
        unauthorized = true;
    } catch (...) {
        failure = currentErrorText();
    }
    if (!self) {
        co_return;
    }
    // The controller has already signed out on this device, so the sheet closes instead of showing
    // an error.
    if (unauthorized) {
        emit closeRequested();
        co_return;
    }
    _loading = false;
    if (failure) {
        _error = *failure;
        emit changed();
        co_return;
    }
    // Locations that are not switchable are dropped here, which also makes choose() refuse their
    // keys.
    for (const Location& location : all) {
        if (location.switchable) {
            _locations.append(location);
        }
    }
    // Announced before probing, so the list is on screen while the times are still coming in.
    emit changed();
    co_await probe();
}

QCoro::Task<> LocationFlow::probe() {
    QPointer<LocationFlow> self(this);
    QList<LatencyProbe::Target> targets;
    for (const Location& location : std::as_const(_locations)) {
        if (location.pingHost) {
            targets.append({location.key, *location.pingHost, _probePort});
        }
    }
    if (targets.isEmpty()) {
        co_return;
    }
    _probing = true;
    emit changed();
    // A std::function made here, not in the awaited call (GCC 12 may destroy such a
    // temporary of a co_await expression twice).
    const LatencyProbe::OnResult onResult = [self](const QString& key, int milliseconds) {
        // Each answer is published on its own, so fastest() can change until the probe ends.
        if (self) {
            self->_results.insert(key, milliseconds);
            emit self->changed();
        }
    };
    co_await LatencyProbe::tcpMany(targets, onResult);
    if (!self) {
        co_return;
    }
    _probing = false;
    emit changed();
}

void LocationFlow::chooseFastest() {
    const QString key = fastest();
    if (!key.isEmpty()) {
        choose(key);
    }
}

void LocationFlow::choose(const QString& key) {
    // One move at a time: _applying stays set until a failure clears it, and after a success it
    // remains set while the sheet closes.
    if (_applying || !_account) {
        return;
    }
    const auto it = std::find_if(_locations.cbegin(), _locations.cend(),
                                 [&](const Location& location) { return location.key == key; });
    if (it == _locations.cend()) {
        return;
    }
    if (key == currentLocation()) {
        emit closeRequested();
        return;
    }
    _applying = key;
    emit changed();
    detach(apply(*it));
}

// The location comes by value and both ids are copied before the first wait, so a property changed
// meanwhile cannot mix two keys in one move.
QCoro::Task<> LocationFlow::apply(Location location) {
    QPointer<LocationFlow> self(this);
    QPointer<AccountController> account = _account;
    const qint64 keyId = _keyId;
    const QString subscriptionId = _subscriptionId;
    bool unauthorized = false;
    std::optional<QString> failure;
    try {
        co_await account->changeLocation(keyId, location.key);
        if (account) {
            co_await account->appState().refreshSubscription(subscriptionId);
        }
    } catch (const AccountUnauthorized&) {
        unauthorized = true;
    } catch (...) {
        failure = currentErrorText();
    }
    if (unauthorized) {
        if (self) {
            emit self->closeRequested();
        }
        co_return;
    }
    if (failure) {
        // Logged even when the sheet is gone; only the reset, which lets the user choose again,
        // needs the sheet.
        logVpnError(QStringLiteral("Смена страны ключа %1").arg(keyId), *failure);
        if (self) {
            _applying.reset();
            emit changed();
            emit message(*failure);
        }
        co_return;
    }
    // The success text goes through the controller, not this object's message(), because the sheet
    // is closing or already closed.
    if (account) {
        account->announce(L10n::instance().s().accountKeyCountry(titleOf(location)));
    }
    if (self) {
        emit closeRequested();
    }
}
