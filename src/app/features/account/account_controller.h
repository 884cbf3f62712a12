#pragma once
// The service account on this device: the bearer token (in secure storage only), the name
// to show, the account's keys and which subscriptions came from the account. It signs in
// through the web console (a PKCE challenge in the browser and a polling loop), mirrors the
// account's keys as subscriptions of the application state, and offers the account
// operations to the screens with one rule: whenever the service says the token is no longer
// valid, the device signs out locally. Every change is announced with changed().

#include "features/account/account_api.h"
#include "features/account/account_sync.h"
#include "features/account/pkce.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class SecretStore;

struct AccountTimings {
    // Every request to the service.
    std::chrono::milliseconds requestLimit = AccountApi::defaultLimit;
    // The sign-in confirmation poll, and how long it goes on.
    std::chrono::milliseconds pollInterval{2000};
    std::chrono::milliseconds signInLimit{600000};
    // An unforced sync runs at most this often.
    std::chrono::milliseconds syncInterval{60000};
    // The clock the limits are measured on (the local time by default).
    std::function<QDateTime()> now;
};

struct AccountPlatform {
    // Opens a URL in the external browser; false (or a throw) when that failed.
    std::function<bool(const QUrl& url)> openUrl;
    // Shows and focuses the main window once the browser confirmed the sign-in.
    std::function<void()> showWindow;
    // The service's API and the web console (the build settings when empty).
    QString apiBase;
    QString consoleBase;
};

class AccountController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString userName READ userNameText NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY changed)
public:
    static constexpr const char* tokenKey = "account_token";
    static constexpr const char* userNameKey = "account_user_name";
    static constexpr const char* knownIdsKey = "account_subscription_ids";
    static constexpr const char* keyBySubscriptionKey = "account_key_by_subscription";

    // Reads nothing yet: load() does. The state and the secret store must outlive it; the
    // settings store is the process-wide one.
    AccountController(AppState& state, SecretStore& secrets, AccountPlatform platform = {},
                      AccountTimings timings = {}, QObject* parent = nullptr);
    ~AccountController() override;

    // ---- reading ----
    bool signedIn() const { return _token.has_value(); }
    const std::optional<QString>& userName() const { return _userName; }
    QString userNameText() const { return _userName.value_or(QString()); }
    bool syncing() const { return _syncing; }
    bool signingIn() const { return _signingIn; }
    const QList<AccountKey>& keys() const { return _keys; }
    const std::optional<QDateTime>& lastSync() const { return _lastSync; }
    QSet<QString> knownSubscriptionIds() const { return _known; }
    bool isFromAccount(const QString& subscriptionId) const {
        return _known.contains(subscriptionId);
    }
    std::optional<qint64> keyIdFor(const std::optional<QString>& subscriptionId) const;
    std::optional<AccountKey> keyForSubscription(const QString& subscriptionId) const;
    // The web console's address of a path, without a one-time ticket.
    QString consoleUrl(const QString& path) const;

    // ---- changing ----
    // Reads the token, the name and the account's subscriptions; syncs when signed in.
    QCoro::Task<> load();
    // Never fails. Does nothing when signed out or already syncing, and unless forced when
    // the last sync is less than the sync interval ago.
    QCoro::Task<> sync(bool force = false);
    // The desktop sign-in: the text to show, or nothing when a newer attempt took over.
    QCoro::Task<std::optional<QString>> login();
    QCoro::Task<> logout();
    // Opens the web console in the browser, signed in through a one-time link when possible;
    // fails only when the browser could not be opened twice.
    QCoro::Task<> openConsole(QString path = QStringLiteral("/keys"));

    // Authorised calls: AccountUnauthorized at once when signed out; on AccountUnauthorized
    // from the service the device signs out, then the error is passed on.
    QCoro::Task<QList<Location>> locations();
    QCoro::Task<QList<Tariff>> tariffs();
    QCoro::Task<PaymentStart> createPayment(std::optional<QString> location, PaymentMethod method,
                                            QString planId, std::optional<qint64> keyId);
    QCoro::Task<QString> paymentStatus(qint64 orderId);
    QCoro::Task<qint64> redeemPromo(QString code, std::optional<QString> location);
    // Then a forced sync.
    QCoro::Task<> changeLocation(qint64 keyId, QString locationKey);

    // The planning step of a sync, on its own.
    static SyncPlan planSync(const QSet<QString>& existing, const QList<AccountKey>& keys,
                             const QSet<QString>& known) {
        return AccountSync::planSync(existing, keys, known);
    }

signals:
    void changed();

private:
    QDateTime now() const;
    void notify();
    // Drops the token, the name and every subscription that came from the account.
    QCoro::Task<> signOutLocally();
    void persistAccountSubscriptions();
    bool openOnce(const QUrl& url);
    // The token of an authorised call, or AccountUnauthorized.
    QString requireToken() const;
    template <typename T, typename Call> QCoro::Task<T> authorised(Call call);

    AppState& _state;
    SecretStore& _secrets;
    AccountPlatform _platform;
    AccountTimings _timings;
    AccountApi _api;

    std::optional<QString> _token;
    std::optional<QString> _userName;
    QSet<QString> _known;
    QHash<QString, qint64> _keyBySubscription;
    bool _syncing = false;
    bool _signingIn = false;
    int _attempt = 0;
    std::optional<QDateTime> _lastSync;
    QList<AccountKey> _keys;
};
