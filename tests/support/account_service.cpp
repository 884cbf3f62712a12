/*
 * Plays the account service for tests by answering HTTP requests from state held in memory. Tests
 * change that state through the setters, while requests arrive through the fallback that the
 * constructor registers. `handle` takes `_mutex` and looks for a scripted answer first; without
 * one, `handleLocked` tries its routes from top to bottom, so their order decides what needs a
 * token. The routes build on one another: a confirmed sign-in yields a token, the token opens the
 * account calls, and a paid order or a promo code adds a key whose links are then served as a
 * subscription.
 */
#include "account_service.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace {

using Response = HttpTestServer::Response;

Response json(int status, const QJsonObject& body) {
    Response response;
    response.status = status;
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    response.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return response;
}

Response status(int code) {
    return json(code, QJsonObject{{"message", QStringLiteral("status %1").arg(code)}});
}

// Routes and scripts match on the bare path, so "/console/app-login?challenge=x" has to become
// "/console/app-login" first.
QByteArray pathOf(const QByteArray& target) {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

// The S256 transform of PKCE: the 32-byte SHA-256 digest becomes 43 URL-safe characters without
// padding. It has to give the same text as the client's own transform, because the console page
// stores the challenge as received and the poll looks it up by this result.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A body that is not a JSON object reads as an empty object, so its fields look missing and the
// checks of each route answer for it; there is no separate parse error.
QJsonObject bodyOf(const HttpTestServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

AccountService::AccountService() {
    // The defaults vary on purpose-relevant points: a fractional price, a plan with a nonzero
    // `totalGB`, and a currency in lower case.
    _plans = {{"p7", "", 7, 0, 30, "RUB"},
              {"p30", "", 30, 0, 149.5, "RUB"},
              {"p90", "", 90, 100, 399, "rub"}};
    // One place has a key outside ASCII, one has no ping host, so that field is left out of the
    // answer, and one is not switchable, so moving a key there gets a 422.
    _places = {{"🇳🇱", "Netherlands", "NL", "127.0.0.1", true},
               {"de", "Germany", "DE", "", true},
               {"fi", "Finland", "FI", "127.0.0.1", false}};
    // Registered last, because the server runs on its own thread: the handler must not see the
    // plans and places half filled.
    _http.setFallback([this](const Request& request) { return handle(request); });
}

QString AccountService::apiBase() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_http.port());
}

QString AccountService::consoleBase() const {
    return apiBase() + QStringLiteral("/console");
}

QString AccountService::subscriptionUrl(qint64 keyId) const {
    return apiBase() + QStringLiteral("/sub/%1").arg(keyId);
}

// The limit is compared with a count kept per verifier at each poll, so a change also affects a
// sign-in already under way.
void AccountService::setPendingPolls(int polls) {
    QMutexLocker lock(&_mutex);
    _pendingPolls = polls;
}

void AccountService::setConfirmWithoutBrowser(bool on) {
    QMutexLocker lock(&_mutex);
    _confirmWithoutBrowser = on;
}

void AccountService::confirmChallenge(const QString& challenge) {
    QMutexLocker lock(&_mutex);
    _confirmed.insert(challenge);
}

void AccountService::setUser(const QByteArray& userJson) {
    QMutexLocker lock(&_mutex);
    _user = userJson;
}

QStringList AccountService::tokens() const {
    QMutexLocker lock(&_mutex);
    return _tokens;
}

int AccountService::pollCount() const {
    QMutexLocker lock(&_mutex);
    return _polls;
}

// Only the set of accepted tokens is emptied. `_tokens` keeps its history, so the numbering of
// later tokens goes on, and a new sign-in after this gives a token that works.
void AccountService::revokeAll() {
    QMutexLocker lock(&_mutex);
    _validTokens.clear();
}

// An id of 0 asks for the next free one. Ids chosen by the caller should differ from those
// present, since `findKey` stops at the first match.
void AccountService::addKey(Key key) {
    QMutexLocker lock(&_mutex);
    if (key.id == 0) {
        key.id = nextKeyId();
    }
    _keys.append(std::move(key));
}

void AccountService::removeKey(qint64 id) {
    QMutexLocker lock(&_mutex);
    _keys.removeIf([id](const Key& key) { return key.id == id; });
}

void AccountService::setKeyActive(qint64 id, bool active) {
    QMutexLocker lock(&_mutex);
    if (Key* key = findKey(id)) {
        key->active = active;
    }
}

QList<AccountService::Key> AccountService::keys() const {
    QMutexLocker lock(&_mutex);
    return _keys;
}

void AccountService::setPlans(QList<Plan> plans) {
    QMutexLocker lock(&_mutex);
    _plans = std::move(plans);
}

void AccountService::setPlaces(QList<Place> places) {
    QMutexLocker lock(&_mutex);
    _places = std::move(places);
}

// The outcome is read when an order is checked, not when it is made, so it also applies to orders
// still pending; paid and failed ones keep their status.
void AccountService::setPaymentOutcome(PaymentOutcome outcome, int checksUntilPaid) {
    QMutexLocker lock(&_mutex);
    _outcome = outcome;
    _checksUntilPaid = checksUntilPaid;
}

void AccountService::addPromoCode(const QString& code, QStringList links) {
    QMutexLocker lock(&_mutex);
    _promoCodes[code] = std::move(links);
}

void AccountService::script(const QByteArray& path, std::optional<Response> response) {
    QMutexLocker lock(&_mutex);
    if (response) {
        _scripts[path] = *response;
    } else {
        _scripts.erase(path);
    }
}

void AccountService::clearScripts() {
    QMutexLocker lock(&_mutex);
    _scripts.clear();
}

// `_mutex` is not needed here, as only the server's own record of requests is read and none of the
// account state.
QList<HttpTestServer::Request> AccountService::requestsTo(const QByteArray& path) const {
    QList<Request> out;
    for (const Request& request : _http.requests()) {
        if (pathOf(request.target) == path) {
            out.append(request);
        }
    }
    return out;
}

// Call with `_mutex` held. The pointer leads into `_keys` and is good only until that list changes
// or the lock is released.
AccountService::Key* AccountService::findKey(qint64 id) {
    for (Key& key : _keys) {
        if (key.id == id) {
            return &key;
        }
    }
    return nullptr;
}

// One above the highest id present, but at least 100: with keys 7 and 205 the answer is 206, with
// only key 7 it is 100. Removing the highest key frees its id for reuse. The caller holds
// `_mutex`, which is not recursive, so locking here would deadlock.
qint64 AccountService::nextKeyId() {
    qint64 id = 100;
    for (const Key& key : std::as_const(_keys)) {
        id = std::max(id, key.id + 1);
    }
    return id;
}

bool AccountService::authorised(const Request& request) const {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) {
        return false;
    }
    // "Bearer " is 7 characters long; the rest must equal a token still in the valid set.
    return _validTokens.contains(QString::fromUtf8(header.mid(7)));
}

// Links and title are left out, since the client gets those from the subscription URL. The traffic
// figures are fixed.
QByteArray AccountService::keyJson(const Key& key) const {
    QJsonObject object{{"id", key.id},
                       {"subscriptionUrl", subscriptionUrl(key.id)},
                       {"location", key.location},
                       {"active", key.active},
                       {"country", key.country},
                       {"isAd", key.isAd},
                       {"locationKey", key.locationKey},
                       {"canChangeLocation", key.canChangeLocation},
                       {"totalGB", 0},
                       {"usedMB", 12.5}};
    if (!key.name.isEmpty()) {
        object.insert("name", key.name);
    }
    if (!key.expiryAt.isEmpty()) {
        object.insert("expiryAt", key.expiryAt);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

AccountService::Response AccountService::handle(const Request& request) {
    const QByteArray path = pathOf(request.target);
    QMutexLocker lock(&_mutex);
    // A script wins before the token check and before any effect of the route: a scripted poll
    // does not raise `_polls`, and a scripted payment makes no order.
    if (auto it = _scripts.find(path); it != _scripts.end()) {
        return it->second;
    }
    return handleLocked(request, path);
}

AccountService::Response AccountService::handleLocked(const Request& request,
                                                      const QByteArray& path) {
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const bool jsonBody = request.header("Content-Type") == "application/json";

    // ---- the browser's pages and the subscription bodies ----
    if (get && path == "/console/app-login") {
        const QUrlQuery query(QUrl(QString::fromUtf8(request.target)).query());
        _confirmed.insert(query.queryItemValue("challenge"));
        Response page;
        page.headers.append({QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")});
        page.body = "<html><body><h1>Signed in</h1><p>You can go back to the app.</p>"
                    "</body></html>";
        return page;
    }
    // Must stay below the app-login route, which shares this prefix and would otherwise never
    // confirm a challenge.
    if (get && path.startsWith("/console/")) {
        Response page;
        page.headers.append({QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")});
        page.body = "<html><body><h1>Account console</h1></body></html>";
        return page;
    }
    if (get && path.startsWith("/sub/")) {
        // Text that is not a number converts to 0, an id `addKey` never stores, so it ends in the
        // 404 as well.
        const Key* key = findKey(path.mid(5).toLongLong());
        if (!key) {
            return status(404);
        }
        Response body;
        body.body = key->links.join('\n').toUtf8();
        if (!key->title.isEmpty()) {
            body.headers.append({"profile-title", key->title});
        }
        return body;
    }

    // ---- the sign-in ----
    if (post && path == "/api/app/auth/poll") {
        // Counted before the body is checked, so malformed polls show up in `pollCount` too.
        ++_polls;
        const QJsonObject body = bodyOf(request);
        const QString verifier = body.value("verifier").toString();
        if (!jsonBody || verifier.isEmpty() || body.value("deviceName").toString().isEmpty() ||
            body.value("platform").toString().isEmpty()) {
            return json(400, QJsonObject{{"message", "verifier, deviceName and platform"}});
        }
        const bool seen = _confirmed.contains(challengeOf(verifier));
        int& polls = _pollsByVerifier[verifier];
        // With `_pendingPolls` at 2 and no browser needed, the first two polls answer pending and
        // the third gets the token. Polls made while waiting for the browser use up the same
        // count, so after a long wait the first poll past the confirmation can succeed.
        if ((!seen && !_confirmWithoutBrowser) || polls < _pendingPolls) {
            ++polls;
            return json(200, QJsonObject{{"pending", true}});
        }
        // The running number shows the order of sign-ins; the 16 random hex digits keep tokens of
        // different service instances apart.
        const QString token =
            QStringLiteral("tok-%1-%2")
                .arg(_tokens.size() + 1)
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        _tokens.append(token);
        _validTokens.insert(token);
        // Ends the life of the `polls` reference above. The challenge stays confirmed, so the same
        // verifier can sign in again after a fresh round of pending polls.
        _pollsByVerifier.erase(verifier);
        QJsonObject answer{{"pending", false}, {"token", token}};
        answer.insert("user", QJsonDocument::fromJson(_user).object());
        return json(200, answer);
    }

    // ---- without a token ----
    if (get && path == "/api/tariffs") {
        QJsonArray items;
        for (const Plan& plan : std::as_const(_plans)) {
            QJsonObject item{{"id", plan.id},
                             {"days", plan.days},
                             {"totalGB", plan.totalGB},
                             {"price", plan.price},
                             {"currency", plan.currency}};
            if (!plan.label.isEmpty()) {
                item.insert("label", plan.label);
            }
            items.append(item);
        }
        return json(200, QJsonObject{{"items", items}});
    }

    // Paths outside the account API get a 404 even without a token; only those below can answer
    // 401.
    if (!path.startsWith("/api/app/")) {
        return status(404);
    }
    // Placed before the token check, so signing out with a revoked or missing token still answers
    // 200.
    if (post && path == "/api/app/logout") {
        const QByteArray header = request.header("Authorization");
        _validTokens.remove(QString::fromUtf8(header.mid(7)));
        return json(200, QJsonObject{{"ok", true}});
    }
    if (!authorised(request)) {
        return json(401, QJsonObject{{"message", "Unauthorized"}});
    }
    if (post && !jsonBody) {
        return json(415, QJsonObject{{"message", "JSON only"}});
    }

    // ---- the account ----
    if (get && path == "/api/app/keys") {
        QByteArray items = "[";
        for (const Key& key : std::as_const(_keys)) {
            if (items.size() > 1) {
                items += ',';
            }
            items += keyJson(key);
        }
        // The call supplies the status and content type only; the body is then replaced by the
        // text joined from `keyJson`.
        Response response = json(200, {});
        response.body = "{\"items\":" + items + "]}";
        return response;
    }
    if (get && path == "/api/app/locations") {
        QJsonArray items;
        for (const Place& place : std::as_const(_places)) {
            QJsonObject item{{"key", place.key},
                             {"label", place.label},
                             {"country", place.country},
                             {"switchable", place.switchable}};
            if (!place.pingHost.isEmpty()) {
                item.insert("pingHost", place.pingHost);
            }
            items.append(item);
        }
        return json(200, QJsonObject{{"items", items}});
    }
    if (post && path == "/api/app/payments") {
        const QJsonObject body = bodyOf(request);
        const QString mode = body.value("mode").toString();
        // `keyId` must be present exactly when extending: "extend" without it and "new" with it
        // both get the 422. `method` has to be a JSON number.
        if (body.value("planId").toString().isEmpty() || !body.value("method").isDouble() ||
            (mode != "new" && mode != "extend") || (mode == "extend") != body.contains("keyId")) {
            return json(422, QJsonObject{{"message", "planId, mode, method"}});
        }
        Order order;
        // Orders are never removed, so the list size plus one is always a fresh id, starting at 1.
        order.id = qint64(_orders.size() + 1);
        if (body.contains("keyId")) {
            order.keyId = qint64(body.value("keyId").toDouble());
        }
        order.location = body.value("location").toString();
        _orders.append(order);
        return json(200, QJsonObject{{"orderId", order.id},
                                     {"url", apiBase() + QStringLiteral("/pay/%1").arg(order.id)}});
    }
    if (get && path.startsWith("/api/app/payments/")) {
        const qint64 id = path.mid(int(qstrlen("/api/app/payments/"))).toLongLong();
        for (Order& order : _orders) {
            if (order.id != id) {
                continue;
            }
            ++order.checks;
            // Paid and failed are final. With `_checksUntilPaid` at 3, two checks answer pending
            // and the third answers paid; this guard also keeps later checks from adding a second
            // key.
            if (order.status == "pending") {
                if (_outcome == PaymentOutcome::failed) {
                    order.status = "failed";
                } else if (_outcome == PaymentOutcome::paid && order.checks >= _checksUntilPaid) {
                    order.status = "paid";
                    // Only an order for a new key adds one; an extension just turns paid. Key 100
                    // gets a link on port 7100 named Paid100, so each paid key's server can be
                    // told apart.
                    if (!order.keyId) {
                        Key key;
                        key.id = nextKeyId();
                        key.location = order.location;
                        key.links = {QStringLiteral("vless://11111111-2222-3333-4444-"
                                                    "555555555555@127.0.0.1:%1?security=none&"
                                                    "type=tcp#Paid%1")
                                         .arg(7000 + key.id)};
                        _keys.append(key);
                    }
                }
            }
            return json(200, QJsonObject{{"status", order.status}});
        }
        return json(404, QJsonObject{{"message", "no such order"}});
    }
    if (post && path == "/api/app/promocodes") {
        const QString code = bodyOf(request).value("code").toString();
        const auto it = _promoCodes.find(code);
        if (it == _promoCodes.end()) {
            // The message is an array here, where other errors send a plain string, so a client
            // has to cope with both shapes.
            return json(422, QJsonObject{{"message", QJsonArray{"Promo code not found"}}});
        }
        Key key;
        key.id = nextKeyId();
        key.links = it->second;
        key.location = bodyOf(request).value("location").toString();
        _keys.append(key);
        // Makes the code work once. The links were copied above because erasing invalidates `it`.
        _promoCodes.erase(it);
        return json(200, QJsonObject{{"keyId", key.id}});
    }
    if (post && path.startsWith("/api/app/keys/") && path.endsWith("/location")) {
        // The prefix has 14 characters and "/location" has 9: from "/api/app/keys/100/location",
        // 26 long, the 3 characters "100" remain.
        const QByteArray id = path.mid(14, path.size() - 14 - 9);
        Key* key = findKey(id.toLongLong());
        if (!key) {
            return json(404, QJsonObject{{"message", "no such key"}});
        }
        const QString location = bodyOf(request).value("location").toString();
        for (const Place& place : std::as_const(_places)) {
            // An unknown place and one that is not switchable end in the same 422, and the key is
            // left as it was.
            if (place.key == location && place.switchable) {
                key->locationKey = place.key;
                key->location = place.label;
                key->country = place.country;
                return json(200, QJsonObject{{"ok", true}});
            }
        }
        return json(422, QJsonObject{{"message", "This country is not available"}});
    }
    if (post && path == "/api/app/web-ticket") {
        const QString target = bodyOf(request).value("path").toString();
        return json(200, QJsonObject{{"url", consoleBase() + target + "?ticket=one-time"}});
    }
    // A known path with the wrong method also lands here, so it gets a 404 and not a 405.
    return status(404);
}
