#pragma once
// The client of the service's account API: the account's keys, plans and locations,
// payments, promo codes, moving a key, one-time links into the web console, the desktop
// sign-in poll and signing the device out. It keeps no state besides its HTTP client; the
// bearer token is handed into every call by the account controller.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

// The token is no longer valid (401 on an authorised call, or no token at all).
class AccountUnauthorized : public std::exception {
public:
    const char* what() const noexcept override { return "AccountUnauthorized"; }
    // Every occurrence is this one value.
    static const AccountUnauthorized& instance();
    friend bool operator==(const AccountUnauthorized&, const AccountUnauthorized&) { return true; }
};

// A failure of the service, with the text shown to the user as it is: the service's own
// message, or a localised fallback ending in the HTTP status in parentheses.
class AccountApiError : public std::exception {
public:
    explicit AccountApiError(QString message)
        : _message(std::move(message)), _what(_message.toStdString()) {}
    const QString& message() const { return _message; }
    QString text() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

struct AccountKey {
    qint64 id = 0;
    QString subscriptionUrl;
    QString location;
    std::optional<QString> name;
    bool active = false;
    QString country;
    std::optional<QDateTime> expiryAt; // local time
    bool isAd = false;
    QString locationKey;
    bool canChangeLocation = false;

    friend bool operator==(const AccountKey&, const AccountKey&) = default;
};

struct Tariff {
    QString id;
    QString label;
    qint64 days = 0;
    qint64 totalGB = 0;
    double price = 0;
    QString currency = QStringLiteral("RUB");
    std::optional<qint64> discountPercent;

    friend bool operator==(const Tariff&, const Tariff&) = default;
};

struct Location {
    QString key;
    QString label;
    QString country;
    std::optional<QString> pingHost;
    bool switchable = false;

    friend bool operator==(const Location&, const Location&) = default;
};

struct PaymentStart {
    qint64 orderId = 0;
    QString url;
};

struct LoginResult {
    QString token;
    QString name;
};

enum class PaymentMethod { sbp, card };

namespace PaymentMethods {
inline constexpr PaymentMethod all[] = {PaymentMethod::sbp, PaymentMethod::card};
// The code the service knows the method by.
int code(PaymentMethod method);
// The smallest price in RUB the method takes.
int minimumRub(PaymentMethod method);
// "SBP" / "Bank card" in the interface language.
QString label(PaymentMethod method);
// The plan is in RUB, priced above 0 and at least at the method's minimum.
bool allows(PaymentMethod method, const Tariff& tariff);
} // namespace PaymentMethods

class AccountApi {
public:
    static constexpr std::chrono::milliseconds defaultLimit{15000};

    // `baseUrl` is the API's scheme and host (the API base setting when empty); every request
    // is given `limit`, after which it fails with a time-out Failure.
    explicit AccountApi(QString baseUrl = {}, std::chrono::milliseconds limit = defaultLimit);
    ~AccountApi();
    AccountApi(const AccountApi&) = delete;
    AccountApi& operator=(const AccountApi&) = delete;

    const QString& baseUrl() const { return _base; }
    std::chrono::milliseconds limit() const { return _limit; }

    QCoro::Task<QList<AccountKey>> keys(QString token);
    QCoro::Task<QList<Tariff>> tariffs();
    QCoro::Task<QList<Location>> locations(QString token);
    QCoro::Task<PaymentStart> createPayment(QString token, std::optional<QString> location,
                                            PaymentMethod method, QString planId,
                                            std::optional<qint64> keyId);
    // "unknown" when the service does not say (or fails other than with 401).
    QCoro::Task<QString> paymentStatus(QString token, qint64 orderId);
    // The new key's id.
    QCoro::Task<qint64> redeemPromo(QString token, QString code, std::optional<QString> location);
    QCoro::Task<> changeLocation(QString token, qint64 keyId, QString location);
    // A one-time URL that opens `path` of the web console signed in.
    QCoro::Task<QString> webTicket(QString token, QString path);
    // Nothing while the sign-in is not confirmed yet.
    QCoro::Task<std::optional<LoginResult>> poll(QString deviceName, QString platform,
                                                 QString verifier);
    // Never fails.
    QCoro::Task<> logout(QString token);

    struct Reply {
        int status = 0;
        QByteArray body;
    };

private:
    QCoro::Task<Reply> send(QByteArray method, QString path, std::optional<QString> token,
                            std::optional<QByteArray> jsonBody);

    QString _base;
    std::chrono::milliseconds _limit;
    // Shared with the requests under way, which may outlive this object.
    std::shared_ptr<QNetworkAccessManager> _client;
};
