// The account controller end to end: the stand-in service over real sockets, the real
// application state and store, secure storage in memory. Sign-in through the browser and the
// poll, keys mirrored as subscriptions with their servers, the sync rules, revoked devices,
// superseded sign-ins, the console link, and the token kept out of everything in the clear.
#include "account_fixture.h"

#include "features/account/pkce.h"
#include "services/xray/xray_config_builder.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace AccountFixture;
using TestSupport::await;

namespace {
// World::subscriptionIds() returns its ids sorted, and an id is derived from a subscription URL,
// so its place need not follow the key number. Expected lists of several ids go through here to be
// comparable.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

// Nearly every test builds its own World, so service, secrets, state and controller start fresh
// each time. The KvStore, the language and the log buffer are process-wide singletons and outlive
// a World, which is why init() resets them. Tests drive the controller's coroutines through
// await() and check the result from both sides: what the controller reports and what the service
// received.
class TestAccountController : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // Runs once, before the first test. The variable has to be set before KvStore::init(), so that
    // the store opens in the temporary folder and not in the user's own data.
    void initTestCase() {
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    // Qt Test calls this before each test function and again for each data row. The language is
    // pinned because most tests compare English messages; the event log's lines are Russian
    // whatever the language. The log is emptied because tests search it for a line, or for the
    // absence of one.
    void init() {
        clearStore();
        L10n::instance().setLanguage(AppLanguage::en);
        vpnLogBuffer().clear();
    }

    void pkceHasTheDocumentedShape() {
        const Pkce first = Pkce::generate();
        const Pkce second = Pkce::generate();
        QCOMPARE(first.verifier.size(), 32);
        // A SHA-256 digest is 32 bytes, or 256 bits. Base64 carries 6 bits a character, so 256 / 6
        // rounds up to 43 characters once the padding is dropped.
        QCOMPARE(first.challenge.size(), 43);
        QVERIFY(first.verifier != second.verifier);
        const QRegularExpression base64Url("^[A-Za-z0-9_-]+$");
        QVERIFY(base64Url.match(first.verifier).hasMatch());
        QVERIFY(base64Url.match(first.challenge).hasMatch());
        // SHA-256 of "abc" (FIPS 180-2) in base64url: both URL-safe letters, no padding.
        QCOMPARE(Pkce::challengeOf("abc"), QString("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));
    }

    void signInAfterPollsBringsTheKeysAsSubscriptions() {
        World world;
        world.service.setPendingPolls(3);
        world.service.addKey(key(5, {"A", "B"}));
        // The third argument makes key 6 inactive. It must show up in keys() and in the map from
        // subscription to key, but not among the subscriptions.
        world.service.addKey(key(6, {"C"}, false));
        await(world.account->load());
        QVERIFY(!world.account->signedIn());
        QSignalSpy changes(world.account.get(), &AccountController::changed);

        // The checks below follow without a further wait, so login() has to finish the first key
        // sync before it returns its message.
        const std::optional<QString> result = await(world.account->login());
        QCOMPARE(result, QString("Signed in as Test User"));
        QVERIFY(world.account->signedIn());
        QVERIFY(!world.account->signingIn());
        // Only a lower bound: additional notifications during a sign-in are allowed.
        QVERIFY(changes.count() >= 2);
        QCOMPARE(world.shownWindow, 1);
        // Three pending answers, then the confirmation.
        QCOMPARE(world.service.pollCount(), 4);
        // The browser got the console's sign-in page with the challenge of the verifier polled.
        QCOMPARE(world.opened.size(), 1);
        const QUrl url(world.opened.first());
        QCOMPARE(url.toString(QUrl::RemoveQuery), world.service.consoleBase() + "/app-login");
        const QUrlQuery query(url.query());
        QCOMPARE(query.queryItemValue("desktop"), QString("1"));
        // The last poll is the one that was confirmed. Hashing the verifier it sent must give the
        // challenge the browser carried, which is what ties the browser's confirmation to this
        // device.
        const QJsonObject poll =
            QJsonDocument::fromJson(world.service.requestsTo("/api/app/auth/poll").last().body)
                .object();
        QCOMPARE(Pkce::challengeOf(poll.value("verifier").toString()),
                 query.queryItemValue("challenge"));
        QCOMPARE(poll.value("deviceName").toString(), QString("Windows"));

        // The token is in secure storage, the name in the store.
        QCOMPARE(world.secrets.entries.value("account_token"), world.service.tokens().last());
        // The store key is written out rather than taken from AccountController, so changing the
        // stored name, which would orphan data already saved on a device, fails here.
        QCOMPARE(KvStore::instance().getString("account_user_name"), QString("Test User"));
        // The active key is a subscription with its servers, selected on a fresh device; the
        // inactive one is not added.
        QCOMPARE(world.subscriptionIds(), QStringList{world.subId(5)});
        QCOMPARE(world.state.profilesOf(world.subId(5)).size(), 2);
        QVERIFY(world.state.selectedProfile().has_value());
        QVERIFY(world.account->isFromAccount(world.subId(5)));
        QCOMPARE(world.account->keyIdFor(world.subId(5)), std::optional<qint64>(5));
        // The map covers inactive keys too: key 6 can be looked up by its subscription id even
        // though no such subscription was added.
        QCOMPARE(world.account->keyIdFor(world.subId(6)), std::optional<qint64>(6));
        QCOMPARE(world.account->keyIdFor(std::nullopt), std::nullopt);
        QCOMPARE(world.account->accountKeyFor(world.subId(5))->location, QString("Place 5"));
        QCOMPARE(world.account->keys().size(), 2);
        QVERIFY(logLines().contains("ℹ Аккаунт: ключей 2, добавлено 1, убрано 0"));

        // A second start finds the same account: token, name and the account's subscriptions.
        AccountController again(world.state, world.secrets,
                                {{}, {}, world.service.apiBase(), world.service.consoleBase()});
        // This controller shares the state and the secret store with the first and reads the same
        // KvStore, so whatever it knows after load() was persisted by the sign-in. No login() is
        // called on it.
        await(again.load());
        QVERIFY(again.signedIn());
        QCOMPARE(again.userName(), QString("Test User"));
        QVERIFY(again.isFromAccount(world.subId(5)));
        QCOMPARE(again.keyIdFor(world.subId(5)), std::optional<qint64>(5));
    }

    void syncMirrorsTheAccountsKeys() {
        World world;
        world.service.addKey(key(5, {"A"}));
        world.service.addKey(key(6, {"B"}));
        // The user added key 7's subscription by hand before signing in.
        world.service.addKey(key(7, {"C"}));
        // Imported before sign-in, so the first sync finds key 7's subscription existing but not
        // known as the account's. It adds 5 and 6 and leaves 7 unclaimed, which later protects it
        // from removal.
        QVERIFY(await(world.state.importSubscription(world.service.subscriptionUrl(7))).ok);
        QVERIFY(world.signIn());
        QCOMPARE(world.subscriptionIds(), sorted({world.subId(5), world.subId(6), world.subId(7)}));
        QVERIFY(!world.account->isFromAccount(world.subId(7)));

        // Key 6 leaves the account, key 8 arrives, key 5 turns inactive (it stays).
        world.service.removeKey(6);
        world.service.addKey(key(8, {"D", "E"}));
        world.service.setKeyActive(5, false);
        // Before this sync subscriptions 5, 6 and 7 exist, and 5 and 6 are known as the account's.
        // The service now lists 5 (inactive), 7 and 8. So 8 is added, 6 is removed, 5 stays
        // because an inactive key is still listed, and 7 is left alone. The known set becomes 5
        // and 8.
        await(world.account->sync(true));
        QCOMPARE(world.subscriptionIds(), sorted({world.subId(5), world.subId(7), world.subId(8)}));
        QCOMPARE(world.state.profilesOf(world.subId(8)).size(), 2);
        QVERIFY(logLines().contains("ℹ Аккаунт: ключей 3, добавлено 1, убрано 1"));
        QCOMPARE(world.account->knownSubscriptionIds(),
                 (QSet<QString>{world.subId(5), world.subId(8)}));

        // Signing out removes the account's subscriptions; the one added by hand stays.
        await(world.account->logout());
        QCOMPARE(world.subscriptionIds(), QStringList{world.subId(7)});
        QVERIFY(!world.account->signedIn());
        QVERIFY(!world.secrets.entries.contains("account_token"));
        QVERIFY(!KvStore::instance().getString("account_user_name"));
        // The two lists are written back as empty JSON, while the user name above is removed
        // altogether.
        QCOMPARE(KvStore::instance().getString("account_subscription_ids"), QString("[]"));
        QCOMPARE(KvStore::instance().getString("account_key_by_subscription"), QString("{}"));
        const QList<HttpTestServer::Request> logouts = world.service.requestsTo("/api/app/logout");
        QCOMPARE(logouts.size(), 1);
        // The logout request must carry the token being given up, so the controller may not forget
        // the token before that request is made.
        QCOMPARE(logouts.first().header("Authorization"),
                 "Bearer " + world.service.tokens().last().toUtf8());
    }

    // Each row uses one-letter names that the test turns into URLs. Together the rows fix the
    // rule: add an active key whose subscription doesn't exist; remove a subscription that is
    // known and whose key is gone; the new known set is the old one without the vanished keys,
    // plus what was added.
    void planSyncCases_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("keys"); // url:active, ...
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("toAdd");
        QTest::addColumn<QStringList>("toRemove");
        QTest::addColumn<QStringList>("newKnown");
        QTest::newRow("fresh device")
            << QStringList{} << "a:1,b:0,c:1" << QStringList{} << QStringList{"a", "c"}
            << QStringList{} << QStringList{"a", "c"};
        QTest::newRow("added by hand is not the account's")
            << QStringList{"a"} << "a:1" << QStringList{} << QStringList{} << QStringList{}
            << QStringList{};
        QTest::newRow("inactive key added before stays")
            << QStringList{"a"} << "a:0" << QStringList{"a"} << QStringList{} << QStringList{}
            << QStringList{"a"};
        QTest::newRow("removed key goes") << QStringList{"a", "b"} << "a:1" << QStringList{"a", "b"}
                                          << QStringList{} << QStringList{"b"} << QStringList{"a"};
        QTest::newRow("known but deleted by the user is added again")
            << QStringList{} << "a:1" << QStringList{"a"} << QStringList{"a"} << QStringList{}
            << QStringList{"a"};
    }
    // planSync() is static and works only on its arguments, so the rules are checked here without
    // a World, a service or the store.
    void planSyncCases() {
        QFETCH(QStringList, existing);
        QFETCH(QString, keys);
        QFETCH(QStringList, known);
        QFETCH(QStringList, toAdd);
        QFETCH(QStringList, toRemove);
        QFETCH(QStringList, newKnown);
        const auto url = [](const QString& name) { return "https://sub.example/" + name; };
        const auto ids = [&](const QStringList& names) {
            QSet<QString> out;
            for (const QString& name : names) {
                out.insert(Subscription::idForUrl(url(name)));
            }
            return out;
        };
        QList<AccountKey> list;
        for (const QString& item : keys.split(',')) {
            AccountKey key;
            // Ids simply count from 1 in list order; the expected results are stated in URLs and
            // subscription ids, not in key ids.
            key.id = list.size() + 1;
            key.subscriptionUrl = url(item.section(':', 0, 0));
            // An item such as "b:0" splits at the colon into the name b and the flag 0, giving an
            // inactive key.
            key.active = item.section(':', 1) == "1";
            list.append(key);
        }
        const SyncPlan plan = AccountController::planSync(ids(existing), list, ids(known));
        QStringList expectedUrls;
        for (const QString& name : toAdd) {
            expectedUrls << url(name);
        }
        // The additions are compared as a list, so they must keep the order of the account's keys:
        // "a:1,b:0,c:1" gives a, then c. The other two results are sets and have no order.
        QCOMPARE(plan.toAdd, expectedUrls);
        QCOMPARE(plan.toRemove, ids(toRemove));
        QCOMPARE(plan.newKnown, ids(newKnown));
    }

    void unforcedSyncRunsAtMostOncePerMinute() {
        World world;
        world.service.addKey(key(5, {"A"}));
        QVERIFY(world.signIn());
        const int afterSignIn = world.keyRequests();
        // This moves only the clock World passes in through timings.now, so no real time is spent.
        // At 30 s the unforced sync must return without a request, while the forced one below goes
        // through regardless.
        world.clockOffsetMs += 30000;
        await(world.account->sync());
        QCOMPARE(world.keyRequests(), afterSignIn);
        await(world.account->sync(true));
        QCOMPARE(world.keyRequests(), afterSignIn + 1);
        // The offset is now 91 s, which is 61 s after the forced sync, so the minute is over
        // whichever of the two earlier syncs it is counted from.
        world.clockOffsetMs += 61000;
        await(world.account->sync());
        QCOMPARE(world.keyRequests(), afterSignIn + 2);
    }

    void overlappingSyncsRunOnce() {
        World world;
        world.service.addKey(key(5, {"A"}));
        QVERIFY(world.signIn());
        const int before = world.keyRequests();
        HttpTestServer::Response slow;
        slow.body = R"({"items":[]})";
        slow.delayMs = 300;
        world.service.script("/api/app/keys", slow);
        // A QCoro task starts running when it is called, up to its first suspension. The request
        // is therefore under way and syncing() is already true on the next line, before anything
        // is awaited.
        QCoro::Task<> first = world.account->sync(true);
        QVERIFY(world.account->syncing());
        // Forcing a sync skips the one-minute limit but not the check for a running sync. This
        // call ends without a request of its own, hence the single extra request counted below.
        await(world.account->sync(true));
        await(std::move(first));
        QCOMPARE(world.keyRequests(), before + 1);
        QVERIFY(!world.account->syncing());
    }

    // A revoked device: whichever authorised call meets the 401 signs out, and only the
    // account's subscriptions leave.
    void revokedDeviceSignsOut_data() {
        QTest::addColumn<QString>("trigger");
        for (const char* trigger : {"sync", "locations", "createPayment", "paymentStatus",
                                    "redeemPromo", "changeLocation", "openConsole"}) {
            QTest::newRow(trigger) << trigger;
        }
    }
    void revokedDeviceSignsOut() {
        QFETCH(QString, trigger);
        World world;
        world.service.addKey(key(5, {"A"}));
        world.service.addKey(key(6, {"B"}));
        world.service.addKey(key(9, {"Mine"}));
        QVERIFY(await(world.state.importSubscription(world.service.subscriptionUrl(9))).ok);
        QVERIFY(world.signIn());
        QCOMPARE(world.subscriptionIds().size(), 3);
        // The controller isn't told about this. It can learn of it only from the 401 that its next
        // authorised request receives.
        world.service.revokeAll();

        AccountController& account = *world.account;
        bool unauthorized = false;
        // Takes the task by value and moves it into await(), since a QCoro task can be moved but
        // not copied. The exception thrown inside the coroutine surfaces at that await.
        const auto expectUnauthorized = [&](auto task) {
            try {
                await(std::move(task));
            } catch (const AccountUnauthorized&) {
                unauthorized = true;
            }
        };
        // sync() deals with the 401 itself and doesn't pass it on, so there is no exception to
        // catch and the flag is set by hand. The sign-out checks further down are the real test
        // for this row.
        if (trigger == "sync") {
            await(account.sync(true));
            unauthorized = true;
        } else if (trigger == "locations") {
            expectUnauthorized(account.locations());
        } else if (trigger == "createPayment") {
            expectUnauthorized(account.createPayment(std::nullopt, PaymentMethod::sbp, "p30", 5));
        } else if (trigger == "paymentStatus") {
            expectUnauthorized(account.paymentStatus(1));
        } else if (trigger == "redeemPromo") {
            expectUnauthorized(account.redeemPromo("X", std::nullopt));
        } else if (trigger == "changeLocation") {
            expectUnauthorized(account.changeLocation(5, "de"));
        } else if (trigger == "openConsole") {
            // The console still opens, without the one-time link.
            await(account.openConsole());
            QCOMPARE(world.opened.last(), world.service.consoleBase() + "/keys");
            unauthorized = true;
        }
        QVERIFY(unauthorized);
        QVERIFY(!account.signedIn());
        QCOMPARE(world.subscriptionIds(), QStringList{world.subId(9)});
        QVERIFY(world.secrets.entries.isEmpty());
        QVERIFY(account.keys().isEmpty());
        if (trigger == "sync") {
            QVERIFY(logLines().contains("ℹ Аккаунт: устройство отозвано, выходим"));
        }
        // Signed out, every authorised call fails at once without a request.
        const qsizetype requests = world.service.http().requests().size();
        expectUnauthorized(account.locations());
        QCOMPARE(world.service.http().requests().size(), requests);
    }

    // Keys that arrive after the device signed out belong to nobody here any more.
    void signOutDuringASyncKeepsTheKeysOut() {
        // The sign-in happens while the account has no keys, so the delayed answer below is the
        // first to mention key 5. If its subscription appeared, it could only have come from that
        // answer.
        World world;
        QVERIFY(world.signIn());
        world.service.addKey(key(5, {"A"}));
        HttpTestServer::Response slow;
        slow.body = "{\"items\":[{\"id\":5,\"active\":true,\"subscriptionUrl\":\"" +
                    world.service.subscriptionUrl(5).toUtf8() + "\"}]}";
        slow.delayMs = 300;
        world.service.script("/api/app/keys", slow);
        // The request leaves while the token is still valid and its answer takes 300 ms, so
        // logout() runs in between. The answer is a proper 200, so the controller must notice
        // after the wait that the sign-in it belongs to has ended.
        QCoro::Task<> sync = world.account->sync(true);
        await(world.account->logout());
        await(std::move(sync));
        QVERIFY(!world.account->signedIn());
        QCOMPARE(world.subscriptionIds(), QStringList{});
        QVERIFY(world.account->knownSubscriptionIds().isEmpty());
        // The abandoned sync must clear its flag as well; if it stayed set, later syncs would be
        // taken for overlapping ones and skipped.
        QVERIFY(!world.account->syncing());
    }

    // A 401 that answers the token of an earlier sign-in says nothing about the current one.
    void lateRefusalOfAnOldTokenKeepsTheNewSignIn() {
        World world;
        world.service.addKey(key(5, {"A"}));
        QVERIFY(world.signIn());
        HttpTestServer::Response refusal;
        refusal.status = 401;
        // Long enough for a logout and a complete new sign-in over local sockets to fit in before
        // the refusal arrives.
        refusal.delayMs = 400;
        world.service.script("/api/app/locations", refusal);
        bool refused = false;
        const auto call = [&]() -> QCoro::Task<> {
            try {
                co_await world.account->locations();
            } catch (const AccountUnauthorized&) {
                refused = true;
            }
        };
        // Starts the request at once, with the first token. By the time its 401 comes back the
        // controller holds a second token.
        QCoro::Task<> pending = call();
        await(world.account->logout());
        QVERIFY(world.signIn());
        await(std::move(pending));
        // The caller still gets the exception, because its own request was refused. The second
        // token and its subscriptions have to survive; signing out on just any 401 would wipe
        // them.
        QVERIFY(refused);
        QVERIFY(world.account->signedIn());
        QCOMPARE(world.secrets.entries.value("account_token"), world.service.tokens().last());
        QCOMPARE(world.subscriptionIds(), QStringList{world.subId(5)});
    }

    void secondSignInSupersedesTheFirst() {
        World world;
        world.browserConfirms = false;
        world.service.addKey(key(5, {"A"}));
        await(world.account->load());
        // A value that login() doesn't return, so the std::nullopt expected later must have come
        // from the first attempt ending and not from the variable's initial state.
        std::optional<QString> firstResult = QString("unset");
        bool firstDone = false;
        // Named: the coroutine reads its captures through the closure.
        const auto runFirst = [&]() -> QCoro::Task<> {
            firstResult = co_await world.account->login();
            firstDone = true;
        };
        QCoro::Task<> first = runFirst();
        // Waits until the first attempt is really in its polling loop, so the second one
        // supersedes a running loop and not one still starting.
        QVERIFY(QTest::qWaitFor([&] { return world.service.pollCount() >= 2; }, 5000));
        const QString firstChallenge =
            QUrlQuery(QUrl(world.opened.at(0)).query()).queryItemValue("challenge");

        QCoro::Task<std::optional<QString>> second = world.account->login();
        QVERIFY(world.account->signingIn());
        // The first loop ends quietly at its next turn.
        QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 5000));
        QCOMPARE(firstResult, std::nullopt);
        // The first attempt's ending must not clear the signing-in state, which by now belongs to
        // the second attempt.
        QVERIFY(world.account->signingIn());
        // Confirming the first attempt's challenge now signs nobody in.
        world.service.confirmChallenge(firstChallenge);
        // World polls every 20 ms, so 100 ms leaves room for several turns in which a wrongly
        // accepted confirmation would show.
        QTest::qWait(100);
        QVERIFY(!world.account->signedIn());
        QCOMPARE(world.opened.size(), 2);
        world.service.confirmChallenge(
            QUrlQuery(QUrl(world.opened.at(1)).query()).queryItemValue("challenge"));
        QCOMPARE(await(std::move(second)), QString("Signed in as Test User"));
        QVERIFY(!world.account->signingIn());
        // One token for two attempts: the confirmed first challenge was never exchanged for one.
        QCOMPARE(world.service.tokens().size(), 1);
        QCOMPARE(world.subscriptionIds(), QStringList{world.subId(5)});
    }

    void signInEndsWithoutConfirmation_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << AppLanguage::en
                            << "Sign-in wasn't confirmed within 10 minutes – tap “Sign in” again";
        QTest::newRow("ru") << AppLanguage::ru
                            << "Вход не подтверждён за 10 минут – нажмите «Войти» ещё раз";
    }
    void signInEndsWithoutConfirmation() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, expected);
        L10n::instance().setLanguage(language);
        AccountTimings timings;
        // World replaces only the default limit of 600000 ms, so this value is kept. The message
        // still speaks of 10 minutes, as its text doesn't follow the shortened limit.
        timings.signInLimit = 300ms;
        World world(timings);
        world.browserConfirms = false;
        QCOMPARE(await(world.account->login()), expected);
        QVERIFY(!world.account->signingIn());
        QVERIFY(!world.account->signedIn());
        // At 20 ms between polls, 300 ms has room for about 15. Asking for 3 proves that the loop
        // ran and leaves slack for a slow machine.
        QVERIFY(world.service.pollCount() >= 3);
        QCOMPARE(world.shownWindow, 0);
    }

    void pollFailureStopsTheSignIn_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The first row has a JSON body with a message, which is shown as it is. The second has a
        // body that isn't JSON, so the text falls back to the status code.
        QTest::newRow("the service's message")
            << 400 << QByteArray(R"({"message":"Link expired"})") << "Link expired";
        QTest::newRow("fallback") << 502 << QByteArray("bad gateway") << "Sign-in failed (502)";
    }
    void pollFailureStopsTheSignIn() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        World world;
        HttpTestServer::Response failure;
        failure.status = status;
        failure.body = body;
        world.service.script("/api/app/auth/poll", failure);
        QCOMPARE(await(world.account->login()), expected);
        // An HTTP error is an answer, so the loop stops after this one poll. A poll that gets no
        // answer is retried instead, as pollNetworkErrorsAreRetried() shows.
        QCOMPARE(world.service.requestsTo("/api/app/auth/poll").size(), 1);
        QVERIFY(!world.account->signingIn());
        // Nothing logged for a service error.
        QVERIFY(logLines().filter("Аккаунт").isEmpty());
    }

    void pollNetworkErrorsAreRetried() {
        AccountTimings timings;
        // The scripted answer takes 1000 ms, ten times this limit, so each poll times out while
        // the script is in place. The limit also explains the 0.1 s in the expected log line.
        timings.requestLimit = 100ms;
        World world(timings);
        HttpTestServer::Response late;
        late.delayMs = 1000;
        world.service.script("/api/app/auth/poll", late);
        QCoro::Task<std::optional<QString>> login = world.account->login();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return logLines().contains(
                    "✗ Аккаунт: опрос входа: Exception: No response within 0.1 s");
            },
            5000));
        // Removes the script, so polls reach the service's normal handling again. The browser
        // confirmed the challenge when the sign-in page was opened, so no further confirmation is
        // needed for the same login() to succeed.
        world.service.script("/api/app/auth/poll", std::nullopt);
        QCOMPARE(await(std::move(login)), QString("Signed in as Test User"));
    }

    void failedTokenWriteIsASignInFailure() {
        World world;
        // The service has confirmed the sign-in, but the token can't be stored. The controller
        // must then count as signed out and not carry on with a token that would be lost at the
        // next start.
        world.secrets.failWrites = true;
        QCOMPARE(await(world.account->login()),
                 QString("Sign-in failed: Exception: the keyring refused the entry"));
        QVERIFY(!world.account->signedIn());
        QVERIFY(logLines().contains(
            "✗ Аккаунт: вход не удался: Exception: the keyring refused the entry"));
    }

    void unreadableSecureStorageIsWiped() {
        World world;
        world.secrets.entries.insert("account_token", "old");
        world.secrets.failReads = true;
        // load() must not throw here. A failed read is logged, the secret store is wiped once, and
        // the controller ends up signed out, so no keys are requested.
        await(world.account->load());
        QVERIFY(!world.account->signedIn());
        QCOMPARE(world.secrets.removeAllCalls, 1);
        QVERIFY(world.secrets.entries.isEmpty());
        QVERIFY(logLines().contains(
            "✗ Аккаунт: хранилище не читается, сбрасываем: Exception: the keyring is locked"));
        QCOMPARE(world.keyRequests(), 0);
    }

    void brokenStoredListsStartEmpty_data() {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("map");
        QTest::newRow("not JSON") << "[broken"
                                  << "{broken";
        // One wrong element spoils the whole list: the valid "a" next to the number 1 is dropped
        // too. In the map the key id is a string instead of a number, so "a" has no entry.
        QTest::newRow("wrong types") << R"(["a",1])"
                                     << R"({"a":"5"})";
        QTest::newRow("wrong top level") << R"({"a":1})"
                                         << R"([1])";
    }
    void brokenStoredListsStartEmpty() {
        QFETCH(QString, ids);
        QFETCH(QString, map);
        // Written before load(), which is the call that reads them. There is no token in this
        // test, so both lists are read whether or not the device is signed in.
        KvStore::instance().setString("account_subscription_ids", ids);
        KvStore::instance().setString("account_key_by_subscription", map);
        World world;
        await(world.account->load());
        QVERIFY(world.account->knownSubscriptionIds().isEmpty());
        QCOMPARE(world.account->keyIdFor(QString("a")), std::nullopt);
    }

    void storedListsAreRead() {
        KvStore::instance().setString("account_subscription_ids", R"(["s1","s2"])");
        KvStore::instance().setString("account_key_by_subscription", R"({"s1":5,"s2":7.8})");
        World world;
        await(world.account->load());
        QCOMPARE(world.account->knownSubscriptionIds(), (QSet<QString>{"s1", "s2"}));
        // JSON numbers are doubles. The stored 7.8 is cut to 7, where rounding would give 8.
        QCOMPARE(world.account->keyIdFor(QString("s2")), std::optional<qint64>(7));
    }

    void consoleOpensWithAOneTimeLink() {
        World world;
        // Signed out: the plain console address.
        await(world.account->openConsole("/profile"));
        QCOMPARE(world.opened.last(), world.service.consoleBase() + "/profile");
        QVERIFY(world.signIn());
        await(world.account->openConsole());
        // openConsole() without an argument means /keys. The path goes to the service in the
        // ticket request, and the browser gets the link with the ticket attached.
        QCOMPARE(world.opened.last(), world.service.consoleBase() + "/keys?ticket=one-time");
        QCOMPARE(world.service.requestsTo("/api/app/web-ticket").last().body,
                 QByteArray(R"({"path":"/keys"})"));
        // A failed ticket falls back to the plain address and is logged.
        HttpTestServer::Response failure;
        // An error other than 401 must neither end the sign-in nor keep the console from opening.
        failure.status = 500;
        world.service.script("/api/app/web-ticket", failure);
        await(world.account->openConsole());
        QCOMPARE(world.opened.last(), world.service.consoleBase() + "/keys");
        QVERIFY(logLines().contains(
            "✗ Аккаунт: ссылка в кабинет не получена: Couldn't get the account link (500)"));
        QVERIFY(world.account->signedIn());
        // The browser failing once is tried again; failing twice is the caller's failure.
        world.browserFailures = 1;
        // World records a URL before it decides whether the open fails, so failed attempts count
        // as well. One failure and its retry make 2; the next call fails twice and brings the
        // total to 4.
        const qsizetype before = world.opened.size();
        await(world.account->openConsole());
        QCOMPARE(world.opened.size(), before + 2);
        world.browserFailures = 2;
        QCOMPARE(TestSupport::failureOf(world.account->openConsole()),
                 QString("Couldn't open the browser"));
        QCOMPARE(world.opened.size(), before + 4);
    }

    void changeLocationSyncsAfterwards() {
        World world;
        world.service.addKey(key(5, {"A"}));
        QVERIFY(world.signIn());
        const int before = world.keyRequests();
        await(world.account->changeLocation(5, "de"));
        // The sign-in synced a moment ago, so an unforced sync would be skipped. The one extra
        // request shows that changing the location forces one.
        QCOMPARE(world.keyRequests(), before + 1);
        QCOMPARE(world.account->keys().first().locationKey, QString("de"));
        try {
            await(world.account->changeLocation(5, "fi"));
            QFAIL("a country that cannot be switched to was accepted");
        } catch (const AccountApiError& error) {
            QCOMPARE(error.message(), QString("This country is not available"));
        }
        // A refusal with a message is an ordinary service error and, unlike a 401, leaves the
        // device signed in.
        QVERIFY(world.account->signedIn());
    }

    void purchaseAndPromoCodeBringNewKeys() {
        World world;
        QVERIFY(world.signIn());
        QCOMPARE(world.subscriptionIds(), QStringList{});
        QCOMPARE(await(world.account->tariffs()).size(), 3);
        const PaymentStart start = await(
            world.account->createPayment(QString("de"), PaymentMethod::sbp, "p30", std::nullopt));
        QCOMPARE(await(world.account->paymentStatus(start.orderId)), QString("paid"));
        world.service.addPromoCode("GIFT", {link("Gift", 23001)});
        const qint64 promoKey = await(world.account->redeemPromo("GIFT", std::nullopt));
        // Forced, because the sign-in's sync is less than a minute old. Afterwards there are two
        // subscriptions, one from the purchase and one from the promo code.
        await(world.account->sync(true));
        QCOMPARE(world.subscriptionIds().size(), 2);
        QVERIFY(world.account->isFromAccount(world.subId(promoKey)));
        try {
            await(world.account->redeemPromo("GIFT", std::nullopt));
            QFAIL("a used promo code was accepted");
        } catch (const AccountApiError& error) {
            QCOMPARE(error.message(), QString("Promo code not found"));
        }
    }

    // The token must never be readable in the settings store, the event log or the core's
    // configuration, whatever happened on the way.
    void tokenIsNeverInTheClear() {
        World world;
        world.service.setPendingPolls(1);
        world.service.addKey(key(5, {"A", "B"}));
        QVERIFY(world.signIn());
        const QString token = world.service.tokens().last();
        // A very short token could turn up in a file by chance, so a minimum length gives the
        // searches below their meaning.
        QVERIFY(token.size() > 10);
        await(world.account->sync(true));
        await(world.account->openConsole());
        HttpTestServer::Response failure;
        failure.status = 500;
        world.service.script("/api/app/keys", failure);
        // A failing sync is included because error texts are a likely way for request details to
        // reach the log.
        await(world.account->sync(true));

        const QByteArray store = TestSupport::readAll(KvStore::instance().filePath());
        // These two checks show that the right file was read and that it holds the account's data.
        // Without them the search for the token could succeed on an empty or unrelated file.
        QVERIFY(!store.isEmpty());
        QVERIFY(store.contains("account_subscription_ids"));
        QVERIFY(!store.contains(token.toUtf8()));
        for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
            QVERIFY2(!entry.message().contains(token), qPrintable(entry.message()));
        }
        const std::optional<Profile> selected = world.state.selectedProfile();
        QVERIFY(selected.has_value());
        XrayConfigBuilder builder(world.state.routingProfileForSession(), selected->id(),
                                  world.state.serversForSession(), world.state.routing(),
                                  XrayTun{});
        const QString config = XrayConfigBuilder::toText(builder.build());
        // Shows that the configuration really contains the account's server, so the missing token
        // on the next line means something.
        QVERIFY(config.contains("127.0.0.1"));
        QVERIFY(!config.contains(token));
        // Nor any file of the data folder.
        for (const QString& name : QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(
                !TestSupport::readAll(QDir(_dir.path()).filePath(name)).contains(token.toUtf8()),
                qPrintable(name));
        }
    }

    void controllerGoneMidSignInEndsQuietly() {
        auto world = std::make_unique<World>();
        world->browserConfirms = false;
        bool done = false;
        const auto run = [&]() -> QCoro::Task<> {
            // If login() threw once its controller was gone, the next line would be skipped and
            // the final wait would fail. The flag therefore stands for a normal return.
            co_await world->account->login();
            done = true;
        };
        QCoro::Task<> running = run();
        QVERIFY(QTest::qWaitFor([&] { return world->service.pollCount() >= 1; }, 5000));
        // Destroys only the controller, while its login() is suspended between polls or in one.
        // The World and its service live on, so the coroutine can still be resumed and must end
        // without touching the destroyed object.
        world->account.reset();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
    }
};

// Provides a main() with a QCoreApplication: the sockets and timers need an event loop, but no
// test needs a display.
QTEST_GUILESS_MAIN(TestAccountController)
#include "tst_account_controller.moc"
