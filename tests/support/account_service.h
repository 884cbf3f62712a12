#pragma once
// A stand-in of the service's account API on 127.0.0.1, with real sockets (an HttpTestServer
// underneath, on its own thread). It keeps one account: its keys, each with a subscription
// body of share links served under /sub/<id>, the plans and locations, orders and promo
// codes. Tests script it: the sign-in is confirmed after a number of pending polls, keys come
// and go, the token is revoked, and any endpoint can be given a fixed answer (an error
// status, a malformed body, a late or no answer) instead of its own.
//
// Endpoints (the paths the client uses; the API base is apiBase()):
//   GET  /api/app/keys, /api/tariffs, /api/app/locations, /api/app/payments/<id>
//   POST /api/app/payments, /api/app/promocodes, /api/app/keys/<id>/location,
//        /api/app/web-ticket, /api/app/auth/poll, /api/app/logout
//   GET  /console/app-login?challenge=..   the page the browser opens: confirms the challenge
//   GET  /console/<path>                   any other console page (a ticket is accepted)
//   GET  /sub/<id>                         the key's subscription body

#include "http_test_server.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

class AccountService {
public:
    struct Key {
        qint64 id = 0;
        QString name; // empty: no "name"
        QString location;
        QString locationKey;
        QString country;
        QString expiryAt; // ISO text; empty: no "expiryAt"
        bool active = true;
        bool isAd = false;
        bool canChangeLocation = true;
        QStringList links; // the subscription body
        QByteArray title;  // the subscription's "profile-title" header
    };

    struct Plan {
        QString id;
        QString label;
        qint64 days = 0;
        qint64 totalGB = 0;
        double price = 0;
        QString currency = QStringLiteral("RUB");
    };

    struct Place {
        QString key;
        QString label;
        QString country;
        QString pingHost;
        bool switchable = true;
    };

    // What an order does: paid after `checksUntilPaid` status checks (adding a key then), or
    // failed, or never anything but pending.
    enum class PaymentOutcome { paid, failed, pending };

    AccountService();

    HttpTestServer& http() { return _http; }
    // Scheme, host and port: what the client puts its paths after.
    QString apiBase() const;
    QString consoleBase() const;
    QString subscriptionUrl(qint64 keyId) const;

    // ---- the sign-in ----
    // Polls answer pending this many times for a verifier before it is confirmed.
    void setPendingPolls(int polls);
    // Off: only a verifier whose challenge the console page saw is ever confirmed.
    void setConfirmWithoutBrowser(bool on);
    // Confirms a challenge as the console page does.
    void confirmChallenge(const QString& challenge);
    void setUser(const QByteArray& userJson);
    // The tokens handed out so far, newest last.
    QStringList tokens() const;
    int pollCount() const;
    // Every authorised call answers 401 from now on (the device was revoked on the service).
    void revokeAll();

    // ---- the account ----
    void addKey(Key key);
    void removeKey(qint64 id);
    void setKeyActive(qint64 id, bool active);
    QList<Key> keys() const;
    void setPlans(QList<Plan> plans);
    void setPlaces(QList<Place> places);
    void setPaymentOutcome(PaymentOutcome outcome, int checksUntilPaid = 1);
    // A promo code that makes a new key with these links once.
    void addPromoCode(const QString& code, QStringList links);

    // ---- scripting ----
    // A fixed answer for a path (no query), used instead of the service's own until it is
    // cleared (with nothing, or by clearScripts).
    void script(const QByteArray& path, std::optional<HttpTestServer::Response> response);
    void clearScripts();
    // The requests that reached a path (no query), oldest first.
    QList<HttpTestServer::Request> requestsTo(const QByteArray& path) const;

private:
    using Request = HttpTestServer::Request;
    using Response = HttpTestServer::Response;
    Response handle(const Request& request);
    Response handleLocked(const Request& request, const QByteArray& path);
    bool authorised(const Request& request) const;
    QByteArray keyJson(const Key& key) const;
    Key* findKey(qint64 id);
    qint64 nextKeyId();

    mutable QMutex _mutex;
    HttpTestServer _http;
    int _pendingPolls = 0;
    bool _confirmWithoutBrowser = true;
    QSet<QString> _confirmed;
    std::map<QString, int> _pollsByVerifier;
    int _polls = 0;
    QByteArray _user = QByteArrayLiteral(R"({"id":7,"name":"Test User"})");
    QStringList _tokens;
    QSet<QString> _validTokens;
    QList<Key> _keys;
    QList<Plan> _plans;
    QList<Place> _places;
    PaymentOutcome _outcome = PaymentOutcome::paid;
    int _checksUntilPaid = 1;
    struct Order {
        qint64 id = 0;
        int checks = 0;
        QString status = QStringLiteral("pending");
        std::optional<qint64> keyId;
        QString location;
    };
    QList<Order> _orders;
    std::map<QString, QStringList> _promoCodes;
    std::map<QByteArray, Response> _scripts;
};
