// Handling links against the application state over a real store: every link brings the
// window up; imports reach the store and show their result; a sign-in link waits for the
// account to load and then acts on what was loaded.
#include "state_fixture.h"

#include "features/links/deep_links.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "task_wait.h"
#include "utils/logger.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace StateFixture;
using TestSupport::await;

namespace {

// Stands for the account controller's load: finishes when opened.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = false;
    void release() {
        open = true;
        emit opened();
    }
signals:
    void opened();
};

QCoro::Task<> waitFor(Gate* gate) {
    if (!gate->open) {
        co_await qCoro(gate, &Gate::opened);
    }
}

QCoro::Task<QString> signInAnswering(int* calls, QString outcome) {
    ++*calls;
    co_return outcome;
}

// The application's link handling with recording hooks.
struct Handler {
    int reveals = 0;
    bool shown = true;
    DeepLinks links;
    QSignalSpy snacks;
    QSignalSpy ignored;

    explicit Handler(AppState& state)
        : links(
              state, [this] { ++reveals; }, [this] { return shown; }, QStringLiteral("127.0.0.1")),
          snacks(&links, &DeepLinks::snack), ignored(&links, &DeepLinks::linkIgnored) {}

    QStringList snackTexts() const {
        QStringList out;
        for (const QList<QVariant>& call : snacks) {
            out << call.at(0).toString();
        }
        return out;
    }
};

} // namespace

class TestDeepLinks : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    HttpTestServer _http;
    std::unique_ptr<VpnService> _vpn;

    QString ownLink(const QString& host, const QString& target) const {
        return QStringLiteral("teko://%1?url=%2")
            .arg(host, QString::fromLatin1(QUrl::toPercentEncoding(target)));
    }

private slots:
    void initTestCase() {
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    void init() {
        clearStore();
        L10n::instance().setLanguage(AppLanguage::en);
        _vpn = std::make_unique<VpnService>();
    }

    // A subscription link imports the subscription: its servers are stored and the import's
    // own message is shown for four seconds, once the window was brought up.
    void importsSubscription() {
        _http.route("/deep", subscription(body({link(QStringLiteral("Alpha"), 7001),
                                                link(QStringLiteral("Beta"), 7002)}),
                                          "Deep"));
        AppState state(*_vpn);
        Handler handler(state);
        await(handler.links.handle(ownLink(QStringLiteral("import"), _http.url("/deep"))));

        QCOMPARE(handler.reveals, 1);
        QCOMPARE(names(state.profiles()), QStringList({"Alpha", "Beta"}));
        QCOMPARE(state.subscriptions().size(), 1);
        QCOMPARE(state.subscriptions().first().url(), _http.url("/deep"));
        QCOMPARE(handler.snacks.size(), 1);
        QCOMPARE(handler.snacks.first().at(1).toInt(), 4000);
        QCOMPARE(handler.snackTexts(),
                 QStringList({L10n::instance().s().importSubscriptionAdded(2, "Deep")}));
        QVERIFY(handler.ignored.isEmpty());
    }

    // A share link inside the url parameter arrives decoded: its name, with a space and
    // Cyrillic letters, is the stored server's name.
    void importsShareLink() {
        AppState state(*_vpn);
        Handler handler(state);
        const QString share = link(QString::fromUtf8("Мой сервер"), 7101);
        await(handler.links.handle(ownLink(QStringLiteral("add"), share)));
        QCOMPARE(names(state.profiles()), QStringList({QString::fromUtf8("Мой сервер")}));
        QCOMPARE(
            handler.snackTexts(),
            QStringList({L10n::instance().s().importAddedOne(QString::fromUtf8("Мой сервер"))}));
    }

    // A failed import shows the import's failure message; nothing is stored.
    void importFailureIsShown() {
        _http.route("/empty", subscription(QByteArray("nothing here")));
        AppState state(*_vpn);
        Handler handler(state);
        await(handler.links.handle(ownLink(QStringLiteral("import"), _http.url("/empty"))));
        QVERIFY(state.profiles().isEmpty());
        QCOMPARE(handler.snacks.size(), 1);
        const QString shown = handler.snackTexts().first();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown, await(state.importSubscription(_http.url("/empty"))).message);
    }

    // Once the interface is gone the import still happens, but nothing is shown.
    void noMessageWhenNotShown() {
        AppState state(*_vpn);
        Handler handler(state);
        handler.shown = false;
        await(handler.links.handle(ownLink(QStringLiteral("import"), link("Quiet", 7201))));
        QCOMPARE(names(state.profiles()), QStringList({"Quiet"}));
        QVERIFY(handler.snacks.isEmpty());
    }

    // Links that ask for nothing still bring the window up, and change nothing.
    void ignoredLinksReveal_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("own scheme without url") << "teko://import";
        QTest::newRow("own scheme with empty url") << "teko://import?url=";
        QTest::newRow("foreign link") << "https://127.0.0.2/to/abc";
        QTest::newRow("legacy host, no code") << "https://127.0.0.1/to";
        QTest::newRow("not a link") << "hello";
        QTest::newRow("sign-in before the account exists") << "teko://signin";
    }

    void ignoredLinksReveal() {
        QFETCH(QString, link);
        AppState state(*_vpn);
        Handler handler(state);
        await(handler.links.handle(link));
        QCOMPARE(handler.reveals, 1);
        QCOMPARE(handler.ignored.size(), 1);
        QVERIFY(!handler.ignored.first().at(0).toString().isEmpty());
        QVERIFY(handler.snacks.isEmpty());
        QVERIFY(state.profiles().isEmpty());
        QVERIFY(state.subscriptions().isEmpty());
    }

    // The legacy connect host's links are imported whole (here the test's loopback host,
    // whose page serves a subscription).
    void legacyConnectLink() {
        _http.route("/to/code1", subscription(body({link(QStringLiteral("Legacy"), 7301)})));
        AppState state(*_vpn);
        Handler handler(state);
        await(handler.links.handle(_http.url("/to/code1")));
        QCOMPARE(handler.reveals, 1);
        QVERIFY(handler.ignored.isEmpty());
        QCOMPARE(handler.snacks.size(), 1);
        QCOMPARE(names(state.profiles()), QStringList({"Legacy"}));
    }

    // A sign-in link that arrives before the account has loaded waits for the load and then
    // acts on the loaded state: a stored sign-in is not signed in again.
    void signInWaitsForTheLoad_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("signIns");
        QTest::addColumn<int>("syncs");
        QTest::newRow("signed in, named") << "en" << true << "Anna"
                                          << "You're already signed in as Anna" << 0 << 1;
        QTest::newRow("signed in, no name") << "en" << true << ""
                                            << "You're already signed in as user" << 0 << 1;
        QTest::newRow("signed in, Russian")
            << "ru" << true << "" << QString::fromUtf8("Вы уже вошли как пользователь") << 0 << 1;
        QTest::newRow("signed in, name with per cent")
            << "ru" << true << "100%1" << QString::fromUtf8("Вы уже вошли как 100%1") << 0 << 1;
        QTest::newRow("not signed in") << "en" << false << ""
                                       << "browser says hello" << 1 << 0;
    }

    void signInWaitsForTheLoad() {
        QFETCH(QString, language);
        QFETCH(bool, signedIn);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(int, signIns);
        QFETCH(int, syncs);
        L10n::instance().setLanguage(*appLanguageFromName(language));

        AppState state(*_vpn);
        Handler handler(state);
        Gate loaded;
        bool accountSignedIn = false;
        int signInCalls = 0;
        int syncCalls = 0;
        AccountLinkHooks account;
        account.waitUntilLoaded = [&loaded] { return waitFor(&loaded); };
        account.signedInName = [&]() -> std::optional<QString> {
            return accountSignedIn ? std::optional<QString>(name) : std::nullopt;
        };
        account.signIn = [&signInCalls] {
            return signInAnswering(&signInCalls, QStringLiteral("browser says hello"));
        };
        account.syncKeys = [&syncCalls] { ++syncCalls; };
        handler.links.setAccount(account);

        handler.links.open(QStringLiteral("teko://signin?from=start"));
        QCOMPARE(handler.reveals, 1);
        QTest::qWait(50);
        QCOMPARE(signInCalls, 0);
        QVERIFY(handler.snacks.isEmpty());

        // The load brings the stored sign-in (or none).
        accountSignedIn = signedIn;
        loaded.release();
        QTRY_COMPARE(handler.snacks.size(), 1);
        QCOMPARE(handler.snackTexts(), QStringList({shown}));
        QCOMPARE(handler.snacks.first().at(1).toInt(), 4000);
        QCOMPARE(signInCalls, signIns);
        QCOMPARE(syncCalls, syncs);
        L10n::instance().setLanguage(AppLanguage::en);
    }

    // A second sign-in link while the first still waits starts no second sign-in; after
    // the first has finished, a new link signs in again.
    void oneSignInAtATime() {
        AppState state(*_vpn);
        Handler handler(state);
        Gate loaded;
        int signInCalls = 0;
        AccountLinkHooks account;
        account.waitUntilLoaded = [&loaded] { return waitFor(&loaded); };
        account.signedInName = [] { return std::optional<QString>(); };
        account.signIn = [&signInCalls] { return signInAnswering(&signInCalls, QString()); };
        handler.links.setAccount(account);

        handler.links.open(QStringLiteral("teko://signin"));
        handler.links.open(QStringLiteral("fennvpn://signin"));
        QCOMPARE(handler.reveals, 2);
        QCOMPARE(handler.ignored.size(), 1);
        loaded.release();
        QTRY_COMPARE(signInCalls, 1);
        await(handler.links.handle(QStringLiteral("teko://signin")));
        QCOMPARE(signInCalls, 2);
        // An empty outcome shows nothing.
        QVERIFY(handler.snacks.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeepLinks)
#include "tst_deep_links.moc"
