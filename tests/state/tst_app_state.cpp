// The application state without a tunnel: construction from the store, imports of links and
// subscriptions with their selection rules and messages, refresh and removal, routing.
#include "state_fixture.h"

#include "features/subscriptions/subscription_repository.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"

#include "test_support.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace ServiceFixture;
using namespace StateFixture;
using TestSupport::readAll;

// Drives the application state against a real store file in a temporary folder, a local HTTP
// server and a VPN service made anew for each test. The store is one per process, so init() clears
// its keys, the language and the log before each test. A test builds its state after that,
// performs user actions by waiting for their coroutines, and often builds a second state to see
// what a restart would read. Two tests share a table of named actions, run from one prepared
// state, to check how each action writes the store and what a failed write leaves behind.
class TestAppState : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Serves the whole run. Routing a path again replaces its response, which is how the tests let
    // a subscription change or break between two fetches.
    HttpTestServer _http;
    // The states of a test run on a service of its own; none of these tests starts a tunnel.
    std::unique_ptr<VpnService> _vpn;

    // Valid between init() and cleanup(), so states must not outlive the test function that made
    // them.
    VpnService& vpn() { return *_vpn; }

    QString subUrl(const QString& path = QStringLiteral("/sub")) const { return _http.url(path); }

    // The user actions of the servers and routing screens, each on a state that has a
    // standalone server "Mine" and the subscription /act with servers A and B, A selected.
    // Each answers the failure it reported (empty when none).
    using Action = std::function<QString(AppState&)>;
    // The names become the data rows of two tests, and failedSaveLeavesTheStateAsItWas() reads
    // their beginnings: "paste" and "import" stand for actions that answer an ImportResult. The
    // lambdas copy the subscription's id, since they run after this method has returned.
    QMap<QString, Action> actions() {
        // A successful import has a message too, such as "Servers added: 2", so the message counts
        // as a failure only when ok is false.
        const auto fromResult = [](const ImportResult& result) {
            return result.ok ? QString() : result.message;
        };
        // A task reports failure by an exception, which failureOf() turns into an optional text.
        // No failure becomes an empty string, the same answer as from the imports.
        const auto fromTask = [](QCoro::Task<> task) {
            return failureOf(std::move(task)).value_or(QString());
        };
        // The id follows from the URL alone, so the table can be built without a state.
        const QString subId = Subscription::idForUrl(subUrl(QStringLiteral("/act")));
        return {
            {"paste links",
             [=](AppState& state) {
                 // Two links in one paste, so the single write expected of each action has to
                 // cover both servers.
                 return fromResult(
                     await(state.importKey(link(QStringLiteral("P1"), 6101) + QLatin1Char('\n') +
                                           link(QStringLiteral("P2"), 6102))));
             }},
            {"import a new subscription",
             [=, this](AppState& state) {
                 return fromResult(
                     await(state.importSubscription(subUrl(QStringLiteral("/act-new")))));
             }},
            {"import the subscription again",
             [=, this](AppState& state) {
                 return fromResult(await(state.importSubscription(subUrl(QStringLiteral("/act")))));
             }},
            {"refresh",
             [=](AppState& state) {
                 // A refresh never fails: its failure is the subscription's last error, and
                 // when even that cannot be stored, the log's entry.
                 await(state.refreshSubscription(subId));
                 // Looks at the log without clearing it, so a test that counts on this fallback
                 // clears the log before the action. With neither an error nor an entry the join
                 // is empty, which reads as success.
                 const QStringList logged =
                     logMessages().filter(QStringLiteral("✗ Обновление подписки"));
                 return state.subscriptions().first().lastError().value_or(
                     logged.join(QLatin1Char('\n')));
             }},
            {"remove the selected subscription",
             [=](AppState& state) { return fromTask(state.removeSubscription(subId)); }},
            {"remove the selected server",
             [](AppState& state) {
                 // Removing a server is a plain call and not a task, so its failure is caught
                 // here.
                 try {
                     state.removeProfile(state.selectedProfile()->id());
                 } catch (const Failure& failure) {
                     return failure.message();
                 }
                 return QString();
             }},
            {"pick a server",
             [=](AppState& state) {
                 // Index 1 is B. A at index 0 is already selected, so picking it would not be a
                 // change.
                 return fromTask(state.switchToProfile(state.profilesOf(subId).at(1)));
             }},
            {"automatic selection",
             [=](AppState& state) { return fromTask(state.selectAuto(subId)); }},
            {"change routing",
             [=](AppState& state) {
                 // Differs from the defaults the prepared state has. Setting equal settings is no
                 // change, as setRoutingStoresAndNotifiesOnlyOnChange() shows.
                 return fromTask(state.setRouting(
                     RoutingSettings().copyWith(RoutingMode::ruDirect, false, true, true)));
             }},
        };
    }

    // Brings a state to the starting point that actions() describes. The order matters: each
    // import takes the selection, so the standalone server comes first and the subscription
    // second, which leaves A selected.
    void prepareActionState(AppState& state) {
        _http.route("/act", subscription(body({link(QStringLiteral("A"), 6001),
                                               link(QStringLiteral("B"), 6002)}),
                                         "Act"));
        _http.route("/act-new", subscription(body({link(QStringLiteral("N"), 6201)}), "New"));
        QVERIFY(await(state.importKey(link(QStringLiteral("Mine"), 6000))).ok);
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/act")))).ok);
        // The next fetch of /act brings a changed list.
        _http.route("/act", subscription(body({link(QStringLiteral("A"), 6001),
                                               link(QStringLiteral("C"), 6003)}),
                                         "Act"));
        // A was selected by the import and stays so: routing a new response changes nothing in the
        // state until the next fetch.
        QCOMPARE(state.selectedProfile()->name(), QStringLiteral("A"));
    }

private slots:
    void initTestCase() {
        // Set before the store starts, so that the tests work in the temporary folder and not in
        // the user's own data.
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    // Expected messages are in English unless a test sets the language itself, and log entries are
    // counted, so both start from a known point in each data row.
    void init() {
        clearStore();
        L10n::instance().setLanguage(AppLanguage::en);
        vpnLogBuffer().clear();
        _vpn = std::make_unique<VpnService>();
    }

    // Runs after the test function has returned, when the states that use the service are gone.
    void cleanup() { _vpn.reset(); }

    // With no server there is no session to build, and connecting fails before the status moves.
    // The reason is Russian although the language is English: this text does not follow the
    // setting.
    void freshStoreHasNothingToConnect() {
        AppState state(vpn());
        QVERIFY(!state.selectedProfile());
        QVERIFY(!state.autoSelect());
        QCOMPARE(state.status(), ConnectionStatus::disconnected);
        QVERIFY(!state.buildSession());
        QCOMPARE(failureOf(state.connect()), QStringLiteral("Нет выбранного сервера"));
        QCOMPARE(state.status(), ConnectionStatus::disconnected);
    }

    void storedRoutingSettings_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("defaults");
        QTest::newRow("malformed JSON → defaults") << QStringLiteral("{\"mode\":") << true;
        QTest::newRow("an array → defaults") << QStringLiteral("[1,2]") << true;
        // Well-formed JSON whose field has the wrong type: a text where a boolean belongs.
        QTest::newRow("a wrong type → defaults")
            << QStringLiteral("{\"blockAds\":\"yes\"}") << true;
        QTest::newRow("empty → defaults") << QString() << true;
        QTest::newRow("valid → read")
            << QStringLiteral("{\"mode\":\"ruDirect\",\"blockAds\":true}") << false;
    }
    void storedRoutingSettings() {
        QFETCH(QString, stored);
        QFETCH(bool, defaults);
        // Stored before the state is built, since the state reads its settings during
        // construction.
        KvStore::instance().setString(QStringLiteral("routing_settings"), stored);
        AppState state(vpn());
        // A bad value must give exactly the default settings, so they are compared as a whole. The
        // valid row checks the two fields it stores.
        if (defaults) {
            QCOMPARE(state.routing(), RoutingSettings());
        } else {
            QCOMPARE(state.routing().mode(), RoutingMode::ruDirect);
            QVERIFY(state.routing().blockAds());
        }
    }

    void setRoutingStoresAndNotifiesOnlyOnChange() {
        AppState state(vpn());
        QSignalSpy changed(&state, &AppState::changed);
        await(state.setRouting(RoutingSettings()));
        // The new state already has the default settings, so setting them again is no change and
        // stays silent.
        QCOMPARE(changed.size(), 0);
        const RoutingSettings next =
            RoutingSettings().copyWith(RoutingMode::ruDirect, false, true, true);
        await(state.setRouting(next));
        QCOMPARE(changed.size(), 1);
        // A second state reads the store, which proves the settings were saved and not just kept
        // in memory.
        AppState reloaded(vpn());
        QCOMPARE(reloaded.routing(), next);
    }

    void importKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("selected");
        // Each link goes on top of the list in turn: A, B, C over Old gives C, B, A, Old. The
        // selection goes to the first link of the text, A, which ends up third.
        QTest::newRow("three links: reverse order on top, the first one selected")
            << QStringList{link(QStringLiteral("A"), 1001), link(QStringLiteral("B"), 1002),
                           link(QStringLiteral("C"), 1003)}
                   .join(QLatin1Char('\n'))
            << true << QStringLiteral("Servers added: 3") << QStringList{"C", "B", "A", "Old"}
            << QStringLiteral("A");
        // Port 1000 is that of the stored server Old and only the name differs. The list keeps one
        // entry, which takes the new name, so a server's identity does not include its name.
        QTest::newRow("a stored link: replaced in place and selected")
            << link(QStringLiteral("Renamed"), 1000) << true << QStringLiteral("Added: Renamed")
            << QStringList{"Renamed"} << QStringLiteral("Renamed");
        QTest::newRow("unknown text")
            << QStringLiteral("hello") << false << QStringLiteral("Unsupported key format.")
            << QStringList{"Old"} << QStringLiteral("Old");
        // The scheme is known but nothing follows it, so the message differs from the one for
        // unknown text.
        QTest::newRow("a link that builds no server")
            << QStringLiteral("vless://") << false << QStringLiteral("Couldn't recognize the key.")
            << QStringList{"Old"} << QStringLiteral("Old");
    }
    void importKey() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QStringList, order);
        QFETCH(QString, selected);
        AppState state(vpn());
        QCOMPARE(await(state.importKey(link(QStringLiteral("Old"), 1000))).message,
                 QStringLiteral("Added: Old"));
        // Starts after Old is in, so the signal of that first import is not counted.
        QSignalSpy changed(&state, &AppState::changed);

        const ImportResult result = await(state.importKey(text));
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.message, message);
        QCOMPARE(names(state.profiles()), order);
        QCOMPARE(state.selectedProfile()->name(), selected);
        // One signal for the whole import, even with three links, and none when nothing was added.
        QCOMPARE(changed.size(), ok ? 1 : 0);
        // The selection survives a restart.
        AppState reloaded(vpn());
        QCOMPARE(reloaded.selectedProfile()->name(), selected);
        QVERIFY(!reloaded.autoSelect());
    }

    // The rows cover the plural forms: English has two, Russian three, shown by 1 сервер, 3
    // сервера and 5 серверов. The title appears when the subscription is added and is left out
    // when it is updated.
    void importSubscriptionMessages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("servers");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("updated");
        QTest::newRow("en, one") << "en" << 1 << "Subscription “Prov”: 1 server"
                                 << "Subscription updated: 1 server";
        QTest::newRow("en, two") << "en" << 2 << "Subscription “Prov”: 2 servers"
                                 << "Subscription updated: 2 servers";
        QTest::newRow("ru, one") << "ru" << 1 << "Подписка «Prov»: 1 сервер"
                                 << "Подписка обновлена: 1 сервер";
        QTest::newRow("ru, few") << "ru" << 3 << "Подписка «Prov»: 3 сервера"
                                 << "Подписка обновлена: 3 сервера";
        QTest::newRow("ru, many") << "ru" << 5 << "Подписка «Prov»: 5 серверов"
                                  << "Подписка обновлена: 5 серверов";
    }
    void importSubscriptionMessages() {
        QFETCH(QString, language);
        QFETCH(int, servers);
        QFETCH(QString, added);
        QFETCH(QString, updated);
        // Holds for this row alone, because init() sets English again before the next.
        L10n::instance().setLanguage(language == QLatin1String("ru") ? AppLanguage::ru
                                                                     : AppLanguage::en);
        QStringList links;
        // Each link has a port of its own, so they are separate servers and the message's count
        // equals the row's: 3 gives S0 to S2 on ports 2000 to 2002.
        for (int i = 0; i < servers; ++i) {
            links << link(QStringLiteral("S%1").arg(i), 2000 + i);
        }
        _http.route("/counted", subscription(body(links), "Prov"));
        AppState state(vpn());
        QCOMPARE(await(state.importSubscription(subUrl(QStringLiteral("/counted")))).message,
                 added);
        // The same URL again finds the stored subscription, so the message is the one for an
        // update.
        QCOMPARE(await(state.importSubscription(subUrl(QStringLiteral("/counted")))).message,
                 updated);
    }

    void importSubscriptionFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("prefix");
        // The answer itself is a success. The first line names no server and the second has a
        // scheme that is not supported, so nothing usable remains.
        QTest::newRow("only unsupported lines")
            << 200 << QByteArray("vless://\nsocks://y@h:2")
            << QStringLiteral("The subscription has no supported servers.");
        QTest::newRow("the server fails")
            << 500 << QByteArray("oops")
            << QStringLiteral("Failed to load subscription: Exception: ");
    }
    void importSubscriptionFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, prefix);
        HttpTestServer::Response response = subscription(body);
        response.status = status;
        _http.route("/bad", response);
        AppState state(vpn());
        const ImportResult result = await(state.importSubscription(subUrl(QStringLiteral("/bad"))));
        QVERIFY(!result.ok);
        // The load failure goes on with details of the request, so its beginning is compared, and
        // the whole text is printed on a mismatch.
        QVERIFY2(result.message.startsWith(prefix), qPrintable(result.message));
        // A failed first import must not leave an empty subscription behind.
        QVERIFY(state.subscriptions().isEmpty());
        QVERIFY(state.profiles().isEmpty());
    }

    // A selectIndex of -1 means a standalone server is selected instead of one from the
    // subscription.
    void reimportKeepsOrMovesTheSelection_data() {
        QTest::addColumn<int>("selectIndex");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("selectedAfter");
        const QStringList first{link(QStringLiteral("A"), 3001), link(QStringLiteral("B"), 3002)};
        // B2 has port 3002, as B had, so it is the same server under a new name and the selection
        // follows it.
        QTest::newRow("selected server still served: kept (new data)")
            << 1 << QStringList{link(QStringLiteral("C"), 3003), link(QStringLiteral("B2"), 3002)}
            << QStringLiteral("B2");
        // Ports 3003 and 3004 are both new, so B has no successor and the selection moves to C,
        // the first of the new list.
        QTest::newRow("selected server gone: the first new server")
            << 1 << QStringList{link(QStringLiteral("C"), 3003), link(QStringLiteral("D"), 3004)}
            << QStringLiteral("C");
        QTest::newRow("a standalone server selected: left alone")
            << -1 << QStringList{link(QStringLiteral("C"), 3003)} << QStringLiteral("Mine");
    }
    void reimportKeepsOrMovesTheSelection() {
        QFETCH(int, selectIndex);
        QFETCH(QStringList, second);
        QFETCH(QString, selectedAfter);
        _http.route("/re", subscription(body({link(QStringLiteral("A"), 3001),
                                              link(QStringLiteral("B"), 3002)})));
        AppState state(vpn());
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/re")))).ok);
        const QString subId = Subscription::idForUrl(subUrl(QStringLiteral("/re")));
        // A new subscription becomes the selection by default.
        QCOMPARE(state.selectedProfile()->name(), QStringLiteral("A"));
        // Either way the selection leaves A before the second import: by picking a server, or by
        // importing Mine, which selects what it adds.
        if (selectIndex >= 0) {
            await(state.switchToProfile(state.profilesOf(subId).at(selectIndex)));
        } else {
            QVERIFY(await(state.importKey(link(QStringLiteral("Mine"), 9000))).ok);
        }
        _http.route("/re", subscription(body(second)));
        const ImportResult result = await(state.importSubscription(subUrl(QStringLiteral("/re"))));
        // Counts the servers of the new list: two give "2 servers", one gives "1 server".
        QCOMPARE(result.message, QStringLiteral("Subscription updated: %1 server%2")
                                     .arg(second.size())
                                     .arg(second.size() == 1 ? "" : "s"));
        QCOMPARE(state.selectedProfile()->name(), selectedAfter);
        // A fresh state reads the same selection, so the move was stored as well.
        QCOMPARE(AppState(vpn()).selectedProfile()->name(), selectedAfter);
        // The new list replaces the old one: servers that are no longer served do not pile up.
        QCOMPARE(state.profilesOf(subId).size(), second.size());
    }

    // An empty prefix stands for the message about unsupported servers, which is compared in full.
    // That case is a valid answer and is not logged as an error, unlike the failed request.
    void refreshStoresFailuresAndKeepsServers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("lastErrorPrefix");
        QTest::addColumn<bool>("logged");
        QTest::newRow("the server fails")
            << 503 << QByteArray() << QStringLiteral("Exception: Connection error: ") << true;
        QTest::newRow("no usable servers")
            << 200 << QByteArray("vless://\nsocks://y@h:2") << QString() << false;
    }
    void refreshStoresFailuresAndKeepsServers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, lastErrorPrefix);
        QFETCH(bool, logged);
        // The fixture's function is named in full because the column variable body hides it here.
        _http.route("/refresh",
                    subscription(StateFixture::body({link(QStringLiteral("A"), 4001)}), "Prov"));
        AppState state(vpn());
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/refresh")))).ok);
        const QString subId = state.subscriptions().first().id();
        // Kept to show that a failed refresh does not pass for an update: the time must be the
        // same afterwards.
        const QDateTime updated = *state.subscriptions().first().lastUpdatedAt();
        HttpTestServer::Response failing = subscription(body);
        failing.status = status;
        _http.route("/refresh", failing);
        // Starts after the import, so the signals counted below belong to the refresh.
        QSignalSpy changed(&state, &AppState::changed);
        await(state.refreshSubscription(subId));
        const Subscription after = state.subscriptions().first();
        QVERIFY(after.lastError());
        if (lastErrorPrefix.isEmpty()) {
            QCOMPARE(*after.lastError(),
                     QStringLiteral("The subscription has no supported servers."));
        } else {
            QVERIFY2(after.lastError()->startsWith(lastErrorPrefix),
                     qPrintable(*after.lastError()));
        }
        QCOMPARE(after.lastUpdatedAt(), std::optional<QDateTime>(updated));
        // The failed answer must not cost the user the servers from the last good one.
        QCOMPARE(names(state.profilesOf(subId)), QStringList{"A"});
        QCOMPARE(errorCount(QStringLiteral("Обновление подписки «Prov»")), logged ? 1 : 0);
        QVERIFY(!state.isRefreshing(subId));
        QCOMPARE(changed.size(), 2); // refreshing on, refreshing off
    }

    void refreshOfOneSubscriptionNeverOverlaps() {
        _http.route("/slow", subscription(body({link(QStringLiteral("A"), 4101)})));
        AppState state(vpn());
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/slow")))).ok);
        const QString subId = state.subscriptions().first().id();
        HttpTestServer::Response slow = subscription(body({link(QStringLiteral("A"), 4101)}));
        // Keeps the first refresh waiting for its answer while the calls below are made.
        slow.delayMs = 300;
        _http.route("/slow", slow);
        // Taken after the import, whose own fetch must not count.
        const int before = _http.requestCount("/slow");
        std::exception_ptr error;
        bool done = false;
        // Starts the refresh without waiting for it. The task runs up to its first wait at once,
        // so the state already shows it as refreshing on the next line. Its end arrives in done
        // and error.
        QCoro::Task<> first =
            TestSupport::detail::capture(state.refreshSubscription(subId), &error, &done);
        QVERIFY(state.isRefreshing(subId));
        // Finds a refresh of this subscription under way and makes no second request.
        await(state.refreshSubscription(subId));
        await(state.refreshDueSubscriptions()); // just updated: not due
        QTRY_VERIFY(done);
        // Three calls, one request.
        QCOMPARE(_http.requestCount("/slow") - before, 1);
    }

    void subscriptionRemovedDuringItsRefreshStaysRemoved() {
        _http.route("/gone", subscription(body({link(QStringLiteral("A"), 4201)})));
        AppState state(vpn());
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/gone")))).ok);
        const QString subId = state.subscriptions().first().id();
        // The late answer carries A and a new server B, so applying it after the removal would
        // show up as servers in the list.
        HttpTestServer::Response slow =
            subscription(body({link(QStringLiteral("A"), 4201), link(QStringLiteral("B"), 4202)}));
        slow.delayMs = 300;
        _http.route("/gone", slow);
        std::exception_ptr error;
        bool done = false;
        QCoro::Task<> refresh =
            TestSupport::detail::capture(state.refreshSubscription(subId), &error, &done);
        // The removal completes while the answer is still held back by the delay.
        await(state.removeSubscription(subId));
        // Waits until the refresh has dealt with its answer. Checking earlier would prove nothing
        // about the late arrival.
        QTRY_VERIFY(done);
        QVERIFY(state.subscriptions().isEmpty());
        QVERIFY(state.profiles().isEmpty());
        // A fresh state shows that the late answer did not bring the subscription back in the
        // store either.
        QVERIFY(AppState(vpn()).subscriptions().isEmpty());
        QVERIFY(!state.isRefreshing(subId));
    }

    void buildSessionAndItsMobilePart_data() {
        QTest::addColumn<QString>("mobile"); // "", "selected", "other", "unknown"
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("mobileServers"); // -1: no mobile session
        QTest::newRow("no mobile profile") << "" << false << -1;
        QTest::newRow("an unknown id") << "unknown" << false << -1;
        // With a manual choice the main session already uses this one server, so a mobile session
        // of its own is not built.
        QTest::newRow("the selected server, manual choice") << "selected" << false << -1;
        // With automatic choice the main session is free to use another server, so a mobile
        // session is built. It has both servers of the subscription and is fixed to the chosen
        // one.
        QTest::newRow("the selected server, automatic choice") << "selected" << true << 2;
        // A standalone server has no siblings, so its mobile session holds that server alone.
        QTest::newRow("a standalone server") << "other" << false << 1;
    }
    void buildSessionAndItsMobilePart() {
        QFETCH(QString, mobile);
        QFETCH(bool, automatic);
        QFETCH(int, mobileServers);
        _http.route("/mob", subscription(body({link(QStringLiteral("A"), 4301),
                                               link(QStringLiteral("B"), 4302)})));
        AppState state(vpn());
        QVERIFY(await(state.importKey(link(QStringLiteral("Mine"), 4300))).ok);
        // Read now, while Mine is selected: the subscription import that follows takes the
        // selection.
        const QString standaloneId = state.selectedProfile()->id();
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/mob")))).ok);
        const QString subId = state.subscriptions().first().id();
        await(state.switchToProfile(state.profilesOf(subId).at(1)));
        if (automatic) {
            await(state.selectAuto(subId));
        }
        // Read after the switch to automatic, so "selected" means the server the state names as
        // selected in that mode.
        const QString mobileId = mobile == QLatin1String("selected") ? state.selectedProfile()->id()
                                 : mobile == QLatin1String("other")  ? standaloneId
                                 : mobile == QLatin1String("unknown") ? QStringLiteral("nope")
                                                                      : QString();
        // Written past the state, straight to the store, so the state built next is the one that
        // sees it. This replaces the stored routing settings as a whole.
        KvStore::instance().setString(QStringLiteral("routing_settings"),
                                      QStringLiteral(R"({"mobileProfileId":"%1"})").arg(mobileId));
        AppState reloaded(vpn());
        const std::optional<VpnSession> session = reloaded.buildSession();
        QVERIFY(session);
        // The session offers the servers of the selected one's subscription. Mine is in the list
        // of profiles but not in the session.
        QCOMPARE(ids(session->profiles()), ids(reloaded.profilesOf(subId)));
        // No selected id means the choice is automatic. A manual choice names B, at index 1.
        QCOMPARE(session->selectedId(),
                 automatic ? std::nullopt
                           : std::optional<QString>(reloaded.profilesOf(subId).at(1).id()));
        QCOMPARE(session->mobile() ? int(session->mobile()->profiles().size()) : -1, mobileServers);
        if (session->mobile()) {
            QCOMPARE(session->mobile()->selectedId(), std::optional<QString>(mobileId));
            // The nesting ends after one level: a mobile session has none of its own.
            QVERIFY(!session->mobile()->mobile());
        }
    }

    void removals() {
        _http.route("/rm", subscription(body({link(QStringLiteral("A"), 5001),
                                              link(QStringLiteral("B"), 5002)})));
        AppState state(vpn());
        QVERIFY(await(state.importKey(link(QStringLiteral("Mine"), 5000))).ok);
        QVERIFY(await(state.importSubscription(subUrl(QStringLiteral("/rm")))).ok);
        const QString subId = state.subscriptions().first().id();
        // The subscription came second and took the selection, so removing it below removes the
        // selected server too.
        QCOMPARE(state.selectedProfile()->name(), QStringLiteral("A"));
        await(state.removeSubscription(subId));
        QVERIFY(state.subscriptions().isEmpty());
        QCOMPARE(names(state.profiles()), QStringList{"Mine"});
        // The selection falls back to a server that remains.
        QCOMPARE(state.selectedProfile()->name(), QStringLiteral("Mine"));
        state.removeProfile(state.selectedProfile()->id());
        QVERIFY(state.profiles().isEmpty());
        // Removing the last server leaves no selection, and no id that points at nothing.
        QVERIFY(!state.selectedProfile());
    }

    // ---- the store: one write per action, a failed write changes nothing ----

    void everyActionWritesTheStoreOnce_data() {
        // Takes the rows from the action table, so an action added there is tested here and by the
        // failed save without further changes.
        QTest::addColumn<QString>("action");
        for (const QString& name : actions().keys()) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    // With a single write per action the file holds the state before it or after it, never a step
    // between.
    void everyActionWritesTheStoreOnce() {
        QFETCH(QString, action);
        AppState state(vpn());
        prepareActionState(state);
        KvStore& store = KvStore::instance();
        const QByteArray before = readAll(store.filePath());
        // Taken after the preparation, whose imports write the store as well.
        const quint64 writes = store.writeCount();
        QCOMPARE(actions().value(action)(state), QString());
        QCOMPARE(store.writeCount(), writes + 1);
        // The write must also carry something new, which the counter alone would not tell.
        QVERIFY(readAll(store.filePath()) != before);
    }

    // A save that fails (here: this process's temporary file name is taken by a folder)
    // fails the action with the reason; the state, the file and a new start show nothing
    // of it.
    void failedSaveLeavesTheStateAsItWas_data() { everyActionWritesTheStoreOnce_data(); }
    void failedSaveLeavesTheStateAsItWas() {
        QFETCH(QString, action);
        AppState state(vpn());
        prepareActionState(state);
        KvStore& store = KvStore::instance();
        // Sums up what a failed action must not touch: servers in order, selection, its mode,
        // routing, and each subscription's id with the time of its last update to the millisecond.
        // The last error is left out, because a refresh can report its failure there.
        const auto describe = [](const AppState& state) {
            QStringList out{names(state.profiles()).join(QLatin1Char(',')),
                            state.selectedProfile() ? state.selectedProfile()->name() : QString(),
                            state.autoSelect() ? QStringLiteral("auto") : QStringLiteral("manual"),
                            dumpCompact(state.routing().toJson())};
            for (const Subscription& subscription : state.subscriptions()) {
                out << subscription.id() + QLatin1Char(' ') +
                           subscription.lastUpdatedAt()
                               .value_or(QDateTime())
                               .toString(Qt::ISODateWithMs);
            }
            return out;
        };
        const QStringList before = describe(state);
        const QByteArray file = readAll(store.filePath());
        QVERIFY(QDir().mkpath(store.temporaryPath()));
        // Removes the folder also when a check below returns early. If it stayed, saving would go
        // on failing in the tests that follow.
        const auto cleanUp =
            qScopeGuard([&store] { QDir(store.temporaryPath()).removeRecursively(); });
        // Entries from the preparation must not be taken for the action's own, neither by the
        // refresh action nor by the count at the end.
        vpnLogBuffer().clear();

        const QString failure = actions().value(action)(state);
        // The reason names the path that could not be opened, so the user can find the cause.
        QVERIFY2(failure.contains(store.temporaryPath()), qPrintable(failure));
        // The imports put a translated sentence before the reason. For the other actions the path
        // alone is checked.
        if (action.startsWith(QLatin1String("paste")) ||
            action.startsWith(QLatin1String("import"))) {
            QVERIFY2(failure.startsWith(QStringLiteral("Couldn't save the settings: Cannot open ")),
                     qPrintable(failure));
        }
        // Checked at three places: the state in memory, the bytes of the file, and what a new
        // start reads from it.
        QCOMPARE(describe(state), before);
        QCOMPARE(readAll(store.filePath()), file);
        QCOMPARE(describe(AppState(vpn())), before);
        QVERIFY(errorCount(QStringLiteral("Не удалось сохранить настройки")) >= 1);
    }

    // tekoctl changes the data folder while the window runs: the window's next action is
    // made on the list as tekoctl left it, so the server tekoctl added stays.
    void tekoctlBesideTheWindow() {
        AppState window(vpn());
        QVERIFY(await(window.importKey(link(QStringLiteral("Window1"), 6301))).ok);
        // A separate process on the same data folder. The window's state still has the list from
        // before, with Window1 alone.
        const TestSupport::ProcessResult added =
            TestSupport::run(TestSupport::tekoctlPath(),
                             {QStringLiteral("--data-dir"), _dir.path(), QStringLiteral("import"),
                              link(QStringLiteral("Tekoctl"), 6302)});
        QCOMPARE(added.exitCode, 0);
        // Saving the window's own list plus Window2 would drop the other server, so the action has
        // to start from the stored list.
        QVERIFY(await(window.importKey(link(QStringLiteral("Window2"), 6303))).ok);
        // New servers go on top, so the list reads from the latest to the earliest across both
        // programs.
        const QStringList expected{"Window2", "Tekoctl", "Window1"};
        QCOMPARE(names(window.profiles()), expected);
        QCOMPARE(names(AppState(vpn()).profiles()), expected);
    }

    void probeWhileDisconnectedMeasuresDirectly() {
        // One VLESS server with a real listener, one on a closed port, and a Hysteria2 server
        // that is tried on port 443 of its host (nothing listens there on this machine).
        QTcpServer listener;
        // Port 0 lets the system pick a free one, which serverPort() then tells.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        AppState state(vpn());
        QVERIFY(
            await(
                state.importKey(QStringList{
                    link(QStringLiteral("Open"), listener.serverPort()),
                    link(QStringLiteral("Closed"), 1),
                    QStringLiteral("hysteria2://secret@127.0.0.1:%1#Hy").arg(listener.serverPort())}
                                    .join(QLatin1Char('\n'))))
                .ok);
        QSignalSpy changed(&state, &AppState::changed);
        await(state.probeLatencies(state.profiles()));
        const QList<Profile> all = state.profiles();
        for (const Profile& profile : all) {
            QVERIFY(!state.isProbing(profile.id()));
        }
        const QMap<QString, int> latencies = state.latencyMs();
        // Two values for three servers. A default of -2 below keeps a missing entry apart from -1,
        // which marks a failed connection.
        QCOMPARE(latencies.size(), 2);
        QVERIFY(latencies.value(all[2].id(), -2) >= 0); // Open
        QCOMPARE(latencies.value(all[1].id(), -2), -1); // Closed
        QVERIFY(!latencies.contains(all[0].id()));      // Hy: no value rather than a failure
        QCOMPARE(changed.size(), 1 + 3);                // probing on, then one per result
    }

    void legacyProfilesAreTiedToSubscriptions() {
        // A list written by an earlier version: a subscription URL on each server, no id.
        const QString url = QStringLiteral("https://legacy.example/sub");
        // Its URL is set while the subscription id, the last argument, is not. That pair is what
        // the migration looks for.
        const Profile legacy(
            QStringLiteral("k-vless-a"), QStringLiteral("A"), ProfileProtocol::vless,
            QStringLiteral("a"), 443, std::nullopt, true, link(QStringLiteral("A"), 443),
            QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC), std::nullopt, url, std::nullopt);
        const Profile mine(QStringLiteral("k-vless-b"), QStringLiteral("B"), ProfileProtocol::vless,
                           QStringLiteral("b"), 443, std::nullopt, true,
                           link(QStringLiteral("B"), 443), std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt);
        // The standalone server is stored first, so it is also the first profile checked below.
        KvStore::instance().setString(QStringLiteral("saved_profiles"),
                                      ProfileRepository::encode({mine, legacy}));
        KvStore::instance().setString(QStringLiteral("active_profile_id"), legacy.id());
        AppState state(vpn());
        // The migration must give the id an import of the same URL would, so a later import finds
        // this subscription.
        const QString subId = Subscription::idForUrl(url);
        QCOMPARE(state.subscriptions().size(), 1);
        QCOMPARE(state.subscriptions().first().id(), subId);
        // The server's expiry date passes to the subscription made for it.
        QCOMPARE(state.subscriptions().first().meta().expiresAt, legacy.expiresAt());
        QCOMPARE(ids(state.profilesOf(subId)), QStringList{legacy.id()});
        // A server without a URL is not tied to anything.
        QVERIFY(state.profiles().first().isStandalone());
        QCOMPARE(state.selectedProfile()->id(), legacy.id());
        // One of the two stored servers was changed, and the log gives that number.
        QCOMPARE(infoCount(QStringLiteral("Миграция: 1 профилей привязаны к подпискам")), 1);
        // A second start has nothing left to migrate.
        vpnLogBuffer().clear();
        // The first start stored its result, so this one finds the id in place, makes no second
        // subscription and logs nothing.
        AppState again(vpn());
        QCOMPARE(again.subscriptions().size(), 1);
        QCOMPARE(logMessages().filter(QStringLiteral("Миграция")).size(), 0);
    }
};

// No window is involved, but the network and the coroutines need an event loop, which a core
// application gives.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
