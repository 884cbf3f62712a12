// The account service client against the stand-in service over real sockets: what each
// operation sends, how every answer (statuses, bodies that are no JSON, missing or mistyped
// fields, late answers) maps to a result or an error, and the records' reading rules.
#include "account_service.h"
#include "task_wait.h"

#include "features/account/account_api.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;
using TestSupport::await;
using Response = HttpTestServer::Response;

namespace {

// Builds a scripted reply. The content type says JSON even when the body is something else, such
// as "<html>", so those rows test how the client reads the body under an unchanged header. A
// non-zero delayMs makes the reply late.
Response answer(int status, const QByteArray& body, int delayMs = 0) {
    Response response;
    response.status = status;
    response.body = body;
    response.delayMs = delayMs;
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return response;
}

// Each operation with the path it uses and a short summary of its result.
struct Operation {
    // Used both to script the reply and to look up what was sent, so an id inside it (42, 5) has
    // to match the id that run passes.
    QByteArray path;
    // The lambdas stored here capture nothing and get the client as a parameter, so a suspended
    // coroutine never depends on the closure object still being alive.
    std::function<QCoro::Task<QString>(AccountApi&)> run;
};

// Awaits the list inside its own coroutine, so an exception thrown by the keys call comes out of
// the returned task and reaches outcomeOf like that of a direct call.
QCoro::Task<QString> joinIds(QCoro::Task<QList<AccountKey>> task) {
    QStringList ids;
    for (const AccountKey& key : co_await std::move(task)) {
        // The id is printed after the client has read it: 5 and 6.9 in the body come out as "5,6".
        ids << QString::number(key.id);
    }
    co_return ids.join(',');
}

// Built on the first call and shared afterwards. Names must match exactly: for an unknown one
// value() gives an Operation with an empty run, and calling that throws std::bad_function_call,
// which outcomeOf doesn't catch.
const QMap<QString, Operation>& operations() {
    static const QMap<QString, Operation> table = {
        {"keys", {"/api/app/keys", [](AccountApi& api) { return joinIds(api.keys("T")); }}},
        {"tariffs",
         {"/api/tariffs",
          [](AccountApi& api) -> QCoro::Task<QString> {
              QStringList ids;
              for (const Tariff& tariff : co_await api.tariffs()) {
                  ids << tariff.id;
              }
              co_return ids.join(',');
          }}},
        {"locations",
         {"/api/app/locations",
          [](AccountApi& api) -> QCoro::Task<QString> {
              QStringList keys;
              for (const Location& location : co_await api.locations("T")) {
                  keys << location.key;
              }
              co_return keys.join(',');
          }}},
        {"createPayment",
         {"/api/app/payments",
          [](AccountApi& api) -> QCoro::Task<QString> {
              // A key id (5) with no location makes this a renewal; newPaymentSendsModeAndLocation
              // covers the opposite combination.
              const PaymentStart start =
                  co_await api.createPayment("T", std::nullopt, PaymentMethod::sbp, "p30", 5);
              co_return QString::number(start.orderId) + ' ' + start.url;
          }}},
        {"paymentStatus",
         {"/api/app/payments/42", [](AccountApi& api) { return api.paymentStatus("T", 42); }}},
        {"redeemPromo",
         {"/api/app/promocodes",
          [](AccountApi& api) -> QCoro::Task<QString> {
              // With no location given, the request body holds the code alone.
              co_return QString::number(co_await api.redeemPromo("T", "CODE", std::nullopt));
          }}},
        {"changeLocation",
         {"/api/app/keys/5/location",
          [](AccountApi& api) -> QCoro::Task<QString> {
              // There is no result to show, so "done" means that the call ended without an
              // exception.
              co_await api.changeLocation("T", 5, "de");
              co_return QString("done");
          }}},
        {"webTicket",
         {"/api/app/web-ticket", [](AccountApi& api) { return api.webTicket("T", "/keys"); }}},
        {"poll",
         {"/api/app/auth/poll",
          [](AccountApi& api) -> QCoro::Task<QString> {
              // An empty optional means the sign-in isn't confirmed yet; it is a normal result and
              // not an error.
              const std::optional<LoginResult> result =
                  co_await api.poll("Windows", "windows", "V");
              co_return result ? result->token + '/' + result->name : QString("pending");
          }}},
        {"logout",
         {"/api/app/logout",
          [](AccountApi& api) -> QCoro::Task<QString> {
              // Reaches "done" even when the service answers 500 or 401, or doesn't answer in
              // time, because logout lets none of these out.
              co_await api.logout("T");
              co_return QString("done");
          }}},
    };
    return table;
}

// "ok:" + the summary, "unauthorized", "api:" + the message, or "failure:" + the message.
QString outcomeOf(AccountApi& api, const QString& operation) {
    // Turns each kind of ending into text, so one string column can hold any expected outcome.
    // Handlers are tried in order, and Failure stands last to take what the two account errors
    // didn't.
    try {
        // value() returns a temporary copy of the Operation. It lives to the end of this full
        // expression, so it outlasts the whole wait.
        return "ok:" + await(operations().value(operation).run(api));
    } catch (const AccountUnauthorized&) {
        return "unauthorized";
    } catch (const AccountApiError& error) {
        return "api:" + error.message();
    } catch (const Failure& failure) {
        return "failure:" + failure.message();
    }
}

// Used as a prefix: the message may go on after these words, so answersMapToResultsAndErrors
// checks it with startsWith.
const QString typeError = "failure:Unexpected answer from the account service";

} // namespace

// Qt Test calls initTestCase once and init before every test function and every data row; a slot
// ending in _data supplies the rows for the slot of the same name. All tests share one service
// object, so scripts left by one would reach the next if init didn't clear them.
class TestAccountApi : public QObject {
    Q_OBJECT
    AccountService _service;
    // Holds the settings store during the run; the folder is deleted when the test object is
    // destroyed.
    QTemporaryDir _dir;

private slots:
    // The interface language is kept in the settings store.
    void initTestCase() {
        // Set before KvStore::init() so that the temporary folder is already in the environment
        // when the store starts.
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    // Some rows switch to Russian and leave it on, while most expected messages are English, so
    // the language is put back before each row along with an empty set of scripts.
    void init() {
        L10n::instance().setLanguage(AppLanguage::en);
        _service.clearScripts();
    }

    // An empty authorization, contentType or body means that nothing of the kind is sent. Bodies
    // are compared byte for byte, so the order of the JSON fields matters too.
    void requestsAreSentAsTheServiceExpects_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray bearer = "Bearer T";
        const QByteArray json = "application/json";
        QTest::newRow("keys") << "keys" << QByteArray("GET") << bearer << QByteArray()
                              << QByteArray();
        // tariffs() takes no token, so no Authorization header may appear.
        QTest::newRow("tariffs without a token")
            << "tariffs" << QByteArray("GET") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("locations")
            << "locations" << QByteArray("GET") << bearer << QByteArray() << QByteArray();
        // In the expected body PaymentMethod::sbp is written as 44; the new-payment test shows
        // card written as 36.
        QTest::newRow("renewal payment: keyId, no location")
            << "createPayment" << QByteArray("POST") << bearer << json
            << QByteArray(R"({"planId":"p30","mode":"extend","keyId":5,"method":44})");
        QTest::newRow("payment status")
            << "paymentStatus" << QByteArray("GET") << bearer << QByteArray() << QByteArray();
        QTest::newRow("promo code") << "redeemPromo" << QByteArray("POST") << bearer << json
                                    << QByteArray(R"({"code":"CODE"})");
        QTest::newRow("change location") << "changeLocation" << QByteArray("POST") << bearer << json
                                         << QByteArray(R"({"location":"de"})");
        QTest::newRow("web ticket") << "webTicket" << QByteArray("POST") << bearer << json
                                    << QByteArray(R"({"path":"/keys"})");
        // The call passes the device name first and the verifier last, but the body has the
        // verifier in front.
        QTest::newRow("poll: no token, verifier first")
            << "poll" << QByteArray("POST") << QByteArray() << json
            << QByteArray(R"({"verifier":"V","deviceName":"Windows","platform":"windows"})");
        QTest::newRow("logout: no body")
            << "logout" << QByteArray("POST") << bearer << QByteArray() << QByteArray();
    }
    // Checks the request alone. The reply "{}" is too little for some operations, poll and
    // createPayment among them; outcomeOf turns their exceptions into text, which is dropped here.
    void requestsAreSentAsTheServiceExpects() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const QByteArray path = operations().value(operation).path;
        _service.script(path, answer(200, "{}"));
        AccountApi api(_service.apiBase());
        outcomeOf(api, operation);
        const QList<HttpTestServer::Request> sent = _service.requestsTo(path);
        // Stops the test before last(), which must not be called on an empty list.
        QVERIFY(!sent.isEmpty());
        // The newest request is the one just made; the shared service may also have received
        // requests to this path from earlier rows.
        const HttpTestServer::Request& request = sent.last();
        QCOMPARE(request.method, method);
        QCOMPARE(request.header("Authorization"), authorization);
        QCOMPARE(request.header("Content-Type"), contentType);
        QCOMPARE(request.body, body);
    }

    // Covers the optional arguments that the table leaves out: a location without a key id gives
    // mode "new", and a promo code can carry a location.
    void newPaymentSendsModeAndLocation() {
        // The reply has to be complete here: await isn't wrapped in outcomeOf, so a missing url
        // would throw out of the test.
        _service.script("/api/app/payments", answer(200, R"({"orderId":1,"url":"u"})"));
        AccountApi api(_service.apiBase());
        await(api.createPayment("T", QString("🇳🇱"), PaymentMethod::card, "p7", std::nullopt));
        QCOMPARE(_service.requestsTo("/api/app/payments").last().body,
                 QByteArray(R"({"planId":"p7","mode":"new","location":"🇳🇱","method":36})"));
        _service.script("/api/app/promocodes", answer(200, R"({"keyId":3})"));
        QCOMPARE(await(api.redeemPromo("T", "X", QString("de"))), 3);
        QCOMPARE(_service.requestsTo("/api/app/promocodes").last().body,
                 QByteArray(R"({"code":"X","location":"de"})"));
    }

    // The expected column uses the format of outcomeOf. Service messages, where an operation uses
    // them, pass through as they are; the fallback texts depend on the language and carry the
    // status in brackets.
    void answersMapToResultsAndErrors_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("expected");
        // The language comes last with English as its default, so just the Russian rows have to
        // name it.
        const auto row = [](const char* name, const QString& operation, int status,
                            const QByteArray& body, const QString& expected,
                            AppLanguage language = AppLanguage::en) {
            QTest::newRow(name) << operation << status << body << language << expected;
        };
        // keys
        row("keys: empty object is no keys", "keys", 200, "{}", "ok:");
        // A body that is no JSON object reads as an empty one, and a missing "items" as an empty
        // list. An "items" of the wrong type is an error, as the rows further down show.
        row("keys: not JSON is no keys", "keys", 200, "<html>", "ok:");
        row("keys: JSON list at the top is no keys", "keys", 200, "[1,2]", "ok:");
        row("keys: two", "keys", 200,
            R"({"items":[{"id":5,"subscriptionUrl":"a"},{"id":6.9,"subscriptionUrl":"b"}]})",
            "ok:5,6");
        row("keys: 401", "keys", 401, "{}", "unauthorized");
        // For keys the service's own message "down" is ignored; the fallback text with the status
        // is used instead.
        row("keys: 500", "keys", 500, R"({"message":"down"})", "api:Couldn't load keys (500)");
        row("keys: 500 in Russian", "keys", 500, "{}", "api:Ключи не загрузились (500)",
            AppLanguage::ru);
        row("keys: items not a list", "keys", 200, R"({"items":{}})", typeError);
        row("keys: item not an object", "keys", 200, R"({"items":[1]})", typeError);
        row("keys: id missing", "keys", 200, R"({"items":[{"subscriptionUrl":"a"}]})", typeError);
        row("keys: id a string", "keys", 200, R"({"items":[{"id":"5","subscriptionUrl":"a"}]})",
            typeError);
        row("keys: url missing", "keys", 200, R"({"items":[{"id":5}]})", typeError);
        row("keys: totalGB a string", "keys", 200,
            R"({"items":[{"id":5,"subscriptionUrl":"a","totalGB":"10"}]})", typeError);
        row("keys: usedMB a list", "keys", 200,
            R"({"items":[{"id":5,"subscriptionUrl":"a","usedMB":[]}]})", typeError);
        row("keys: location a number", "keys", 200,
            R"({"items":[{"id":5,"subscriptionUrl":"a","location":1}]})", typeError);
        // tariffs
        row("tariffs: ok", "tariffs", 200, R"({"items":[{"id":"p7"},{"id":"p30"}]})", "ok:p7,p30");
        // This request carries no token, so 401 doesn't mean a rejected session and becomes an
        // ordinary service error.
        row("tariffs: 401 is not special", "tariffs", 401, "{}", "api:Couldn't load plans (401)");
        row("tariffs: 503 in Russian", "tariffs", 503, "{}", "api:Тарифы не загрузились (503)",
            AppLanguage::ru);
        row("tariffs: id a number", "tariffs", 200, R"({"items":[{"id":7}]})", typeError);
        row("tariffs: price a string", "tariffs", 200, R"({"items":[{"id":"a","price":"1"}]})",
            typeError);
        // locations
        row("locations: ok", "locations", 200, R"({"items":[{"key":"de"}]})", "ok:de");
        row("locations: 401", "locations", 401, "{}", "unauthorized");
        row("locations: 404", "locations", 404, "{}", "api:Couldn't load locations (404)");
        row("locations: 502 in Russian", "locations", 502, "{}", "api:Локации не загрузились (502)",
            AppLanguage::ru);
        row("locations: key missing", "locations", 200, R"({"items":[{"label":"x"}]})", typeError);
        // createPayment
        row("payment: ok, orderId truncated", "createPayment", 200,
            R"({"orderId":3.9,"url":"https:\/\/pay/3"})", "ok:3 https://pay/3");
        row("payment: 401", "createPayment", 401, "{}", "unauthorized");
        row("payment: the service's message", "createPayment", 400, R"({"message":"Plan is gone"})",
            "api:Plan is gone");
        row("payment: a message that is no text", "createPayment", 500, R"({"message":5})",
            "api:Couldn't create payment (500)");
        // A 200 without a usable url gives the operation's own fallback, status 200 included,
        // where the list operations would report an unexpected answer.
        row("payment: 200 without url", "createPayment", 200, R"({"orderId":1})",
            "api:Couldn't create payment (200)");
        row("payment: url a number", "createPayment", 200, R"({"orderId":1,"url":5})",
            "api:Couldn't create payment (200)");
        row("payment: Russian fallback", "createPayment", 500, "{}",
            "api:Оплата не создалась (500)", AppLanguage::ru);
        // paymentStatus
        row("status: paid", "paymentStatus", 200, R"({"status":"paid"})", "ok:paid");
        row("status: absent", "paymentStatus", 200, "{}", "ok:unknown");
        // The "paid" in the body must not count when the status is an error, or a failed check
        // would pass for a finished payment.
        row("status: 500 is unknown", "paymentStatus", 500, R"({"status":"paid"})", "ok:unknown");
        row("status: 401", "paymentStatus", 401, "{}", "unauthorized");
        // redeemPromo
        row("promo: key id truncated", "redeemPromo", 200, R"({"keyId":12.7})", "ok:12");
        row("promo: 401", "redeemPromo", 401, "{}", "unauthorized");
        // "message" may be a text or a list of texts; a list is joined with line breaks. An empty
        // list has nothing to show, so the next row expects the fallback.
        row("promo: two messages on two lines", "redeemPromo", 422,
            R"({"message":["Expired","Used"]})", "api:Expired\nUsed");
        row("promo: empty list", "redeemPromo", 422, R"({"message":[]})",
            "api:Promo code wasn't applied (422)");
        row("promo: message text", "redeemPromo", 409, R"({"message":"Already used"})",
            "api:Already used");
        row("promo: 200 without keyId", "redeemPromo", 200, "{}",
            "api:Promo code wasn't applied (200)");
        row("promo: keyId a string", "redeemPromo", 200, R"({"keyId":"12"})",
            "api:Promo code wasn't applied (200)");
        row("promo: Russian fallback", "redeemPromo", 500, "not json",
            "api:Промокод не применился (500)", AppLanguage::ru);
        // changeLocation
        row("location change: ok", "changeLocation", 200, "", "ok:done");
        row("location change: 401", "changeLocation", 401, "{}", "unauthorized");
        row("location change: messages", "changeLocation", 422, R"({"message":["No","Never"]})",
            "api:No\nNever");
        row("location change: fallback", "changeLocation", 500, "{}",
            "api:Couldn't change the country (500)");
        row("location change: Russian", "changeLocation", 500, "{}",
            "api:Страна не сменилась (500)", AppLanguage::ru);
        // webTicket
        row("ticket: ok", "webTicket", 200, R"({"url":"https:\/\/console/keys?t=1"})",
            "ok:https://console/keys?t=1");
        row("ticket: 401", "webTicket", 401, "{}", "unauthorized");
        // Unlike payments and promo codes, this operation doesn't show the service's text: "boom"
        // is dropped for the fallback.
        row("ticket: the message is not used", "webTicket", 500, R"({"message":"boom"})",
            "api:Couldn't get the account link (500)");
        row("ticket: 200 without url", "webTicket", 200, "{}",
            "api:Couldn't get the account link (200)");
        row("ticket: Russian", "webTicket", 403, "{}", "api:Ссылка в кабинет не получена (403)",
            AppLanguage::ru);
        // poll
        row("poll: pending", "poll", 200, R"({"pending":true})", "ok:pending");
        // The display name is picked in order: name, then "@" and the username, then "ID" and the
        // id. Both name and username are given here, and the name wins.
        row("poll: name", "poll", 200, R"({"token":"t1","user":{"name":"Ann","username":"a"}})",
            "ok:t1/Ann");
        row("poll: username", "poll", 200, R"({"token":"t1","user":{"username":"bob","id":3}})",
            "ok:t1/@bob");
        row("poll: id", "poll", 200, R"({"token":"t1","user":{"id":9}})", "ok:t1/ID 9");
        // A name of the wrong type is skipped, not reported, so the choice falls through to the
        // id.
        row("poll: name not a text", "poll", 200, R"({"token":"t1","user":{"name":5,"id":9}})",
            "ok:t1/ID 9");
        // Pending needs the JSON value true. With anything else a text token is required, and
        // without one the answer is an error; otherwise a broken reply could keep the client
        // polling.
        row("poll: not pending and no token", "poll", 200, R"({"pending":false})", typeError);
        row("poll: pending as a text is not pending", "poll", 200, R"({"pending":"true"})",
            typeError);
        row("poll: token a number", "poll", 200, R"({"token":1})", typeError);
        // Polling happens before there is a token, so 401 is an ordinary failure here.
        row("poll: 401 is not special", "poll", 401, "{}", "api:Sign-in failed (401)");
        row("poll: the service's message", "poll", 400, R"({"message":"Expired"})", "api:Expired");
        row("poll: Russian", "poll", 500, "{}", "api:Вход не удался (500)", AppLanguage::ru);
        // logout
        row("logout: 500 is swallowed", "logout", 500, "{}", "ok:done");
        row("logout: 401 is swallowed", "logout", 401, "{}", "ok:done");
    }
    void answersMapToResultsAndErrors() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(AppLanguage, language);
        QFETCH(QString, expected);
        // Set before the operation runs, because the error texts are made in the language in force
        // at that time.
        L10n::instance().setLanguage(language);
        _service.script(operations().value(operation).path, answer(status, body));
        AccountApi api(_service.apiBase());
        const QString outcome = outcomeOf(api, operation);
        // An unexpected-answer message is matched by its beginning, everything else in full.
        // QVERIFY2 prints the real outcome when the prefix doesn't fit.
        if (expected == typeError) {
            QVERIFY2(outcome.startsWith(typeError), qPrintable(outcome));
        } else {
            QCOMPARE(outcome, expected);
        }
    }

    // A late answer fails with a time-out, not with a service error; logout swallows it.
    void lateAnswersHitTheLimit_data() {
        QTest::addColumn<QString>("operation");
        // Rows come from the table itself, so an operation added there gets its time-out test
        // without further work.
        for (const QString& operation : operations().keys()) {
            QTest::newRow(qPrintable(operation)) << operation;
        }
    }
    void lateAnswersHitTheLimit() {
        QFETCH(QString, operation);
        // The reply would arrive after 3000 ms, but the client below gives up after 300 ms. Its
        // content is a valid 200, so a client that waited would report something other than a
        // time-out for keys.
        _service.script(operations().value(operation).path, answer(200, "{}", 3000));
        AccountApi api(_service.apiBase(), 300ms);
        QElapsedTimer clock;
        clock.start();
        const QString outcome = outcomeOf(api, operation);
        // The bound lies between the limit and the reply's delay (300 < 2000 < 3000), leaving room
        // for a slow machine while still proving that the client didn't wait for the reply.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // The limit of 300 ms appears in the message as seconds, "0.3 s".
        QCOMPARE(outcome, operation == "logout" ? QString("ok:done")
                                                : QString("failure:No response within 0.3 s"));
    }

    void networkErrorsPassThrough() {
        // A port nothing listens on: refused at once, and not a service error.
        AccountApi api("http://127.0.0.1:1");
        // The rest of the text comes from the network layer, so just the kind of error is checked.
        const QString outcome = outcomeOf(api, "keys");
        QVERIFY2(outcome.startsWith("failure:"), qPrintable(outcome));
        QCOMPARE(outcomeOf(api, "logout"), QString("ok:done"));
    }

    // Each row is one entry of "items" and the fields expected from it, joined with "|". A "-"
    // marks an absent optional, which keeps it apart from an empty text; flags are 0 or 1. So
    // "5|u||-|0||-|0||0" is key 5 with url "u" and defaults elsewhere.
    void keyFields_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("expected");
        // id|url|location|name|active|country|expiry (UTC)|isAd|locationKey|canChange
        QTest::newRow("defaults") << QByteArray(R"({"id":5,"subscriptionUrl":"u"})")
                                  << "5|u||-|0||-|0||0";
        // A JSON null counts as a missing field, even for totalGB, where a text would be an error.
        QTest::newRow("nulls are absent")
            << QByteArray(R"({"id":5,"subscriptionUrl":"u","location":null,"name":null,)"
                          R"("expiryAt":null,"totalGB":null})")
            << "5|u||-|0||-|0||0";
        // The spaces around the name are trimmed. totalGB and usedMB aren't part of the summary;
        // the row shows that numbers there, whole or fractional, are accepted.
        QTest::newRow("all given")
            << QByteArray(R"({"id":7,"subscriptionUrl":"u","location":"Amsterdam",)"
                          R"("name":"  Home  ","active":true,"country":"NL",)"
                          R"("expiryAt":"2026-05-01T10:00:00Z","isAd":true,)"
                          R"("locationKey":"nl","canChangeLocation":true,"totalGB":100,)"
                          R"("usedMB":12.5})")
            << "7|u|Amsterdam|Home|1|NL|2026-05-01T10:00:00Z|1|nl|1";
        // Flags are true for the JSON value true alone; the text "true" and the number 1 read as
        // false without an error.
        QTest::newRow("active as a text is inactive")
            << QByteArray(R"({"id":5,"subscriptionUrl":"u","active":"true","isAd":1})")
            << "5|u||-|0||-|0||0";
        // Optional fields that hold nothing usable become absent, and the key itself is still
        // accepted.
        QTest::newRow("name of spaces is no name, bad expiry is no expiry")
            << QByteArray(R"({"id":5,"subscriptionUrl":"u","name":"   ","expiryAt":"soon"})")
            << "5|u||-|0||-|0||0";
        // 12:00 at +02:00 is 10:00 UTC. The id is cut towards zero, so -3.5 gives -3, where
        // rounding down would give -4.
        QTest::newRow("offset expiry, negative fractional id")
            << QByteArray(
                   R"({"id":-3.5,"subscriptionUrl":"u","expiryAt":"2026-05-01T12:00:00+02:00"})")
            << "-3|u||-|0||2026-05-01T10:00:00Z|0||0";
    }
    void keyFields() {
        QFETCH(QByteArray, item);
        QFETCH(QString, expected);
        _service.script("/api/app/keys", answer(200, "{\"items\":[" + item + "]}"));
        AccountApi api(_service.apiBase());
        const QList<AccountKey> keys = await(api.keys("T"));
        QCOMPARE(keys.size(), 1);
        const AccountKey& key = keys.first();
        // The client hands out expiry times in local time. The summary converts them back to UTC,
        // so the expected text doesn't depend on the time zone of the machine.
        if (key.expiryAt) {
            QCOMPARE(key.expiryAt->timeSpec(), Qt::LocalTime);
        }
        const QStringList fields = {QString::number(key.id),
                                    key.subscriptionUrl,
                                    key.location,
                                    key.name.value_or("-"),
                                    QString::number(key.active),
                                    key.country,
                                    key.expiryAt ? key.expiryAt->toUTC().toString(Qt::ISODate)
                                                 : QString("-"),
                                    QString::number(key.isAd),
                                    key.locationKey,
                                    QString::number(key.canChangeLocation)};
        QCOMPARE(fields.join('|'), expected);
    }

    // The first entry of each list has just its required field and shows the defaults; the later
    // ones show the conversions: 365.9 days become 365, a 20.5 discount becomes 20, "usd" becomes
    // "USD", and the price keeps its fraction.
    void tariffAndLocationFields() {
        _service.script("/api/tariffs",
                        answer(200, R"({"items":[{"id":"a"},{"id":"b","label":"Year",)"
                                    R"("days":365.9,"totalGB":50,"price":149.5,)"
                                    R"("currency":"usd","discountPercent":20.5}]})"));
        _service.script("/api/app/locations",
                        answer(200, R"({"items":[{"key":"de"},{"key":"nl","label":"NL",)"
                                    R"("country":"Netherlands","pingHost":"  ",)"
                                    R"("switchable":true},{"key":"fi","pingHost":" h.example ",)"
                                    R"("switchable":"yes"}]})"));
        AccountApi api(_service.apiBase());
        const QList<Tariff> tariffs = await(api.tariffs());
        QCOMPARE(tariffs.size(), 2);
        // The extra parentheses keep the braced value one macro argument; the preprocessor would
        // otherwise split it at the commas.
        QCOMPARE(tariffs[0], (Tariff{"a", "", 0, 0, 0, "RUB", std::nullopt}));
        QCOMPARE(tariffs[1], (Tariff{"b", "Year", 365, 50, 149.5, "USD", 20}));
        const QList<Location> locations = await(api.locations("T"));
        QCOMPARE(locations.size(), 3);
        QCOMPARE(locations[0], (Location{"de", "", "", std::nullopt, false}));
        // A pingHost of spaces is absent, while the next entry's " h.example " is trimmed and
        // kept. That entry's switchable is the text "yes", which reads as false.
        QCOMPARE(locations[1], (Location{"nl", "NL", "Netherlands", std::nullopt, true}));
        QCOMPARE(locations[2], (Location{"fi", "", "", QString("h.example"), false}));
    }

    // The rows close in on the smallest price for each method: SBP is refused at 9.99 and allowed
    // at 10, and the card is refused at 30 and allowed at 50. The USD row is well above both, so
    // its refusal comes from the currency.
    void paymentMethodsAllowPlans_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("sbp");
        QTest::addColumn<bool>("card");
        QTest::newRow("30 RUB: SBP only") << 30.0 << "RUB" << true << false;
        QTest::newRow("50 RUB: both") << 50.0 << "RUB" << true << true;
        QTest::newRow("9.99 RUB: neither") << 9.99 << "RUB" << false << false;
        QTest::newRow("10 RUB: SBP") << 10.0 << "RUB" << true << false;
        QTest::newRow("free: neither") << 0.0 << "RUB" << false << false;
        QTest::newRow("other currency: neither") << 500.0 << "USD" << false << false;
    }
    void paymentMethodsAllowPlans() {
        QFETCH(double, price);
        QFETCH(QString, currency);
        QFETCH(bool, sbp);
        QFETCH(bool, card);
        // Price and currency vary by row; apart from the fixed id, the other fields stay at their
        // defaults.
        Tariff tariff;
        tariff.id = "p";
        tariff.price = price;
        tariff.currency = currency;
        QCOMPARE(PaymentMethods::allows(PaymentMethod::sbp, tariff), sbp);
        QCOMPARE(PaymentMethods::allows(PaymentMethod::card, tariff), card);
    }

    // The language changes between calls, so a label must be looked up at each call and not kept
    // from the first. init() brings English back for the next test.
    void paymentMethodLabels() {
        QCOMPARE(PaymentMethods::label(PaymentMethod::card), QString("Bank card"));
        L10n::instance().setLanguage(AppLanguage::ru);
        QCOMPARE(PaymentMethods::label(PaymentMethod::sbp), QString("СБП"));
        QCOMPARE(PaymentMethods::label(PaymentMethod::card), QString("Банковская карта"));
    }
};

// Runs the tests under a QCoreApplication, which gives the sockets and timers an event loop
// without needing a display. The .moc include that follows is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAccountApi)
#include "tst_account_api.moc"
