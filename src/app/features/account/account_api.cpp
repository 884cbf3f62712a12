/*
 * Talks to the account service over HTTP: a call builds its path and, where needed, a JSON body,
 * lets send() do the exchange, then judges the status and reads the answer into records. send()
 * throws a Failure only when no HTTP answer came; any status it did get goes back to the caller.
 * The calls that read an answer for a token turn 401 into AccountUnauthorized before looking at
 * the body. The field readers share one rule: absent and null are the same, and a wrong type fails
 * the whole answer, except for flags.
 */
#include "features/account/account_api.h"

#include "config/build_settings.h"
#include "l10n/l10n.h"
#include "utils/date_time.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoroNetworkReply>

#include <cmath>
#include <limits>

namespace {

// ---- reading answers ----

// A body that is no JSON, or whose top level is no object, reads as an empty object.
Json bodyObject(const QByteArray& body) {
    // The last argument turns parse exceptions off; bad text then gives a discarded value, which
    // the next check catches.
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Json::object();
    }
    return json;
}

// Does not return, so callers may use the value right after their check without an else branch.
[[noreturn]] void typeError(const char* record, const char* field) {
    throw Failure(QStringLiteral("Unexpected answer from the account service: \"%1\" of %2")
                      .arg(QString::fromLatin1(field), QString::fromLatin1(record)));
}

// An explicit null counts as absent, which spares the readers below a second check. The pointer
// leads into `object` and is valid only while that lives unchanged.
const Json* present(const Json& object, const char* field) {
    const auto it = object.find(field);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// A JSON number cut towards zero; numbers past the 64-bit range are held at its ends.
qint64 truncated(const Json& number) {
    // Asked first because is_number_integer() is true for unsigned numbers as well, and reading
    // 2^63 or more as signed would give a negative value.
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > std::uint64_t(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(value);
    }
    if (number.is_number_integer()) {
        return number.get<std::int64_t>();
    }
    // Only floating-point numbers get here: 12.9 gives 12 and -12.9 gives -12.
    const double value = std::trunc(number.get<double>());
    // Casting a double outside the 64-bit range is undefined, so the cut-off lies a little inside
    // it (2^63 is about 9.223e18). A value such as 9.21e18 would still fit but is already held at
    // the end.
    if (value >= 9.2e18) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9.2e18) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(value);
}

// Absent, null and a wrong type fail alike; an empty text passes.
QString requiredText(const Json& object, const char* record, const char* field) {
    const Json* value = present(object, field);
    if (!value || !value->is_string()) {
        typeError(record, field);
    }
    return value->get<QString>();
}

// Only absent or null gives nothing. A value of another type throws rather than passing for
// absent.
std::optional<QString> optionalText(const Json& object, const char* record, const char* field) {
    const Json* value = present(object, field);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        typeError(record, field);
    }
    return value->get<QString>();
}

// For fields where absent and empty may be the same; a wrong type still throws.
QString text(const Json& object, const char* record, const char* field) {
    return optionalText(object, record, field).value_or(QString());
}

// Trimmed; nothing when absent or empty after trimming.
std::optional<QString> trimmedText(const Json& object, const char* record, const char* field) {
    std::optional<QString> value = optionalText(object, record, field);
    if (value) {
        *value = value->trimmed();
        if (value->isEmpty()) {
            return std::nullopt;
        }
    }
    return value;
}

// Takes fractions as well as whole numbers and cuts them, so an id sent as 7.0 reads as 7.
qint64 requiredNumber(const Json& object, const char* record, const char* field) {
    const Json* value = present(object, field);
    if (!value || !value->is_number()) {
        typeError(record, field);
    }
    return truncated(*value);
}

// Nothing stays distinct from 0 here; the caller picks the fallback.
std::optional<qint64> optionalNumber(const Json& object, const char* record, const char* field) {
    const Json* value = present(object, field);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        typeError(record, field);
    }
    return truncated(*value);
}

// The one reader that does not throw on a wrong type: only a JSON true counts, so 1 or the text
// "true" reads as false.
bool flag(const Json& object, const char* field) {
    const Json* value = present(object, field);
    return value && value->is_boolean() && value->get<bool>();
}

// Only id and subscriptionUrl are required. A fault in any checked field throws out of itemsOf(),
// so one bad key costs the whole list.
AccountKey keyOf(const Json& item) {
    constexpr const char* record = "a key";
    AccountKey key;
    key.id = requiredNumber(item, record, "id");
    key.subscriptionUrl = requiredText(item, record, "subscriptionUrl");
    key.location = text(item, record, "location");
    key.name = trimmedText(item, record, "name");
    key.active = flag(item, "active");
    key.country = text(item, record, "country");
    if (const std::optional<QString> expiry = optionalText(item, record, "expiryAt")) {
        // A text that is no date leaves expiryAt as it was and the key is kept, whereas an
        // expiryAt that is no text has already thrown above.
        if (const std::optional<QDateTime> parsed = dateTimeFromIso(*expiry)) {
            key.expiryAt = parsed->toLocalTime();
        }
    }
    key.isAd = flag(item, "isAd");
    key.locationKey = text(item, record, "locationKey");
    key.canChangeLocation = flag(item, "canChangeLocation");
    // Traffic figures are not kept, but must be numbers when given.
    optionalNumber(item, record, "totalGB");
    optionalNumber(item, record, "usedMB");
    return key;
}

Tariff tariffOf(const Json& item) {
    constexpr const char* record = "a plan";
    Tariff tariff;
    tariff.id = requiredText(item, record, "id");
    tariff.label = text(item, record, "label");
    tariff.days = optionalNumber(item, record, "days").value_or(0);
    tariff.totalGB = optionalNumber(item, record, "totalGB").value_or(0);
    // Read as a double instead of through optionalNumber(), which would cut 99.5 to 99.
    if (const Json* price = present(item, "price")) {
        if (!price->is_number()) {
            typeError(record, "price");
        }
        tariff.price = price->get<double>();
    }
    // Upper case because PaymentMethods::allows() compares with "RUB" exactly, so "rub" from the
    // service matches too. Only an absent currency becomes RUB; an empty text stays empty.
    tariff.currency =
        optionalText(item, record, "currency").value_or(QStringLiteral("RUB")).toUpper();
    // Left optional, so that no discount given can be told from a discount of 0.
    tariff.discountPercent = optionalNumber(item, record, "discountPercent");
    return tariff;
}

Location locationOf(const Json& item) {
    constexpr const char* record = "a location";
    Location location;
    location.key = requiredText(item, record, "key");
    location.label = text(item, record, "label");
    location.country = text(item, record, "country");
    location.pingHost = trimmedText(item, record, "pingHost");
    location.switchable = flag(item, "switchable");
    return location;
}

// The objects of "items" (absent means none), each read by `read`.
template <typename Read> auto itemsOf(const Json& body, Read read) {
    // The element type is whatever `read` returns: keyOf makes this a QList<AccountKey>, tariffOf
    // a QList<Tariff>.
    QList<decltype(read(body))> out;
    const Json* items = present(body, "items");
    // A body that was no JSON also ends here, since bodyObject() made it an empty object: the
    // result is an empty list, not an error.
    if (!items) {
        return out;
    }
    if (!items->is_array()) {
        typeError("the answer", "items");
    }
    for (const Json& item : *items) {
        // Entries are not skipped: a single one that is no object fails the whole list.
        if (!item.is_object()) {
            typeError("the answer", "items");
        }
        out.append(read(item));
    }
    return out;
}

// The service's "message": a text as it is, or a non-empty list of texts one per line.
std::optional<QString> serviceMessage(const Json& body, bool listsToo) {
    const Json* message = present(body, "message");
    if (!message) {
        return std::nullopt;
    }
    if (message->is_string()) {
        return message->get<QString>();
    }
    // An empty list falls through to nothing, so that the caller's own text is shown instead of a
    // blank message. Entries that are no text are written out as JSON.
    if (listsToo && message->is_array() && !message->empty()) {
        QStringList lines;
        for (const Json& line : *message) {
            lines << (line.is_string() ? line.get<QString>() : dumpCompact(line));
        }
        return lines.join(QLatin1Char('\n'));
    }
    return std::nullopt;
}

// Looked up at each use, so no reference is held across a wait, during which the locale may be
// resolved again.
const AppLocalizations& s() {
    return L10n::instance().s();
}

// Has to run before the general status check, which would otherwise report a 401 as an ordinary
// AccountApiError.
void throwIfUnauthorized(const AccountApi::Reply& reply) {
    if (reply.status == 401) {
        throw AccountUnauthorized::instance();
    }
}

QByteArray jsonBytes(const Json& body) {
    return QByteArray::fromStdString(dumpCompactUtf8(body));
}

// The default number format drops trailing zeros: 15000 ms gives "15" and 1500 ms gives "1.5".
QString secondsText(std::chrono::milliseconds limit) {
    return QString::number(double(limit.count()) / 1000.0);
}

} // namespace

// Built on first use and shared; throwing it copies it, so a handler never holds this object
// itself.
const AccountUnauthorized& AccountUnauthorized::instance() {
    static const AccountUnauthorized value;
    return value;
}

// ---- payment methods ----

int PaymentMethods::code(PaymentMethod method) {
    // The number createPayment() sends as "method". Here, in minimumRub() and in label(),
    // everything but sbp takes the second value, so a new payment method needs its own case in all
    // three.
    return method == PaymentMethod::sbp ? 44 : 36;
}

// In whole roubles; allows() accepts a price equal to the minimum.
int PaymentMethods::minimumRub(PaymentMethod method) {
    return method == PaymentMethod::sbp ? 10 : 50;
}

QString PaymentMethods::label(PaymentMethod method) {
    return method == PaymentMethod::sbp ? s().paymentMethodSbp() : s().paymentMethodCard();
}

// The minimums are in roubles, so a plan in another currency is refused whatever its price. A plan
// of 30 RUB can be paid with sbp (30 >= 10) but not with the other method (30 < 50).
bool PaymentMethods::allows(PaymentMethod method, const Tariff& tariff) {
    return tariff.currency == QStringLiteral("RUB") && tariff.price > 0 &&
           tariff.price >= minimumRub(method);
}

// ---- the client ----

AccountApi::AccountApi(QString baseUrl, std::chrono::milliseconds limit)
    : _base(baseUrl.isEmpty() ? BuildSettings::value(BuildSettings::apiBase) : std::move(baseUrl)),
      _limit(limit), _client(std::make_shared<QNetworkAccessManager>()) {
    // The paths below begin with a slash, so a base ending in one would give "//api/...". The loop
    // removes several, whether the base came from the caller or from the build settings.
    while (_base.endsWith(QLatin1Char('/'))) {
        _base.chop(1);
    }
}

// Requests under way hold their own share of the network manager, so destroying the client does
// not cut them off.
AccountApi::~AccountApi() = default;

// Parameters are taken by value because the coroutine's frame must own them across the wait; a
// reference to a caller's temporary could dangle.
QCoro::Task<AccountApi::Reply> AccountApi::send(QByteArray method, QString path,
                                                std::optional<QString> token,
                                                std::optional<QByteArray> jsonBody) {
    // Nothing of this object is used after the first wait: the client may be gone by then.
    const std::shared_ptr<QNetworkAccessManager> client = _client;
    const std::chrono::milliseconds limit = _limit;
    QNetworkRequest request(QUrl(_base + path));
    if (token) {
        request.setRawHeader(QByteArrayLiteral("Authorization"),
                             QByteArrayLiteral("Bearer ") + token->toUtf8());
    }
    if (jsonBody) {
        request.setRawHeader(QByteArrayLiteral("Content-Type"),
                             QByteArrayLiteral("application/json"));
    }
    // Two limits work together: this one ends a transfer in which no bytes move for that long,
    // while waitForFinished() below bounds the whole exchange, so a body that trickles in cannot
    // run on past the limit.
    request.setTransferTimeout(int(limit.count()));
    // The reply is a child of the manager, so it must be destroyed before the last share of the
    // manager goes, or it would be deleted twice. Being declared after `client` ensures that on
    // every way out, exceptions included.
    const std::unique_ptr<QNetworkReply> reply(
        client->sendCustomRequest(request, method, jsonBody.value_or(QByteArray())));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    // The transfer timeout may end the reply before the wait gives up. That counts as finished but
    // leaves one of these errors, and it gets the same message.
    if (!finished || reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        reply->abort();
        throw Failure(QStringLiteral("No response within %1 s").arg(secondsText(limit)));
    }
    // The status decides, not reply->error(), because Qt sets an error for answers such as 404
    // too, and those must reach the caller as a Reply.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: refused, reset, name not found.
        throw Failure(reply->errorString());
    }
    co_return Reply{status.toInt(), reply->readAll()};
}

QCoro::Task<QList<AccountKey>> AccountApi::keys(QString token) {
    const Reply reply = co_await send("GET", QStringLiteral("/api/app/keys"), token, std::nullopt);
    throwIfUnauthorized(reply);
    // Only 200 is success here and in the other calls; a 204, for example, counts as a failure.
    if (reply.status != 200) {
        throw AccountApiError(s().accountKeysFailed(reply.status));
    }
    co_return itemsOf(bodyObject(reply.body), keyOf);
}

// Sent without a token, so a 401 has no special meaning and becomes an AccountApiError like any
// other failure.
QCoro::Task<QList<Tariff>> AccountApi::tariffs() {
    const Reply reply =
        co_await send("GET", QStringLiteral("/api/tariffs"), std::nullopt, std::nullopt);
    if (reply.status != 200) {
        throw AccountApiError(s().accountPlansFailed(reply.status));
    }
    co_return itemsOf(bodyObject(reply.body), tariffOf);
}

QCoro::Task<QList<Location>> AccountApi::locations(QString token) {
    const Reply reply =
        co_await send("GET", QStringLiteral("/api/app/locations"), token, std::nullopt);
    throwIfUnauthorized(reply);
    if (reply.status != 200) {
        throw AccountApiError(s().accountLocationsFailed(reply.status));
    }
    co_return itemsOf(bodyObject(reply.body), locationOf);
}

QCoro::Task<PaymentStart> AccountApi::createPayment(QString token, std::optional<QString> location,
                                                    PaymentMethod method, QString planId,
                                                    std::optional<qint64> keyId) {
    Json body = Json::object();
    body["planId"] = planId;
    // keyId alone decides the mode: with one the request says "extend" and names the key, without
    // one it says "new" and leaves the field out.
    body["mode"] = keyId ? "extend" : "new";
    if (keyId) {
        body["keyId"] = *keyId;
    }
    if (location) {
        body["location"] = *location;
    }
    body["method"] = PaymentMethods::code(method);
    const Reply reply =
        co_await send("POST", QStringLiteral("/api/app/payments"), token, jsonBytes(body));
    throwIfUnauthorized(reply);
    // Parsed before the status is judged, because a refusal may carry the service's own message in
    // its body.
    const Json answer = bodyObject(reply.body);
    const Json* url = present(answer, "url");
    // A 200 without a text "url" fails as well, since there would be no page to open for the
    // payment.
    if (reply.status != 200 || !url || !url->is_string()) {
        throw AccountApiError(
            serviceMessage(answer, false).value_or(s().accountPaymentFailed(reply.status)));
    }
    // An absent orderId becomes 0, while one that is no number throws even though the url was
    // good.
    co_return PaymentStart{optionalNumber(answer, "a payment", "orderId").value_or(0),
                           url->get<QString>()};
}

// Answers "unknown" for any status but 200 and for an answer without a text "status". Only a 401
// and a Failure from send() still throw, so a caller asking repeatedly must handle those two.
QCoro::Task<QString> AccountApi::paymentStatus(QString token, qint64 orderId) {
    // Built before the wait: GCC 12 destroys some temporaries of a co_await expression twice.
    const QString path = QStringLiteral("/api/app/payments/") + QString::number(orderId);
    const Reply reply = co_await send("GET", path, token, std::nullopt);
    throwIfUnauthorized(reply);
    const QString unknown = QStringLiteral("unknown");
    if (reply.status != 200) {
        co_return unknown;
    }
    const Json answer = bodyObject(reply.body);
    const Json* status = present(answer, "status");
    co_return status && status->is_string() ? status->get<QString>() : unknown;
}

QCoro::Task<qint64> AccountApi::redeemPromo(QString token, QString code,
                                            std::optional<QString> location) {
    Json body = Json::object();
    body["code"] = code;
    if (location) {
        body["location"] = *location;
    }
    const Reply reply =
        co_await send("POST", QStringLiteral("/api/app/promocodes"), token, jsonBytes(body));
    throwIfUnauthorized(reply);
    const Json answer = bodyObject(reply.body);
    const Json* keyId = present(answer, "keyId");
    // The keyId is the result itself, so a 200 without a numeric one is treated as a refusal.
    if (reply.status != 200 || !keyId || !keyId->is_number()) {
        // Passing true also accepts a list of messages, joined one per line; createPayment() and
        // poll() take a single text only.
        throw AccountApiError(
            serviceMessage(answer, true).value_or(s().accountPromoFailed(reply.status)));
    }
    co_return truncated(*keyId);
}

QCoro::Task<> AccountApi::changeLocation(QString token, qint64 keyId, QString location) {
    Json body = Json::object();
    body["location"] = location;
    // A named local for the reason given in paymentStatus().
    const QString path =
        QStringLiteral("/api/app/keys/") + QString::number(keyId) + QStringLiteral("/location");
    const Reply reply = co_await send("POST", path, token, jsonBytes(body));
    throwIfUnauthorized(reply);
    // Success is the status alone; the body is parsed only to find the message of a refusal.
    if (reply.status != 200) {
        throw AccountApiError(serviceMessage(bodyObject(reply.body), true)
                                  .value_or(s().accountLocationChangeFailed(reply.status)));
    }
}

// `path` travels in the body and is not part of the request's address. On failure only the
// application's own text is shown, even if the service sent a message.
QCoro::Task<QString> AccountApi::webTicket(QString token, QString path) {
    Json body = Json::object();
    body["path"] = path;
    const Reply reply =
        co_await send("POST", QStringLiteral("/api/app/web-ticket"), token, jsonBytes(body));
    throwIfUnauthorized(reply);
    const Json answer = bodyObject(reply.body);
    const Json* url = present(answer, "url");
    if (reply.status != 200 || !url || !url->is_string()) {
        throw AccountApiError(s().accountLinkFailed(reply.status));
    }
    co_return url->get<QString>();
}

// Makes a single request; repeating it is up to the caller. Nothing means the sign-in is still
// pending, a result means it is done, and any status but 200 throws, 401 included, as there is no
// token yet.
QCoro::Task<std::optional<LoginResult>> AccountApi::poll(QString deviceName, QString platform,
                                                         QString verifier) {
    Json body = Json::object();
    body["verifier"] = verifier;
    body["deviceName"] = deviceName;
    body["platform"] = platform;
    const Reply reply =
        co_await send("POST", QStringLiteral("/api/app/auth/poll"), std::nullopt, jsonBytes(body));
    const Json answer = bodyObject(reply.body);
    if (reply.status != 200) {
        throw AccountApiError(
            serviceMessage(answer, false).value_or(s().accountSignInFailedStatus(reply.status)));
    }
    // Checked before the token is read, since a pending answer without one would otherwise throw
    // in requiredText().
    if (flag(answer, "pending")) {
        co_return std::nullopt;
    }
    LoginResult result;
    result.token = requiredText(answer, "the sign-in", "token");
    const Json* user = present(answer, "user");
    // An absent or null user is accepted and leaves only the last fallback for the name; any other
    // type that is no object is an error.
    if (user && !user->is_object()) {
        typeError("the sign-in", "user");
    }
    const Json userObject = user ? *user : Json::object();
    const Json* name = present(userObject, "name");
    const Json* username = present(userObject, "username");
    const auto asText = [](const Json& value) {
        return value.is_string() ? value.get<QString>() : dumpCompact(value);
    };
    // The first match wins: a text name as it is, else username "kit" as "@kit", else an id as "ID
    // " and its value, else "ID null". A name that is no text is passed over, whereas a username
    // counts whatever its type.
    if (name && name->is_string()) {
        result.name = name->get<QString>();
    } else if (username) {
        result.name = QStringLiteral("@") + asText(*username);
    } else {
        const Json* id = present(userObject, "id");
        result.name = QStringLiteral("ID ") + (id ? asText(*id) : QStringLiteral("null"));
    }
    co_return result;
}

QCoro::Task<> AccountApi::logout(QString token) {
    try {
        // The Reply is dropped unread, so a 401 or any other refusal ends as quietly as a Failure
        // does.
        co_await send("POST", QStringLiteral("/api/app/logout"), token, std::nullopt);
    } catch (...) {
        // Signing out goes on locally whatever the service says.
    }
}
