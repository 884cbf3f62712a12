// The account screens in the real window, against the stand-in account service on
// 127.0.0.1: signing in from the sidebar (the stand-in confirms after a few polls), the
// account screen with its key rows, the purchase sheet (plans, methods and their minimums,
// paying and the status poll, promo codes, renewal), the location sheet (probes against
// loopback listeners, the fastest, the move) and signing out. Everything is driven through
// objectNames and mouse and key input, as a user drives it.
#include "account_fixture.h"
#include "window_fixture.h"

#include "account_service.h"
#include "memory_secret_store.h"

#include "features/account/account_controller.h"
#include "features/account/gui/location_flow.h"
#include "features/account/gui/purchase_flow.h"
#include "features/subscriptions/subscription.h"
#include "theme/theme.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace WindowFixture;
using namespace std::chrono_literals;

namespace {

QString link(const QString& name, int port) {
    return StateFixture::link(name, port);
}

// A key with one server, named after its place: "Frankfurt" gives the link name "Frankfurt 1".
// Fields not set here keep the defaults of AccountService::Key, and tests that need a name, an end
// date or a flag set it on the returned copy.
AccountService::Key key(qint64 id, const QString& location, int port) {
    AccountService::Key key;
    key.id = id;
    key.location = location;
    key.links << link(location + QStringLiteral(" 1"), port);
    return key;
}

// Plans are in roubles unless a currency is given. plansAndMethods() passes "usd" to get a plan
// that the sheet has to leave out.
AccountService::Plan plan(const QString& id, qint64 days, double price, QString currency = "RUB") {
    AccountService::Plan plan;
    plan.id = id;
    plan.days = days;
    plan.price = price;
    plan.currency = std::move(currency);
    return plan;
}

// A body that is not a JSON object gives an empty object. Looking up a field then yields an empty
// value, so a comparison fails with a readable message.
QJsonObject jsonBody(const HttpTestServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Each test gets a fresh AccountService and Window from init(), prepares what the service will
// answer, and only then calls open(), so that the first sync already sees it. Signing in, opening
// a sheet and reading its flow are helpers shared by the tests. Expected results are checked on
// both sides: what the window shows, and which requests the service received.
class TestAccountScreens : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    std::unique_ptr<Window> _window;
    std::unique_ptr<AccountService> _service;
    // Handed by reference to the account controller, as _opened is, so both must outlive _account.
    // cleanup() destroys the controller while they still exist, and init() empties them for the
    // next test.
    MemorySecretStore _secrets;
    std::unique_ptr<AccountController> _account;
    // The pages the app asked the browser to open, in order. The sign-in page comes first, and
    // payment pages follow it.
    QStringList _opened;

    // This and service() dereference without a check, so they are valid only between init() and
    // cleanup().
    Window& window() { return *_window; }
    AccountService& service() { return *_service; }

    // The window with the account controller the root would make, but on the stand-in: its
    // browser records each page and shows the sign-in page to the stand-in, which then
    // confirms the challenge it carries.
    void open(qreal width = 1280) {
        // The default width of 1280 brings up the desktop shell with its sidebar; tests of the
        // narrow layout with tabs pass 420. The controller is installed on an open window, and
        // _account keeps it alive until cleanup() detaches it.
        window().open(width);
        _account = useStandInAccount(window(), service(), _secrets, _opened);
    }

    // Signs in through the sidebar's Account item and waits for the account screen.
    void signInFromSidebar() {
        QVERIFY(window().click(QStringLiteral("navAccount")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("accountScreen")), 15000);
        // The screen can be on show while its first sync still runs. Waiting for the end of it
        // lets a test count later requests, or look at the keys, without that sync interfering.
        QTRY_VERIFY_WITH_TIMEOUT(!_account->syncing(), 15000);
        settle();
    }

    // The root navigator has finished its transition (a click during one may miss).
    void settle() {
        // Looked up on each call, since the window differs from test to test. A missing navigator
        // fails the check instead of being read.
        QQuickItem* navigator = _window->findAny(QStringLiteral("rootNavigator"));
        QTRY_VERIFY(navigator && !navigator->property("busy").toBool());
    }

    // The sheet (a popup, so no item) named `name`, and the flow behind it.
    QObject* sheet(const QString& name) const {
        // Searches the QObject tree, where a popup is found although the visual items do not
        // contain it. The result is null once the popup object is gone, so tests that wait for
        // !sheet(...) wait for its destruction, not just for it to be hidden.
        return _window->view().rootObject()->findChild<QObject*>(name);
    }
    QObject* flowOf(const QString& name) const {
        // Null when the sheet is not open. Tests that set properties on the flow therefore open
        // the sheet first, and do so again for each new sheet.
        QObject* popup = sheet(name);
        return popup ? popup->property("flow").value<QObject*>() : nullptr;
    }

    QStringList subscriptionIds() const {
        QStringList ids;
        for (const Subscription& subscription : _window->state().subscriptions()) {
            ids << subscription.id();
        }
        // Sorted so that comparisons do not depend on the order in which the state keeps its
        // subscriptions.
        ids.sort();
        return ids;
    }
    // The id is computed from the key's subscription URL with Subscription::idForUrl(), so a test
    // can name the expected subscription without reading it from the state.
    QString subId(qint64 keyId) const {
        return Subscription::idForUrl(_service->subscriptionUrl(keyId));
    }

    QColor colorOf(const QString& name, const char* property) const {
        // An item that is not found gives an invalid colour, which is equal to no theme colour.
        QQuickItem* item = _window->find(name);
        return item ? item->property(property).value<QColor>() : QColor();
    }

    // The purchase sheet of a new key from the account screen, its plans loaded.
    void openPurchase() {
        // The pay button appears once the plans are there, so its presence serves as the sign that
        // loading is over. A test in which loading is meant to fail has to click accountBuyKey
        // itself.
        QVERIFY(window().click(QStringLiteral("accountBuyKey")));
        QTRY_VERIFY(sheet(QStringLiteral("purchaseSheet")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchasePay")), 10000);
    }

private slots:
    void initTestCase() {
        // Runs once, before the first init(). The store therefore lives in one temporary directory
        // for all the tests, and init() has to clear what the previous test left in it.
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
    }

    void init() {
        resetStore();
        // What the controller remembers between starts: the user's name, the known key ids and
        // which key belongs to which subscription. Left in place, they would carry one test's
        // account into the next.
        for (const char* name : {AccountController::userNameKey, AccountController::knownIdsKey,
                                 AccountController::keyBySubscriptionKey}) {
            KvStore::instance().remove(QString::fromLatin1(name));
        }
        // Without this a sign-in kept by the previous test could be picked up again, and the next
        // test would not start signed out.
        _secrets.entries.clear();
        _opened.clear();
        _service = std::make_unique<AccountService>();
        // Polling alone must not complete a sign-in: the service confirms only after the sign-in
        // page has been opened, which makes the opened page a real condition of each sign-in.
        _service->setConfirmWithoutBrowser(false);
        // Made but not opened, so that a test can first set up keys, plans and scripted answers.
        _window = std::make_unique<Window>(_dir.path());
    }

    void cleanup() {
        // Also runs after a failed test, when the window may never have been opened. The app lets
        // go of the controller first, then the controller, the window and finally the service it
        // talks to are destroyed.
        if (_window && _window->isOpen()) {
            _window->app().useAccount(nullptr);
        }
        _account.reset();
        _window.reset();
        _service.reset();
    }

    // ---- signing in and the account screen ----

    void sidebarSignsInAndOpensTheAccountScreen() {
        // Three polls are answered as pending, so the earliest confirmation comes with the fourth.
        // That is where the lower bound of 4 below comes from.
        service().setPendingPolls(3);
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        open();
        QVERIFY(!window().isShown(QStringLiteral("accountScreen")));

        signInFromSidebar();
        // The console's sign-in page was opened, and the stand-in only confirmed after its polls.
        QCOMPARE(_opened.size(), 1);
        QVERIFY(_opened.first().contains(QStringLiteral("/app-login?challenge=")));
        QVERIFY(service().pollCount() >= 4);
        QTRY_COMPARE(window().text(QStringLiteral("rootSnackBar")),
                     QStringLiteral("Signed in as Test User"));
        QCOMPARE(window().find(QStringLiteral("accountProfile"))->property("title").toString(),
                 QStringLiteral("Test User"));

        // The key is on the screen and its subscription in the state.
        QTRY_VERIFY(window().isShown(QStringLiteral("accountKey5")));
        QCOMPARE(window().find(QStringLiteral("accountKey5"))->property("title").toString(),
                 QStringLiteral("Frankfurt"));
        QCOMPARE(subscriptionIds(), QStringList{subId(5)});

        // Signed in already: the item opens the screen again without a new sign-in.
        QVERIFY(window().click(QStringLiteral("backControl")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("accountScreen")));
        settle();
        QVERIFY(window().click(QStringLiteral("navAccount")));
        QTRY_VERIFY(window().isShown(QStringLiteral("accountScreen")));
        // Still the single page from the first sign-in: opening the screen again has not gone
        // through the browser.
        QCOMPARE(_opened.size(), 1);
    }

    void accountCardSignsIn() {
        // Two pending answers put the confirmation at the third poll at the earliest, which is the
        // bound checked near the end.
        service().setPendingPolls(2);
        open(420);
        // The narrow Settings page holds the card; here it is placed in the same scopes.
        QQuickItem* holder = window().findAny(QStringLiteral("rootSheets"));
        QVERIFY(holder);
        QQmlComponent component(window().view().engine());
        component.setData("import Teko\nAccountCard { width: 380; y: 200 }", QUrl());
        // The card is created in the window's root context so that it resolves the same names as
        // the app's own items. setParentItem() gives it a place on screen but not an owner, so the
        // unique_ptr deletes it.
        std::unique_ptr<QObject> card(component.beginCreate(window().view().rootContext()));
        QVERIFY2(card, qPrintable(component.errorString()));
        qobject_cast<QQuickItem*>(card.get())->setParentItem(holder);
        component.completeCreate();
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsAccountCard")));
        QCOMPARE(window().text(QStringLiteral("settingsAccountTitle")), QStringLiteral("Sign in"));
        QCOMPARE(window().accessibleNameIn(QStringLiteral("settingsAccountCard"),
                                           QStringLiteral("cardControl")),
                 QStringLiteral("Sign in"));

        QVERIFY(window().click(QStringLiteral("settingsAccountCard")));
        // The intermediate state is checked before the result: the click has to start a sign-in
        // through the controller.
        QTRY_VERIFY(_account->signingIn());
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("accountScreen")), 15000);
        QVERIFY(service().pollCount() >= 3);
        QCOMPARE(window().text(QStringLiteral("settingsAccountTitle")),
                 QStringLiteral("Test User"));
        // Destroyed while the window, its engine and the context it was created in still exist.
        card.reset();
    }

    // The scripted 403 answers the poll in place of the service's usual reply. Its message must
    // reach the snack bar word for word, and the app must stay signed out with no account screen
    // opened.
    void failedSignInIsShownAndOpensNothing() {
        HttpTestServer::Response refused;
        refused.status = 403;
        refused.body = R"({"message":"This device is blocked"})";
        service().script("/api/app/auth/poll", refused);
        open();
        QVERIFY(window().click(QStringLiteral("navAccount")));
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("rootSnackBar")),
                                  QStringLiteral("This device is blocked"), 10000);
        QVERIFY(!_account->signedIn());
        QVERIFY(!window().isShown(QStringLiteral("accountScreen")));
    }

    void screenSyncsWhenShownAndOnRefresh() {
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        open();
        signInFromSidebar();
        // Read after the sign-in and its sync are over, so that the one extra request expected
        // below can come only from the refresh button.
        const int before = int(service().requestsTo("/api/app/keys").size());
        // A key added on the service arrives with the refresh, seconds after the last sync.
        service().addKey(key(6, QStringLiteral("Helsinki"), 23011));
        QVERIFY(window().click(QStringLiteral("accountRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("accountKey6")), 10000);
        // Exactly one more: a refresh asks for the key list once, even though the previous sync
        // was moments ago.
        QCOMPARE(int(service().requestsTo("/api/app/keys").size()), before + 1);
        // A key removed on the service leaves the screen and the state.
        service().removeKey(5);
        QVERIFY(window().click(QStringLiteral("accountRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("accountKey5")), 10000);
        QTRY_COMPARE(subscriptionIds(), QStringList{subId(6)});
    }

    void pullingDownSyncs() {
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        open();
        signInFromSidebar();
        // The baseline for both drags: the long one must raise it by exactly one, and the short
        // one must leave it there.
        const qsizetype before = service().requestsTo("/api/app/keys").size();
        // A drag down from the profile card, well past the top, then let go.
        QQuickItem* profile = window().find(QStringLiteral("accountProfile"));
        QPoint at = profile->mapToScene(QPointF(profile->width() / 2, 10)).toPoint();
        QTest::mousePress(&window().view(), Qt::LeftButton, {}, at);
        // Twenty steps of 12 pixels make a pull of 240 pixels. The delay of 16 ms per step sends
        // the moves as a drag over time, not as one jump.
        for (int i = 0; i < 20; ++i) {
            at.ry() += 12;
            QTest::mouseMove(&window().view(), at, 16);
        }
        QTest::mouseRelease(&window().view(), Qt::LeftButton, {}, at, 16);
        QTRY_COMPARE_WITH_TIMEOUT(service().requestsTo("/api/app/keys").size(), before + 1, 5000);
        // A short pull does nothing.
        QTRY_VERIFY(!_account->syncing());
        // Gives the page time to return from the first pull. The card's position is then read
        // afresh, because the press must land on it where it is now.
        QTest::qWait(600);
        at = profile->mapToScene(QPointF(profile->width() / 2, 10)).toPoint();
        QTest::mousePress(&window().view(), Qt::LeftButton, {}, at);
        // Four steps of 10 pixels, 40 in all, must stay below the distance that starts a sync.
        for (int i = 0; i < 4; ++i) {
            at.ry() += 10;
            QTest::mouseMove(&window().view(), at, 16);
        }
        QTest::mouseRelease(&window().view(), Qt::LeftButton, {}, at, 16);
        // Nothing can be awaited when nothing should happen, so a fixed pause gives a wrongly
        // started sync the time to show up as a request.
        QTest::qWait(500);
        QCOMPARE(service().requestsTo("/api/app/keys").size(), before + 1);
    }

    // Four keys cover the cases of a row: a name with a place and a near end, neither name nor
    // place, an ad key, and an inactive key. The texts and colours are read from the rows'
    // properties, first in English and then partly in Russian.
    void keyRows() {
        AccountService::Key named = key(5, QStringLiteral("Frankfurt"), 23001);
        named.name = QStringLiteral("Work laptop");
        named.country = QStringLiteral("🇩🇪 Germany");
        // Two days lie on the warning side and the 40 days of the next key do not. Both are
        // counted from the current time, so the test does not age.
        named.expiryAt = QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate);
        AccountService::Key bare = key(9, QString(), 23011);
        bare.expiryAt = QDateTime::currentDateTimeUtc().addDays(40).toString(Qt::ISODate);
        AccountService::Key ad = key(11, QStringLiteral("Amsterdam"), 23021);
        ad.isAd = true;
        AccountService::Key inactive = key(12, QStringLiteral("Riga"), 23031);
        inactive.active = false;
        for (const AccountService::Key& k : {named, bare, ad, inactive}) {
            service().addKey(k);
        }
        open();
        signInFromSidebar();
        // Key 12 was added last; its row is taken as the sign that the list is filled before the
        // other rows are read.
        QTRY_VERIFY(window().isShown(QStringLiteral("accountKey12")));

        const auto title = [&](const QString& row) {
            return window().find(row)->property("title").toString();
        };
        const auto subtitle = [&](const QString& row) {
            return window().find(row)->property("subtitle").toString();
        };
        // Read from the theme, so the comparison holds whatever shade the current theme uses.
        const QColor danger = Theme::instance().dangerText();
        // A name with a place and an end two days away: the place, then the end in lower case,
        // in the danger colour.
        QCOMPARE(title("accountKey5"), QStringLiteral("Work laptop"));
        QVERIFY2(subtitle("accountKey5").startsWith(QStringLiteral("Frankfurt · until ")),
                 qPrintable(subtitle("accountKey5")));
        QCOMPARE(colorOf("accountKey5", "subtitleColor"), danger);
        // Neither name nor place: "Key" and the id; an end far away is not a warning.
        QCOMPARE(title("accountKey9"), QStringLiteral("Key 9"));
        QVERIFY2(subtitle("accountKey9").startsWith(QStringLiteral("Until ")),
                 qPrintable(subtitle("accountKey9")));
        QVERIFY(colorOf("accountKey9", "subtitleColor") != danger);
        // No end date and no name: no subtitle.
        QCOMPARE(subtitle("accountKey11"), QString());
        // An inactive key is a warning even without an end date.
        QCOMPARE(colorOf("accountKey12", "subtitleColor"), danger);
        // Renewal everywhere but on the ad key.
        QVERIFY(window().isShown(QStringLiteral("accountKeyRenew5")));
        QVERIFY(window().isShown(QStringLiteral("accountKeyRenew9")));
        QVERIFY(!window().isShown(QStringLiteral("accountKeyRenew11")));
        // The Russian interface.
        L10n::instance().setLanguage(AppLanguage::ru);
        // The language changes while the screen is open, and the rows have to follow without being
        // reopened. It is awaited because bindings may update later than the call.
        QTRY_COMPARE(title("accountKey9"), QStringLiteral("Ключ 9"));
        QVERIFY2(subtitle("accountKey5").startsWith(QStringLiteral("Frankfurt · до ")),
                 qPrintable(subtitle("accountKey5")));
    }

    // No key is added to the service, so the screen must show the card in place of the list, not
    // both.
    void noKeysCard() {
        open();
        signInFromSidebar();
        QVERIFY(window().isShown(QStringLiteral("accountNoKeys")));
        QVERIFY(!window().isShown(QStringLiteral("accountKeys")));
    }

    // ---- signing out ----

    void signOutThroughTheDialog() {
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        open();
        signInFromSidebar();
        QTRY_COMPARE(subscriptionIds(), QStringList{subId(5)});

        // Cancelled: nothing happens.
        QVERIFY(window().click(QStringLiteral("accountSignOut")));
        QTRY_VERIFY(window().isShown(QStringLiteral("signOutConfirm")));
        QVERIFY(window().click(QStringLiteral("signOutCancel")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("signOutConfirm")));
        // A sign-out started by mistake would need a moment to reach the service. The pause comes
        // before the checks that nothing changed.
        QTest::qWait(200);
        QVERIFY(_account->signedIn());
        QVERIFY(window().isShown(QStringLiteral("accountScreen")));
        QVERIFY(service().requestsTo("/api/app/logout").isEmpty());

        // Confirmed: signed out on the service and here, the account's keys gone, the screen too.
        QVERIFY(window().click(QStringLiteral("accountSignOut")));
        QTRY_VERIFY(window().isShown(QStringLiteral("signOutConfirm")));
        QVERIFY(window().click(QStringLiteral("signOutConfirm")));
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("accountScreen")), 10000);
        QVERIFY(!_account->signedIn());
        // Exactly one request over the whole test, so neither the cancelled dialog nor a repeated
        // call has added another.
        QCOMPARE(service().requestsTo("/api/app/logout").size(), 1);
        QCOMPARE(subscriptionIds(), QStringList{});
        QVERIFY(window().isShown(QStringLiteral("desktopShell")));
    }

    // A back request (Escape, the Back key, the mouse's back button) over the account screen
    // closes it and leaves the shell where it was; a dialog open over it is closed first.
    void backLeavesTheAccountScreen_data() {
        QTest::addColumn<bool>("desktop");
        // Holds a key or a mouse button as a plain int. The test tells them apart by comparing
        // with Qt::BackButton, whose value is 8; the keys used here lie far above that.
        QTest::addColumn<int>("input");
        QTest::newRow("wide, Escape") << true << int(Qt::Key_Escape);
        QTest::newRow("wide, mouse back") << true << int(Qt::BackButton);
        QTest::newRow("narrow, Escape") << false << int(Qt::Key_Escape);
        QTest::newRow("narrow, Back key") << false << int(Qt::Key_Back);
        QTest::newRow("narrow, mouse back") << false << int(Qt::BackButton);
    }
    // Each row of the table goes through the same steps: open the screen, close a dialog over it,
    // close the screen, and open it once more. The last step shows that going back has left the
    // entry usable.
    void backLeavesTheAccountScreen() {
        QFETCH(bool, desktop);
        QFETCH(int, input);
        const auto sendBack = [&] {
            if (input == Qt::BackButton) {
                window().clickWindow(Qt::BackButton);
            } else {
                window().key(Qt::Key(input));
            }
        };
        // The account's entry: the sidebar's item, or the narrow Settings page's card.
        const auto openAccount = [&] {
            // Used twice: the first call signs in through the browser, while the second finds the
            // account signed in and merely shows the screen.
            if (desktop) {
                QVERIFY(window().click(QStringLiteral("navAccount")));
            } else {
                QVERIFY(window().click(QStringLiteral("tabSettings")));
                QTRY_VERIFY(window().isShown(QStringLiteral("settingsAccountCard")));
                QVERIFY(window().click(QStringLiteral("settingsAccountCard")));
            }
            QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("accountScreen")), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!_account->syncing(), 15000);
            settle();
        };
        open(desktop ? 1280 : 420);
        openAccount();
        // A failed check inside the lambda returns from the lambda only. Without this the test
        // would go on clicking a screen that never opened and bury the first failure under others.
        if (QTest::currentTestFailed()) {
            return;
        }

        // The sign-out dialog over the screen goes first, the screen stays.
        QVERIFY(window().click(QStringLiteral("accountSignOut")));
        QTRY_VERIFY(window().isShown(QStringLiteral("signOutConfirm")));
        sendBack();
        QTRY_VERIFY(!window().isShown(QStringLiteral("signOutConfirm")));
        // One back request must not close both the dialog and the screen behind it. The pause
        // gives a second closing time to happen before the screen is checked.
        QTest::qWait(200);
        QVERIFY(window().isShown(QStringLiteral("accountScreen")));

        // Then the screen, over the shell as it was left.
        sendBack();
        QTRY_VERIFY(!window().isShown(QStringLiteral("accountScreen")));
        QVERIFY(_account->signedIn());
        if (desktop) {
            QVERIFY(window().isShown(QStringLiteral("desktopShell")));
        } else {
            // The narrow shell was left on Settings, so that page has to reappear, not the
            // Connection page the app starts on.
            QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));
            // With the screen gone, back works on the shell again: Settings → Connection.
            sendBack();
            QTRY_VERIFY(!window().isShown(QStringLiteral("settingsScreen")));
        }
        // And the screen opens again.
        openAccount();
    }

    // Tab walks the account screen only, never the shell it covers; once it is gone the
    // shell takes the focus again.
    void tabStaysOnTheAccountScreen() {
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        open();
        signInFromSidebar();
        QQuickItem* shell = window().findAny(QStringLiteral("appShell"));
        QQuickItem* screen = window().find(QStringLiteral("accountScreen"));
        QVERIFY(shell && screen);
        // Walks up the visual parents from the focused item. An item counts as inside itself, and
        // having no focused item gives false.
        const auto focusIn = [](QQuickItem* focus, QQuickItem* ancestor) {
            for (QQuickItem* item = focus; item; item = item->parentItem()) {
                if (item == ancestor) {
                    return true;
                }
            }
            return false;
        };
        int onScreen = 0;
        for (int i = 0; i < 20; ++i) {
            window().key(Qt::Key_Tab);
            QQuickItem* focus = window().view().activeFocusItem();
            QVERIFY2(!focusIn(focus, shell), qPrintable(focus->objectName()));
            // Adds 1 for each Tab that lands on the account screen. The check after the loop needs
            // this count: focus that landed nowhere at all would also satisfy "not in the shell".
            onScreen += focusIn(focus, screen);
        }
        QVERIFY(onScreen > 0);

        window().key(Qt::Key_Escape);
        QTRY_VERIFY(!window().isShown(QStringLiteral("accountScreen")));
        bool reached = false;
        // Stops at the first item of the shell. Twenty presses are an upper limit, so a focus that
        // never gets there fails the test instead of looping on.
        for (int i = 0; i < 20 && !reached; ++i) {
            window().key(Qt::Key_Tab);
            reached = focusIn(window().view().activeFocusItem(), shell);
        }
        QVERIFY(reached);
    }

    void revokedDeviceClosesTheScreen() {
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        open();
        signInFromSidebar();
        // The app does not learn of this by itself; the refresh is the request that gets refused.
        // The result must match a sign-out, with the screen closed and the account's subscriptions
        // removed, but without a dialog.
        service().revokeAll();
        QVERIFY(window().click(QStringLiteral("accountRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("accountScreen")), 10000);
        QVERIFY(!_account->signedIn());
        QCOMPARE(subscriptionIds(), QStringList{});
    }

    // ---- the purchase sheet ----

    void plansAndMethods() {
        // Given out of order on purpose. Of the six plans, the one in dollars and the one costing
        // 0 must disappear, leaving 7, 14, 30 and 90 days as rows 0 to 3.
        service().setPlans({plan("p90", 90, 799), plan("p7", 7, 30), plan("p30", 30, 299),
                            plan("p14", 14, 149.5), plan("usd", 60, 10, "usd"),
                            plan("free", 3, 0)});
        open();
        signInFromSidebar();
        openPurchase();

        // Shortest first, only payable RUB plans, the 30-day plan chosen.
        const auto planTitle = [&](int i) {
            return window()
                .find(QStringLiteral("purchasePlan%1").arg(i))
                ->property("title")
                .toString();
        };
        QCOMPARE(planTitle(0), QStringLiteral("7 days"));
        QCOMPARE(planTitle(1), QStringLiteral("14 days"));
        QCOMPARE(planTitle(2), QStringLiteral("30 days"));
        QCOMPARE(planTitle(3), QStringLiteral("90 days"));
        // Rows are numbered from 0, so a fifth row would mean that one of the two unsuitable plans
        // got through.
        QVERIFY(!window().findAny(QStringLiteral("purchasePlan4")));
        QCOMPARE(window().find(QStringLiteral("purchasePlan2"))->property("selected").toBool(),
                 true);
        QCOMPARE(window().text(QStringLiteral("purchasePlanPrice1")), QStringLiteral("149.5 ₽"));
        QCOMPARE(window().text(QStringLiteral("purchasePay")), QStringLiteral("Pay 299 ₽"));

        // 30 RUB by card is below the card's minimum: no paying, and the note says why.
        QVERIFY(window().click(QStringLiteral("purchasePlan0")));
        QVERIFY(window().click(QStringLiteral("purchaseMethodCard")));
        QTRY_VERIFY(window().isShown(QStringLiteral("purchaseMinimumNote")));
        QVERIFY(window()
                    .text(QStringLiteral("purchaseMinimumNote"))
                    .startsWith(QStringLiteral("Bank card: from 50 ₽")));
        QVERIFY(!window().find(QStringLiteral("purchasePay"))->isEnabled());
        // The click goes to a disabled button on purpose; after the pause the service must not
        // have received an order.
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTest::qWait(200);
        QVERIFY(service().requestsTo("/api/app/payments").isEmpty());
        // SBP takes it.
        QVERIFY(window().click(QStringLiteral("purchaseMethodSbp")));
        // Only the method changes while the plan stays at 30 RUB, so this shows that the minimum
        // belongs to the method and is checked again on each choice.
        QTRY_VERIFY(window().find(QStringLiteral("purchasePay"))->isEnabled());
        QVERIFY(!window().isShown(QStringLiteral("purchaseMinimumNote")));
        QCOMPARE(window().text(QStringLiteral("purchasePay")), QStringLiteral("Pay 30 ₽"));

        // Russian: a comma in the fractional price.
        L10n::instance().setLanguage(AppLanguage::ru);
        QTRY_COMPARE(window().text(QStringLiteral("purchasePlanPrice1")),
                     QStringLiteral("149,5 ₽"));
        QCOMPARE(window().find(QStringLiteral("purchasePlan1"))->property("title").toString(),
                 QStringLiteral("14 дней"));
    }

    // Follows one purchase from end to end: the order sent, the payment page opened, the repeated
    // status checks, and the new key arriving as a subscription.
    void payingWaitsForThePayment() {
        service().setPlans({plan("p30", 30, 299), plan("p90", 90, 799)});
        AccountService::Place place;
        place.key = QStringLiteral("🇫🇮");
        place.label = QStringLiteral("Helsinki");
        service().setPlaces({place});
        service().setPaymentOutcome(AccountService::PaymentOutcome::paid, 3);
        open();
        signInFromSidebar();
        openPurchase();
        // Set on the open sheet's flow before paying, so the three status checks take a fraction
        // of a second. The setting goes away with the sheet.
        flowOf(QStringLiteral("purchaseSheet"))->setProperty("pollInterval", 60);

        QVERIFY(window().click(QStringLiteral("purchaseLocation_🇫🇮")));
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchaseWaiting")), 10000);
        // The payment page opened in the browser; the order names the plan, method and place.
        QTRY_VERIFY(_opened.last().contains(QStringLiteral("/pay/")));
        // The order is read from what the service received, not from the sheet. No plan or method
        // was clicked, so it also pins down the defaults: the 30-day plan and method 44, where
        // renewal() expects 36 after choosing the card.
        const QJsonObject order = jsonBody(service().requestsTo("/api/app/payments").first());
        QCOMPARE(order.value("planId").toString(), QStringLiteral("p30"));
        QCOMPARE(order.value("mode").toString(), QStringLiteral("new"));
        QCOMPARE(order.value("method").toInt(), 44);
        QCOMPARE(order.value("location").toString(), QStringLiteral("🇫🇮"));
        // A key id belongs to renewals; renewal() checks the opposite pair, a key id and no
        // location.
        QVERIFY(!order.contains("keyId"));

        // The third check finds it paid; the new key is synced in.
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseResultTitle")),
                                  QStringLiteral("Paid"), 10000);
        QCOMPARE(service().keys().size(), 1);
        // The id of the bought key is given out by the service, so the expected subscription is
        // worked out from the service's own list.
        QTRY_COMPARE(subscriptionIds(), QStringList{subId(service().keys().first().id)});
        QVERIFY(window().click(QStringLiteral("purchaseDone")));
        QTRY_VERIFY(!sheet(QStringLiteral("purchaseSheet")));
    }

    void closingStopsThePoll() {
        service().setPlans({plan("p30", 30, 299)});
        service().setPaymentOutcome(AccountService::PaymentOutcome::pending);
        open();
        signInFromSidebar();
        openPurchase();
        // With an interval of 40 ms, the 400 ms pause at the end would fit about ten more checks
        // if the polling went on.
        flowOf(QStringLiteral("purchaseSheet"))->setProperty("pollInterval", 40);
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchaseWaiting")), 10000);
        const QByteArray statusPath = "/api/app/payments/1";
        // At least two checks prove that the polling repeats by itself; only then does stopping it
        // mean anything.
        QTRY_VERIFY(service().requestsTo(statusPath).size() >= 2);

        QVERIFY(window().click(QStringLiteral("purchaseCancel")));
        QTRY_VERIFY(!sheet(QStringLiteral("purchaseSheet")));
        QTest::qWait(100);
        // Counted 100 ms after closing, so that a check already under way when the sheet closed is
        // included in the number and not mistaken for a new one.
        const qsizetype checks = service().requestsTo(statusPath).size();
        QTest::qWait(400);
        QCOMPARE(service().requestsTo(statusPath).size(), checks);
    }

    void waitRunsOut() {
        service().setPlans({plan("p30", 30, 299)});
        service().setPaymentOutcome(AccountService::PaymentOutcome::pending);
        open();
        signInFromSidebar();
        openPurchase();
        QObject* flow = flowOf(QStringLiteral("purchaseSheet"));
        flow->setProperty("pollInterval", 40);
        // The limit leaves room for several checks at the interval of 40, all answered as pending.
        // The sheet must then give up with a message of its own instead of waiting on.
        flow->setProperty("pollLimit", 300);
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseResultTitle")),
                                  QStringLiteral("Payment not confirmed"), 10000);
    }

    void comingBackChecksAtOnce() {
        service().setPlans({plan("p30", 30, 299)});
        service().setPaymentOutcome(AccountService::PaymentOutcome::paid, 1);
        open();
        signInFromSidebar();
        openPurchase();
        // The ticks alone would take a minute.
        flowOf(QStringLiteral("purchaseSheet"))->setProperty("pollInterval", 60000);
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchaseWaiting")), 10000);
        QTest::qWait(200);
        // Proves that no tick has fired yet, so the check counted at the end must come from the
        // app becoming active.
        QVERIFY(service().requestsTo("/api/app/payments/1").isEmpty());

        // Emitted by hand, since the test has no browser window to come back from. The flow
        // listens to this signal of the application.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseResultTitle")),
                                  QStringLiteral("Paid"), 5000);
        // One check was enough, and coming back has not started several at once.
        QCOMPARE(service().requestsTo("/api/app/payments/1").size(), 1);
    }

    // The scripted 400 refuses the order itself, so the sheet never reaches the waiting stage. The
    // service's message must show in the sheet's own snack bar, and the form must be usable again.
    void paymentFailureIsShown() {
        service().setPlans({plan("p30", 30, 299)});
        HttpTestServer::Response refused;
        refused.status = 400;
        refused.body = R"({"message":"Payments are paused"})";
        service().script("/api/app/payments", refused);
        open();
        signInFromSidebar();
        openPurchase();
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseSnack")),
                                  QStringLiteral("Payments are paused"), 10000);
        // Back in the form, ready to try again.
        QTRY_VERIFY(window().find(QStringLiteral("purchasePay"))->isEnabled());
        QVERIFY(!window().find(QStringLiteral("purchasePay"))->property("busy").toBool());
    }

    void onlyWebPaymentPagesOpen_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QStringLiteral("https://pay.example.test/order/1") << true;
        QTest::newRow("a file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("a program's scheme") << QStringLiteral("ms-settings:network") << false;
        QTest::newRow("no scheme") << QStringLiteral("pay/1") << false;
    }
    // The scripted order returns the URL of the current row as the payment page. The sheet goes on
    // to its waiting stage for all four; what differs is whether the URL is passed to the browser.
    void onlyWebPaymentPagesOpen() {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        service().setPlans({plan("p30", 30, 299)});
        HttpTestServer::Response order;
        order.body = QJsonDocument(QJsonObject{{"orderId", 1}, {"url", url}}).toJson();
        service().script("/api/app/payments", order);
        open();
        signInFromSidebar();
        openPurchase();
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchaseWaiting")), 10000);
        // Opening may come slightly after the waiting stage appears, and for three of the rows
        // there is nothing to wait for, hence the fixed pause.
        QTest::qWait(100);
        // Looks for the URL itself, since _opened already holds the sign-in page and is never
        // empty here.
        QCOMPARE(_opened.contains(url), opens);
    }

    void promoCodes() {
        service().setPlans({plan("p30", 30, 299)});
        service().addPromoCode(QStringLiteral("spring"), {link(QStringLiteral("Promo"), 23101)});
        open();
        signInFromSidebar();
        openPurchase();
        QVERIFY(window().click(QStringLiteral("purchaseMethodPromo")));
        QTRY_VERIFY(window().isShown(QStringLiteral("purchasePromoField")));
        QVERIFY(!window().isShown(QStringLiteral("purchasePlans")));
        QVERIFY(!window().isShown(QStringLiteral("purchasePay")));
        // The field is still empty at this point, and an empty code must not be sendable.
        QVERIFY(!window().find(QStringLiteral("purchaseRedeem"))->isEnabled());

        // An unknown code: the service's text, and the form stays.
        QVERIFY(window().click(QStringLiteral("purchasePromoField")));
        window().type(QStringLiteral("winter"));
        QTRY_VERIFY(window().find(QStringLiteral("purchaseRedeem"))->isEnabled());
        QVERIFY(window().click(QStringLiteral("purchaseRedeem")));
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseSnack")),
                                  QStringLiteral("Promo code not found"), 10000);
        // The field is locked while a code is being checked, so the test waits for it to open
        // again before entering the next one.
        QTRY_VERIFY(window().find(QStringLiteral("purchasePromoField"))->isEnabled());

        // A good one, sent trimmed with the Enter key: a new key, synced in.
        QQuickItem* field = window().find(QStringLiteral("purchasePromoField"));
        // Set directly, replacing "winter" and keeping the surrounding spaces. The click that
        // follows gives the field the focus that the Enter key needs.
        field->setProperty("text", QStringLiteral("  spring "));
        QVERIFY(window().click(QStringLiteral("purchasePromoField")));
        window().key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseResultTitle")),
                                  QStringLiteral("Promo code applied"), 10000);
        // Takes the last request, because the first one carried the unknown code.
        QCOMPARE(jsonBody(service().requestsTo("/api/app/promocodes").last()).value("code"),
                 QStringLiteral("spring"));
        QCOMPARE(service().keys().size(), 1);
        QTRY_COMPARE(subscriptionIds(), QStringList{subId(service().keys().first().id)});
    }

    void renewal() {
        service().setPlans({plan("p30", 30, 299), plan("p90", 90, 799)});
        AccountService::Place place;
        place.key = QStringLiteral("fi");
        place.label = QStringLiteral("Helsinki");
        service().setPlaces({place});
        AccountService::Key renewed = key(5, QStringLiteral("Frankfurt"), 23001);
        renewed.name = QStringLiteral("Work laptop");
        service().addKey(renewed);
        // The first status check already reports the payment as made, so the test spends its time
        // on the renewal itself.
        service().setPaymentOutcome(AccountService::PaymentOutcome::paid, 1);
        open();
        signInFromSidebar();
        QTRY_VERIFY(window().isShown(QStringLiteral("accountKeyRenew5")));
        QVERIFY(window().click(QStringLiteral("accountKeyRenew5")));
        QTRY_VERIFY(sheet(QStringLiteral("purchaseSheet")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchasePay")), 10000);
        QObject* popup = sheet(QStringLiteral("purchaseSheet"));
        QCOMPARE(popup->property("title").toString(), QStringLiteral("Renew key"));
        QCOMPARE(popup->property("subtitle").toString(), QStringLiteral("Work laptop"));
        // Neither places nor promo codes when renewing.
        QVERIFY(!window().isShown(QStringLiteral("purchaseLocationAuto")));
        QVERIFY(!window().isShown(QStringLiteral("purchaseMethodPromo")));
        flowOf(QStringLiteral("purchaseSheet"))->setProperty("pollInterval", 50);

        QVERIFY(window().click(QStringLiteral("purchasePlan1")));
        QVERIFY(window().click(QStringLiteral("purchaseMethodCard")));
        QVERIFY(window().click(QStringLiteral("purchasePay")));
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("purchaseResultTitle")),
                                  QStringLiteral("Key renewed"), 10000);
        // Plan row 1 is the 90-day plan, as the rows run from the shortest. Together with the card
        // this differs from the defaults on both counts, so the order shows that the clicks took
        // effect.
        const QJsonObject order = jsonBody(service().requestsTo("/api/app/payments").first());
        QCOMPARE(order.value("planId").toString(), QStringLiteral("p90"));
        QCOMPARE(order.value("mode").toString(), QStringLiteral("extend"));
        QCOMPARE(order.value("keyId").toInt(), 5);
        QCOMPARE(order.value("method").toInt(), 36);
        QVERIFY(!order.contains("location"));
        // A renewal extends the key that is there. Two keys here would mean that the payment had
        // bought a new one.
        QCOMPARE(service().keys().size(), 1);
    }

    void revokedWhileLoadingClosesTheSheet() {
        service().setPlans({plan("p30", 30, 299)});
        open();
        signInFromSidebar();
        // Revoked after the sign-in, so loading the plans is the first request to be refused.
        // openPurchase() cannot be used, as it waits for a pay button that will not come.
        service().revokeAll();
        QVERIFY(window().click(QStringLiteral("accountBuyKey")));
        QTRY_VERIFY_WITH_TIMEOUT(!_account->signedIn(), 10000);
        QTRY_VERIFY(!sheet(QStringLiteral("purchaseSheet")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("accountScreen")));
    }

    // ---- the location sheet ----

    void locationSheet() {
        // One place answers on a loopback listener, one refuses (nothing listens on that
        // loopback address), one has no ping host; one cannot be switched to.
        QTcpServer listener;
        // Given no port, listen() takes a free one chosen by the system. The sheet is told that
        // number as probePort, so the test does not depend on a fixed port being available.
        QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        AccountService::Place frankfurt{QStringLiteral("de"), QStringLiteral("Frankfurt"),
                                        QStringLiteral("🇩🇪 Germany"), QStringLiteral("127.0.0.2")};
        AccountService::Place helsinki{QStringLiteral("fi"), QStringLiteral("Helsinki"),
                                       QStringLiteral("🇫🇮 Finland"), QStringLiteral("127.0.0.1")};
        AccountService::Place riga{QStringLiteral("lv"), QString(), QStringLiteral("Latvia"),
                                   QString()};
        // Has an address that would answer, so its absence from the sheet can come only from the
        // last field, which rules out switching to it.
        AccountService::Place closed{QStringLiteral("us"), QStringLiteral("New York"),
                                     QStringLiteral("🇺🇸 USA"), QStringLiteral("127.0.0.1"), false};
        service().setPlaces({frankfurt, helsinki, riga, closed});
        AccountService::Key moved = key(5, QStringLiteral("Frankfurt"), 23001);
        // Ties the key to the first place by its key, not by its label. The sheet marks that row
        // as current, and clicking it must count as no change.
        moved.locationKey = QStringLiteral("de");
        service().addKey(moved);
        open();
        signInFromSidebar();
        QTRY_COMPARE(subscriptionIds(), QStringList{subId(5)});

        // The servers screen opens it with the key and its subscription.
        const QVariantMap key = _account->keyForSubscription(subId(5));
        QCOMPARE(key.value("id").toLongLong(), 5);
        QVERIFY(key.value("canChangeLocation").toBool());
        window().app().openSheet(QStringLiteral("location"),
                                 {{"keyId", key.value("id")},
                                  {"subscriptionId", subId(5)},
                                  {"probePort", int(listener.serverPort())}});
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("location_fi")), 10000);
        QVERIFY(!window().findAny(QStringLiteral("location_us")));
        // Riga has no label, so its row falls back to the country for a title.
        QCOMPARE(window().find(QStringLiteral("location_lv"))->property("title").toString(),
                 QStringLiteral("Latvia"));
        QObject* flow = flowOf(QStringLiteral("locationSheet"));
        // The rows appear before the probes are over; the results are read only once the flow
        // reports the end.
        QTRY_VERIFY_WITH_TIMEOUT(!flow->property("probing").toBool(), 10000);

        // Helsinki answered, Frankfurt did not, Riga was never asked.
        const QVariantMap results = flow->property("results").toMap();
        // A result of 0 or more is a latency and a negative one is a failed probe. A place without
        // a ping host has no entry at all, so absence and failure have to be told apart.
        QVERIFY(results.value("fi").toInt() >= 0);
        QVERIFY(results.value("de").toInt() < 0);
        QVERIFY(!results.contains("lv"));
        QCOMPARE(flow->property("fastest").toString(), QStringLiteral("fi"));
        QCOMPARE(window().find(QStringLiteral("locationFastest"))->property("subtitle").toString(),
                 QStringLiteral("Helsinki · By latency from this device"));
        QCOMPARE(window().find(QStringLiteral("location_fi"))->property("subtitle").toString(),
                 QStringLiteral("Fastest"));
        QCOMPARE(window().find(QStringLiteral("location_de"))->property("current").toBool(), true);

        // The key's own country: the sheet closes, nothing is asked.
        QVERIFY(window().click(QStringLiteral("location_de")));
        QTRY_VERIFY(!sheet(QStringLiteral("locationSheet")));
        // Checked before the next sheet is opened, so the single move request counted later
        // belongs to that second sheet.
        QVERIFY(service().requestsTo("/api/app/keys/5/location").isEmpty());

        // The fastest: moved on the service, the subscription fetched again, a message.
        window().app().openSheet(QStringLiteral("location"),
                                 {{"keyId", 5},
                                  {"subscriptionId", subId(5)},
                                  {"probePort", int(listener.serverPort())}});
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("locationFastest")), 10000);
        // The row is visible from the start but can be chosen only once a fastest place is known.
        // A click before that would do nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            window().find(QStringLiteral("locationFastest"))->property("activatable").toBool(),
            10000);
        // The sign-in has already fetched this subscription, so the number is noted first and has
        // to grow after the move.
        const qsizetype fetches = service().requestsTo("/sub/5").size();
        QVERIFY(window().click(QStringLiteral("locationFastest")));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet(QStringLiteral("locationSheet")), 10000);
        QCOMPARE(service().requestsTo("/api/app/keys/5/location").size(), 1);
        QCOMPARE(service().keys().first().locationKey, QStringLiteral("fi"));
        QVERIFY(service().requestsTo("/sub/5").size() > fetches);
        QTRY_COMPARE(window().text(QStringLiteral("rootSnackBar")),
                     QStringLiteral("Key country: Helsinki"));
        // The controller's own record of the key must follow as well. Otherwise the sheet would
        // mark the old place as current when opened again.
        QCOMPARE(_account->keyForSubscription(subId(5)).value("locationKey").toString(),
                 QStringLiteral("fi"));
    }

    // Covers a refused move and a list too short to choose from. Neither place has a ping host, so
    // no probe can affect the outcome.
    void locationFailures() {
        AccountService::Place a{QStringLiteral("de"), QStringLiteral("Frankfurt"), QString(),
                                QString()};
        AccountService::Place b{QStringLiteral("fi"), QStringLiteral("Helsinki"), QString(),
                                QString()};
        service().setPlaces({a, b});
        service().addKey(key(5, QStringLiteral("Frankfurt"), 23001));
        HttpTestServer::Response refused;
        refused.status = 422;
        // Here the message is a list of two texts. The snack bar has to show both, joined by a
        // line break.
        refused.body = R"({"message":["Not now","Try later"]})";
        service().script("/api/app/keys/5/location", refused);
        open();
        signInFromSidebar();
        window().app().openSheet(QStringLiteral("location"),
                                 {{"keyId", 5}, {"subscriptionId", subId(5)}});
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("location_fi")), 10000);
        // No ping hosts: no probe, no fastest, no latencies.
        QObject* flow = flowOf(QStringLiteral("locationSheet"));
        QVERIFY(!flow->property("probing").toBool());
        QVERIFY(
            !window().find(QStringLiteral("locationFastest"))->property("activatable").toBool());

        QVERIFY(window().click(QStringLiteral("location_fi")));
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("locationSnack")),
                                  QStringLiteral("Not now\nTry later"), 10000);
        // The sheet stays, ready for another choice.
        QVERIFY(sheet(QStringLiteral("locationSheet")));
        // Empty again once the refusal has been handled. Until then the flow is still busy with
        // the place that was clicked.
        QTRY_COMPARE(flow->property("applying").toString(), QString());

        // Fewer than two places: nothing to choose.
        window().key(Qt::Key_Escape);
        QTRY_VERIFY(!sheet(QStringLiteral("locationSheet")));
        // The key stays at the service and just the list of places shrinks. The sheet is opened
        // anew because the places have to be loaded again.
        service().setPlaces({a});
        window().app().openSheet(QStringLiteral("location"),
                                 {{"keyId", 5}, {"subscriptionId", subId(5)}});
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("locationMessage")),
                                  QStringLiteral("No other countries yet"), 10000);
    }
};

// Supplies main(), which creates the application object and runs the private slots. The .moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
