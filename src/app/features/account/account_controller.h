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
#include <QVariantList>
#include <QVariantMap>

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
    // The account's keys for the screens, in the service's order (see keyMap).
    Q_PROPERTY(QVariantList keyList READ keyList NOTIFY changed)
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
    Q_INVOKABLE bool isFromAccount(const QString& subscriptionId) const {
        return _known.contains(subscriptionId);
    }
    std::optional<qint64> keyIdFor(const std::optional<QString>& subscriptionId) const;
    std::optional<AccountKey> accountKeyFor(const QString& subscriptionId) const;
    // The key of an account subscription for the screens (keyMap), or an empty map.
    Q_INVOKABLE QVariantMap keyForSubscription(const QString& subscriptionId) const;
    QVariantList keyList() const;
    // A key as the screens read it: id, name ("" for none), location, locationKey, country,
    // countryCode (the flag's code in the country text, or ""), expiryAt (a date, or null),
    // active, isAd, canChangeLocation.
    static QVariantMap keyMap(const AccountKey& key);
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

    // ---- for the screens ----
    // Each runs on its own; its outcome arrives as message() and the requests below.
    // The desktop sign-in unless signed in already; its result text goes to message().
    Q_INVOKABLE void signIn();
    // Signs in when needed, then asks for the account screen.
    Q_INVOKABLE void openAccount();
    // Signs in when needed, then asks for the purchase sheet of a new key.
    Q_INVOKABLE void buyKey();
    // Signs in when needed, then asks for the purchase sheet renewing the subscription's
    // key (a new key when the subscription has none), titled `title`.
    Q_INVOKABLE void renewSubscription(const QString& subscriptionId, const QString& title);
    // A forced sync.
    Q_INVOKABLE void refresh();
    // Signs out on the service and on this device.
    Q_INVOKABLE void signOut();
    // The web console's key page in the browser; a failure goes to message().
    Q_INVOKABLE void openConsolePage();
    // A short message for the window (shown as a snack).
    Q_INVOKABLE void announce(const QString& text) { emit message(text); }
    // Opens a web page (a payment) in the external browser: false when that failed twice,
    // and at once for anything but an http(s) address.
    bool openExternal(const QUrl& url);
    AppState& appState() const { return _state; }

    // The planning step of a sync, on its own.
    static SyncPlan planSync(const QSet<QString>& existing, const QList<AccountKey>& keys,
                             const QSet<QString>& known) {
        return AccountSync::planSync(existing, keys, known);
    }

signals:
    void changed();
    // A text for the user: the outcome of a sign-in or of an account operation.
    void message(const QString& text);
    // After signIn succeeded (or was not needed) on behalf of openAccount / buyKey /
    // renewSubscription. `keyId` is -1 for a new key.
    void accountScreenRequested();
    void purchaseRequested(qint64 keyId, const QString& title);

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
    enum class AfterSignIn { nothing, accountScreen, purchase };
    QCoro::Task<> signInThen(AfterSignIn after, std::optional<QString> renewSubscriptionId,
                             QString title);
    QCoro::Task<> openConsoleReporting();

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
