// The servers page, the servers panel and their sheets in the real window over the stand-in
// core and a local subscription server: importing through the add-server sheet, a failed
// import shown in place, the clipboard, deleting a standalone key through its question,
// the subscription sheet (its card, refresh, provider's site, delete), picking a server
// while connected, the automatic choice, the filter of a long list, subscriptions without
// servers in their place, the list kept at its top as groups arrive, the pull-down refresh,
// and the sheets' account actions against the stand-in account service.
#include "account_fixture.h"
#include "window_fixture.h"

#include "account_service.h"
#include "http_test_server.h"
#include "memory_secret_store.h"

#include "features/account/account_controller.h"
#include "features/subscriptions/subscription_repository.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace WindowFixture;
using namespace std::chrono_literals;

namespace {

// Keys point to this machine unless a host is given. Only the filter test passes other hosts,
// because it searches by them.
QString link(const QString& name, int port, const QString& host = QStringLiteral("127.0.0.1")) {
    return StateFixture::link(name, port, host);
}

// Catches what the program asks the system browser to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Handlers set here apply to the whole process: QDesktopServices::openUrl() then calls the
    // slot named "open" and starts no system program. The file and javascript schemes are caught
    // too, so that a test can prove nothing asked for them.
    UrlCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("javascript"), this, "open");
    }
    // Takes back every scheme the constructor registered, so later tests do not find their
    // openings redirected. The two lists of schemes have to stay the same.
    ~UrlCatcher() override {
        for (const char* scheme : {"https", "http", "file", "javascript"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Kept in the order of the requests. The test compares the whole list, so an address opened
    // twice fails as surely as a wrong one.
    QList<QUrl> opened;

public slots:
    // Found by its name at run time, so it has to stay a slot called "open" that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Each test gets a new window, while the two HTTP servers, the directory and the secret store live
// through the run. What a test leaves in the lasting members has to be cleared in cleanup() or
// replaced by the next test, as serve() does with the routes.
class TestServersScreen : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    QTemporaryDir _dir;
    HttpTestServer _check;
    HttpTestServer _subscriptions;
    std::unique_ptr<Window> _window;
    // Created by useAccount() only, so it stays null in tests that do not touch the account.
    std::unique_ptr<AccountService> _service;
    MemorySecretStore _secrets;
    // Whether this is set tells cleanup() that the window still has to let go of an account.
    std::unique_ptr<AccountController> _account;
    QStringList _opened;

    Window& window() { return *_window; }

    // The servers page of the narrow window.
    void openServersPage() {
        // The width of 420 gives the narrow layout, where the servers have a tab of their own.
        // Tests that want the desktop panel open the window themselves with 1280.
        window().open(420);
        QVERIFY(window().click(QStringLiteral("tabServers")));
        QTRY_VERIFY(window().isShown(QStringLiteral("serversScreen")));
    }

    // A subscription of `names` (servers on this machine from `port` on) under /`path`.
    QString serve(const QByteArray& path, const QStringList& names, int port,
                  const QByteArray& title = "Provider",
                  QList<QPair<QByteArray, QByteArray>> headers = {}) {
        // The ports count up from `port`: names A, B and C with 6341 give 6341, 6342 and 6343. A
        // test that serves several subscriptions has to space its starting ports by at least the
        // number of names.
        QStringList links;
        for (int i = 0; i < names.size(); ++i) {
            links << link(names.at(i), port + i);
        }
        HttpTestServer::Response response =
            StateFixture::subscription(StateFixture::body(links), title);
        // Extra headers, such as the traffic and expiry line or the provider's pages, are added to
        // those the fixture already set for the title.
        response.headers.append(headers);
        _subscriptions.route(path, response);
        return _subscriptions.url(QString::fromLatin1(path));
    }

    QString importSubscription(const QString& url) {
        // Imports directly through the state, without the sheet, and waits for the result. A
        // failure is logged with its message and gives an empty id, which is why callers check the
        // id before they use it.
        const ImportResult result = await(window().state().importSubscription(url));
        if (!result.ok) {
            qWarning("import failed: %s", qPrintable(result.message));
            return {};
        }
        // A new subscription is stored in front of the others, so the first one is the one just
        // imported. The tests on group order rely on the same rule.
        return window().state().subscriptions().first().id();
    }

    // The add-server sheet, opened from the page's header, its key field focused.
    void openAddServerSheet() {
        // The button is in the page's header, so the servers page has to be on screen before this
        // is called.
        QVERIFY(window().click(QStringLiteral("serversAdd")));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetKeyInput")));
        QTest::qWait(300); // the sheet's opening
    }

    // The objectName of the shown row of the server called `name`; empty when none shows it.
    QString rowShowing(const QString& name) const {
        // Looks at serverRow0 to serverRow39 and goes on past numbers without an item, since a
        // scrolled list need not have its first rows at hand. The tests that use it have at most
        // 21 servers; a longer list would need a higher bound.
        for (int i = 0; i < 40; ++i) {
            const QString row = QStringLiteral("serverRow%1").arg(i);
            QQuickItem* item = _window->find(row);
            if (item && item->property("name").toString() == name) {
                return row;
            }
        }
        return {};
    }

    // How many servers the visible list shows; -1 without exactly one list on screen.
    int shownCount() const {
        // Asks the list for its own count, because a list view need not hold an item for a row
        // that is out of view. An existing list without matches gives 0, which stays distinct from
        // the -1 for no list.
        QQuickItem* list = _window->find(QStringLiteral("serverList"));
        return list ? list->property("shownCount").toInt() : -1;
    }

    // Drags the row from near its end towards its start, the way a finger swipes it away.
    void swipeAway(const QString& name) {
        // The argument is the row's objectName, such as "serverRow1", not the server's name. Use
        // rowShowing() first to get from one to the other.
        QQuickItem* row = window().find(name);
        QVERIFY(row);
        const QPoint start =
            row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
        QTest::mousePress(&window().view(), Qt::LeftButton, {}, start);
        // Twenty steps of a twentieth of the width, 8 ms apart, make the movement a gradual drag
        // and not one jump. It starts 20 pixels inside the right edge and travels one full width,
        // so it ends about 20 pixels beyond the left edge.
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(&window().view(), start - QPoint(int(row->width()) * step / 20, 0), 8);
        }
        QTest::mouseRelease(&window().view(), Qt::LeftButton, {},
                            start - QPoint(int(row->width()), 0), 8);
    }

    // The account the root would make, on the stand-in service: its browser records each
    // page and shows the sign-in page to the stand-in, which confirms the challenge.
    void useAccount() {
        // Needs an open window, so the tests call it after openServersPage(). The service is made
        // first because the account is set up against it.
        _service = std::make_unique<AccountService>();
        _service->setConfirmWithoutBrowser(false);
        _account = useStandInAccount(window(), *_service, _secrets, _opened);
    }

    // A popup (no item) of the window by its objectName.
    QObject* popup(const QString& name) const {
        // Searches the object tree from the root, since a QML popup is a QObject but not an item.
        // The result is null until the popup has been created; a non-null result says that it
        // exists, not that it is visible.
        return _window->view().rootObject()->findChild<QObject*>(name);
    }

    // Signs in with the add-server sheet's button; the sheet closes first.
    void signInFromTheSheet() {
        openAddServerSheet();
        QVERIFY(window().isShown(QStringLiteral("sheetSignIn")));
        QVERIFY(window().click(QStringLiteral("sheetSignIn")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("addServerBody")));
        // Two waits, because signing in and fetching the keys are separate steps. Going on after
        // the first would let subscriptions arrive in the middle of the test that called this.
        QTRY_VERIFY_WITH_TIMEOUT(_account->signedIn(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!_account->syncing(), 15000);
    }

    // The one item named `name` that is shown inside the visible list: the list keeps spare
    // headings out of view.
    QQuickItem* inList(const QString& name) const {
        QQuickItem* list = _window->find(QStringLiteral("serverList"));
        if (!list) {
            return nullptr;
        }
        QList<QQuickItem*> found;
        // A std::function and not a plain lambda with auto, because the lambda calls itself for
        // the children.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name && item->isVisible()) {
                // The item's rectangle is moved into the list's coordinates, where any overlap
                // with the visible height counts. A heading cut off at the edge is therefore
                // found, whereas inView() asks for the whole item.
                const QRectF box =
                    item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
                if (box.bottom() > 0 && box.top() < list->height()) {
                    found << item;
                }
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(list);
        // Two matches give null just as none does, so a test fails on an ambiguous name and does
        // not go on with the wrong heading.
        return found.size() == 1 ? found.first() : nullptr;
    }

    // The list's item that shows `name` lies inside the list's visible area.
    bool inView(const QString& name) const {
        QQuickItem* list = _window->find(QStringLiteral("serverList"));
        QQuickItem* item = _window->find(name);
        if (!list || !item) {
            return false;
        }
        // Half a pixel of tolerance at both edges absorbs rounding in the list's layout: a top of
        // -0.3 still counts as in view, a top of -1 does not.
        const QRectF box = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
        return box.top() >= -0.5 && box.bottom() <= list->height() + 0.5;
    }

    // The list shows its top, and there the group of `subscriptionId` with its heading: the
    // first row is that group's and has its heading above it, in view. (Headings are looked
    // at through the first row: the list keeps spare headings, hidden from view but not
    // invisible.)
    bool groupOnTop(const QString& subscriptionId) const {
        QQuickItem* list = _window->find(QStringLiteral("serverList"));
        QQuickItem* first = _window->find(QStringLiteral("serverRow0"));
        // All of this is one snapshot without waiting, so callers poll it or let the list settle
        // first. The null checks come before the property reads. After them, the row's top has to
        // be at least 60 pixels down: a row at y 0 would mean that the heading is scrolled out
        // above it.
        if (!list || !first || !list->property("atYBeginning").toBool() ||
            first->property("group").toString() != subscriptionId || !inView(first->objectName())) {
            return false;
        }
        // The heading (at least its title line) fits above the row.
        return first->mapToItem(list, QPointF(0, 0)).y() >= 60;
    }

    // Drags the list with the mouse by `dy` pixels (down when positive), in small steps.
    void dragList(int dy) {
        QQuickItem* list = window().find(QStringLiteral("serverList"));
        QVERIFY(list);
        // A downward drag starts 40 pixels below the list's top to leave room for the way down. An
        // upward drag starts 40 pixels below the middle.
        QPoint at =
            list->mapToScene(QPointF(list->width() / 2, dy > 0 ? 40 : list->height() / 2 + 40))
                .toPoint();
        QTest::mousePress(&window().view(), Qt::LeftButton, {}, at);
        const int steps = 20;
        for (int i = 0; i < steps; ++i) {
            // Integer division, so `dy` should be a multiple of 20: 300 moves 15 pixels a step and
            // -300 moves -15, but 50 would move 2 a step and reach only 40.
            at.ry() += dy / steps;
            QTest::mouseMove(&window().view(), at, 16);
        }
        QTest::mouseRelease(&window().view(), Qt::LeftButton, {}, at, 16);
    }

private slots:
    // Runs once, before the first init(), so every window is created in the prepared environment.
    void initTestCase() { WindowFixture::prepareCoreEnvironment(_dir, _check); }

    void init() {
        resetStore();
        // The clipboard lies outside the window, so making a new window does not empty it. A key
        // copied by one test must not be there for the next.
        QGuiApplication::clipboard()->clear();
        _window = std::make_unique<Window>(_dir.path());
    }

    // The order matters: the app lets go of the account, the connection is closed and its events
    // are drained, and only then are the account, the window and the service destroyed. The
    // service goes last because the other two may still talk to it until they are gone.
    void cleanup() {
        if (_window && _window->isOpen()) {
            if (_account) {
                // Done while the account still exists, so that the app does not keep a pointer to
                // an object that is destroyed a few lines below.
                _window->app().useAccount(nullptr);
            }
            await(window().state().disconnect());
            ServiceFixture::drainEvents();
        }
        _account.reset();
        _window.reset();
        _service.reset();
        _opened.clear();
        // The store itself lives through the run. Emptied here, it cannot carry the session of one
        // test's sign-in into the next test's account.
        _secrets.entries.clear();
        // These entries are kept in the key-value store and not in the account object, so
        // destroying the account does not remove them.
        for (const char* name : {AccountController::userNameKey, AccountController::knownIdsKey,
                                 AccountController::keyBySubscriptionKey}) {
            KvStore::instance().remove(QString::fromLatin1(name));
        }
    }

    void emptyPageOffersTheSheet() {
        openServersPage();
        QVERIFY(window().isShown(QStringLiteral("serversEmptyState")));
        QVERIFY(!window().isShown(QStringLiteral("serverList")));
        // Nothing to measure yet.
        QVERIFY(!window().isShown(QStringLiteral("serversCheckPing")));
        // The empty state has its own button for the sheet, besides the one in the header that
        // openAddServerSheet() presses.
        QVERIFY(window().click(QStringLiteral("emptyStateAdd")));
        QTRY_VERIFY(window().isShown(QStringLiteral("addServerBody")));
        QCOMPARE(window().text(QStringLiteral("sheetKeyHint")),
                 QStringLiteral("vless://, hysteria2://, trojan:// keys and subscription links are "
                                "supported"));
    }

    void importingASubscriptionThroughTheSheet_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("detailStart");
        QTest::newRow("English") << "en"
                                 << "Until ";
        QTest::newRow("Russian") << "ru"
                                 << "До ";
    }
    void importingASubscriptionThroughTheSheet() {
        QFETCH(QString, language);
        QFETCH(QString, detailStart);
        const qint64 expire = QDateTime::currentDateTime().addDays(40).toSecsSinceEpoch();
        // Two names begin with a flag and one does not, so the rows checked below cover both
        // kinds. The header reports 1 of 10 GB used and an end 40 days away.
        const QString url = serve(
            "/import",
            {QStringLiteral("🇩🇪 Frankfurt"), QStringLiteral("🇳🇱 Amsterdam"),
             QStringLiteral("Plain")},
            6301, "Teko Cloud",
            {{"subscription-userinfo", "upload=0; download=1073741824; total=10737418240; expire=" +
                                           QByteArray::number(expire)}});
        // Set before the window opens, so that the page and the sheet are built in this language
        // from the start.
        L10n::instance().setLanguage(language == QLatin1String("ru") ? AppLanguage::ru
                                                                     : AppLanguage::en);
        openServersPage();
        openAddServerSheet();
        QVERIFY(window().click(QStringLiteral("sheetKeyInput")));
        window().type(url);
        window().key(Qt::Key_Return);
        // The sheet closes once the import succeeded, and the group takes its place.
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("addServerBody")), 5000);
        QCOMPARE(window().state().subscriptions().size(), 1);
        QTRY_VERIFY(!window().text(QStringLiteral("rootSnackBar")).isEmpty());
        QTRY_COMPARE(window().text(QStringLiteral("groupTitle")), QStringLiteral("Teko Cloud"));
        const QString detail = window().text(QStringLiteral("groupDetail"));
        QVERIFY2(detail.startsWith(detailStart), qPrintable(detail));
        // Only the number and the separators are compared, since the words around them differ
        // between the two languages of the rows.
        QVERIFY2(detail.contains(QStringLiteral(" · 1 ")), qPrintable(detail));
        // Three servers: the automatic row comes first, then each server with its name.
        const QString subId = window().state().subscriptions().first().id();
        QVERIFY(window().isShown(QStringLiteral("autoRow_") + subId));
        // The accessible name starts with "Frankfurt" although the key is called "🇩🇪 Frankfurt":
        // the flag is not part of what is read out.
        QVERIFY(window()
                    .accessibleName(QStringLiteral("serverRow0"))
                    .startsWith(QStringLiteral("Frankfurt, VLESS")));
        QVERIFY(window()
                    .accessibleName(QStringLiteral("serverRow2"))
                    .startsWith(QStringLiteral("Plain, ")));
        QVERIFY(window().isShown(QStringLiteral("serversCheckPing")));
        QVERIFY(!window().isShown(QStringLiteral("serversEmptyState")));
    }

    // The rows with typed text press Add, and the rows without it press the paste tile with the
    // given clipboard. `shown` names the item expected under the field afterwards.
    void failedImportsStayInTheSheet_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        // The key field has the focus afterwards, for the user to correct the key.
        QTest::addColumn<bool>("inputFocused");
        QTest::newRow("not a key → its message under the field") << "not a key"
                                                                 << ""
                                                                 << "sheetKeyError" << true;
        QTest::newRow("blanks only → nothing happens, the hint stays") << "   "
                                                                       << ""
                                                                       << "sheetKeyHint" << false;
        QTest::newRow("paste with an empty clipboard → the clipboard message")
            << ""
            << ""
            << "sheetKeyError" << true;
        // The address leads to port 1 of this machine, where the tests start no server, so the
        // download fails without any outside network.
        QTest::newRow("paste of a subscription that is not there → its message")
            << ""
            << "http://127.0.0.1:1/nothing"
            << "sheetKeyError" << true;
    }
    void failedImportsStayInTheSheet() {
        QFETCH(QString, typed);
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QFETCH(bool, inputFocused);
        openServersPage();
        openAddServerSheet();
        if (!typed.isEmpty()) {
            QVERIFY(window().click(QStringLiteral("sheetKeyInput")));
            window().type(typed);
            QVERIFY(window().click(QStringLiteral("sheetKeyAdd")));
        } else {
            QGuiApplication::clipboard()->setText(clipboard);
            QVERIFY(window().click(QStringLiteral("pasteKeyTile")));
        }
        // The hint is already visible when the sheet opens, so for the blanks row this wait ends
        // at once. The second look, 100 ms later, is what shows that no message has replaced it.
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(shown), 5000);
        QTest::qWait(100);
        QVERIFY(window().isShown(shown));
        QVERIFY(window().isShown(QStringLiteral("addServerBody")));
        QCOMPARE(window().state().profiles().size(), 0);
        // False means that the focus is not checked, not that the field must be without it.
        if (inputFocused) {
            QVERIFY(window().find(QStringLiteral("sheetKeyInput"))->hasActiveFocus());
        }
        if (typed.isEmpty() && clipboard.isEmpty()) {
            QCOMPARE(window().text(QStringLiteral("sheetKeyError")),
                     QStringLiteral("Clipboard is empty – paste or type a key in the field"));
        }
        // Blanks are left out of this check by trimming, so it covers just the "not a key" row.
        if (!typed.trimmed().isEmpty()) {
            // The field keeps what was typed after a failure.
            QCOMPARE(window().text(QStringLiteral("sheetKeyInput")), typed);
        }
    }

    void pastingAKeyImportsIt() {
        openServersPage();
        openAddServerSheet();
        // The blanks in front and the line break behind imitate a careless copy. The import has to
        // ignore them and still recognise the key.
        QGuiApplication::clipboard()->setText(
            QStringLiteral("  ") + link(QStringLiteral("Pasted"), 6311) + QStringLiteral("\n"));
        QVERIFY(window().click(QStringLiteral("pasteKeyTile")));
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("addServerBody")), 5000);
        QCOMPARE(window().state().profiles().size(), 1);
        QCOMPARE(window().state().profiles().first().name(), QStringLiteral("Pasted"));
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow0")));
    }

    // "confirmDelete" and "confirmCancel" are objectNames that the test clicks. "outside" and
    // "escape" are words of this test, and each has its own branch below.
    void deletingAStandaloneKey_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Delete → gone, with its message") << "confirmDelete" << true;
        QTest::newRow("Cancel → kept") << "confirmCancel" << false;
        QTest::newRow("a press outside the question → kept") << "outside" << false;
        QTest::newRow("Escape → kept") << "escape" << false;
    }
    void deletingAStandaloneKey() {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        openServersPage();
        window().addServers(
            {link(QStringLiteral("Keep"), 6321), link(QStringLiteral("Gone"), 6322)});
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QCOMPARE(window().text(QStringLiteral("groupTitle")), QStringLiteral("Individual keys"));
        QVERIFY(window().isShown(QStringLiteral("swipeHint")));
        // Looked up by name and not assumed to be row 1, because the order in the store decides
        // which row shows which key.
        const QString gone = rowShowing(QStringLiteral("Gone"));
        QVERIFY(!gone.isEmpty());
        swipeAway(gone);
        QTRY_VERIFY(window().isShown(QStringLiteral("confirmDialog")));
        QCOMPARE(window().text(QStringLiteral("confirmTitle")), QStringLiteral("Delete key?"));
        QCOMPARE(window().text(QStringLiteral("confirmText")),
                 QStringLiteral("“Gone” will be removed from this device."));
        if (answer == QLatin1String("outside")) {
            // The window's top left corner, away from the question, which counts as a press
            // outside it.
            QTest::mouseClick(&window().view(), Qt::LeftButton, {}, QPoint(10, 10));
        } else if (answer == QLatin1String("escape")) {
            window().key(Qt::Key_Escape);
        } else {
            QVERIFY(window().click(answer));
        }
        QTRY_VERIFY(!window().isShown(QStringLiteral("confirmDialog")));
        QTRY_COMPARE(window().state().profiles().size(), deleted ? 1 : 2);
        const QStringList stored = StateFixture::names(window().state().profiles());
        QVERIFY(stored.contains(QStringLiteral("Keep")));
        QCOMPARE(stored.contains(QStringLiteral("Gone")), !deleted);
        if (deleted) {
            QTRY_COMPARE(window().text(QStringLiteral("rootSnackBar")),
                         QStringLiteral("Deleted: Gone"));
            QTRY_VERIFY(rowShowing(QStringLiteral("Gone")).isEmpty());
        } else {
            // The row is back in place.
            const auto swipePosition = [&] {
                // The row is looked up again at every poll, since the list may have replaced its
                // item. A missing row or swipe gives -2.0, which lies outside the range of -1 to 1
                // for a swipe's position and so is never taken for the closed position 0.0.
                QQuickItem* row = window().find(rowShowing(QStringLiteral("Gone")));
                QObject* swipe = row ? row->property("swipe").value<QObject*>() : nullptr;
                return swipe ? swipe->property("position").toReal() : -2.0;
            };
            QTRY_COMPARE(swipePosition(), 0.0);
            // A snack that is hidden and one that is shown without text both count as no message.
            QVERIFY2(!window().isShown(QStringLiteral("rootSnackBar")) ||
                         window().text(QStringLiteral("rootSnackBar")).isEmpty(),
                     qPrintable(window().text(QStringLiteral("rootSnackBar"))));
        }
    }

    void subscriptionServersCannotBeSwipedAway() {
        openServersPage();
        QVERIFY(
            !importSubscription(serve("/noswipe", {QStringLiteral("A"), QStringLiteral("B")}, 6331))
                 .isEmpty());
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QVERIFY(!window().isShown(QStringLiteral("swipeHint")));
        // The same full swipe that brings up the question for a standalone key in
        // deletingAStandaloneKey().
        swipeAway(QStringLiteral("serverRow1"));
        // A question that must not appear cannot be polled for, so the test gives it time to
        // appear and then looks once.
        QTest::qWait(300);
        QVERIFY(!window().isShown(QStringLiteral("confirmDialog")));
        QCOMPARE(window().state().profiles().size(), 2);
    }

    void subscriptionSheetShowsTheSubscription() {
        const qint64 expire = QDateTime::currentDateTime().addDays(2).toSecsSinceEpoch();
        // Upload and download both count as used: 1 073 741 824 + 4 294 967 296 bytes are 1 + 4 =
        // 5 GB. With a total of 10 GB this gives the "5 of 10 GB" and the 50% checked below.
        const QString url =
            serve("/sheet", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 6341,
                  "Teko Cloud",
                  {{"subscription-userinfo",
                    "upload=1073741824; download=4294967296; total=10737418240; expire=" +
                        QByteArray::number(expire)},
                   {"profile-web-page-url", "https://provider.example/"}});
        openServersPage();
        const QString subId = importSubscription(url);
        QVERIFY(!subId.isEmpty());
        QVERIFY(window().click(QStringLiteral("groupActions_") + subId));
        QTRY_VERIFY(window().isShown(QStringLiteral("subscriptionBody")));
        QTest::qWait(300);
        QCOMPARE(
            window().find(QStringLiteral("subscriptionBody"))->property("sheetTitle").toString(),
            QStringLiteral("Teko Cloud"));
        QCOMPARE(
            window().find(QStringLiteral("subscriptionBody"))->property("sheetSubtitle").toString(),
            QStringLiteral("Subscription · 3 servers"));
        QCOMPARE(window().text(QStringLiteral("infoTrafficValue")), QStringLiteral("5 of 10 GB"));
        QQuickItem* bar = window().find(QStringLiteral("trafficBar"));
        QVERIFY(bar);
        // The bar draws its share without showing a number, so the percentage is read from its
        // accessible description.
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Description),
                 QStringLiteral("50%"));
        QVERIFY(window().isShown(QStringLiteral("infoValidUntil")));
        QVERIFY(window().isShown(QStringLiteral("infoUpdated")));
        QVERIFY(window().isShown(QStringLiteral("sheetProviderSite")));
        QVERIFY(!window().isShown(QStringLiteral("sheetError")));
    }

    void refreshFromTheSheet() {
        const QString url = serve("/refresh", {QStringLiteral("A"), QStringLiteral("B")}, 6351);
        openServersPage();
        const QString subId = importSubscription(url);
        QVERIFY(!subId.isEmpty());
        // The next download is slow and then fails: the action is busy meanwhile, and the
        // failure shows under the title in the sheet and on the page.
        HttpTestServer::Response failing;
        failing.status = 500;
        // The delay keeps the download running long enough for the busy state to be seen. An
        // immediate answer could end it before the first poll.
        failing.delayMs = 800;
        // Replaced only after the import, so the first download succeeds and the subscription has
        // servers that the failed refresh must leave alone.
        _subscriptions.route("/refresh", failing);
        QVERIFY(window().click(QStringLiteral("groupActions_") + subId));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetRefresh")));
        QTest::qWait(300);
        QVERIFY(window().click(QStringLiteral("sheetRefresh")));
        QTRY_VERIFY(window().find(QStringLiteral("sheetRefresh"))->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            !window().find(QStringLiteral("sheetRefresh"))->property("busy").toBool(), 10000);
        QTRY_VERIFY(window()
                        .text(QStringLiteral("sheetError"))
                        .startsWith(QStringLiteral("Update failed: ")));
        // One request for the import and one for the refresh: the failed download is not repeated.
        // The exact number works because no other test uses this path.
        QCOMPARE(_subscriptions.requestCount("/refresh"), 2);
        // Kept before the sheet closes, to check that the page shows the very same message under
        // the group's title.
        const QString shownInSheet = window().text(QStringLiteral("sheetError"));
        window().key(Qt::Key_Escape);
        QTRY_VERIFY(!window().isShown(QStringLiteral("subscriptionBody")));
        QCOMPARE(window().text(QStringLiteral("groupError")), shownInSheet);
        QVERIFY(window()
                    .text(QStringLiteral("groupError"))
                    .startsWith(QStringLiteral("Update failed: ")));
        // The servers stay as they were.
        QCOMPARE(window().state().profiles().size(), 2);
    }

    // An empty value means that the header is not sent at all. The last three rows give addresses
    // of the wrong kind or without a host, for which an empty `opened` stands for no opening.
    void providerSiteOpensOnlyWebAddresses_data() {
        QTest::addColumn<QByteArray>("webPage");
        QTest::addColumn<QByteArray>("support");
        QTest::addColumn<QString>("opened");
        QTest::newRow("web page first")
            << QByteArray("https://provider.example/home") << QByteArray("https://help.example/")
            << "https://provider.example/home";
        QTest::newRow("no web page → support page")
            << QByteArray() << QByteArray("http://help.example/") << "http://help.example/";
        QTest::newRow("a local file → nothing opened")
            << QByteArray("file:///etc/passwd") << QByteArray() << "";
        QTest::newRow("a script → nothing opened")
            << QByteArray("javascript:alert(1)") << QByteArray() << "";
        QTest::newRow("no host → nothing opened") << QByteArray("https://") << QByteArray() << "";
    }
    void providerSiteOpensOnlyWebAddresses() {
        QFETCH(QByteArray, webPage);
        QFETCH(QByteArray, support);
        QFETCH(QString, opened);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!webPage.isEmpty()) {
            headers.append({"profile-web-page-url", webPage});
        }
        if (!support.isEmpty()) {
            headers.append({"support-url", support});
        }
        const QString url = serve("/site", {QStringLiteral("A")}, 6361, "Site", headers);
        // Has to exist before the button is pressed, and takes its handlers back when the test
        // function ends, also when a check returns early.
        UrlCatcher catcher;
        openServersPage();
        const QString subId = importSubscription(url);
        QVERIFY(!subId.isEmpty());
        QVERIFY(window().click(QStringLiteral("groupActions_") + subId));
        // The button is expected in every row, also where the address is then refused. The
        // decision about the address shows only when the button is pressed.
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetProviderSite")));
        QTest::qWait(300);
        QVERIFY(window().click(QStringLiteral("sheetProviderSite")));
        // In the refused rows there is no event to wait for, so every row gets the same short time
        // for an opening to arrive.
        QTest::qWait(100);
        if (opened.isEmpty()) {
            // value(0) gives an empty QUrl for an empty list, where first() would need an element
            // to be there.
            QVERIFY2(catcher.opened.isEmpty(), qPrintable(catcher.opened.value(0).toString()));
        } else {
            QCOMPARE(catcher.opened, QList<QUrl>{QUrl(opened)});
        }
    }

    void deletingASubscriptionFromItsSheet_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Delete → the sheet closes and the group is gone") << true;
        QTest::newRow("Cancel → everything stays") << false;
    }
    void deletingASubscriptionFromItsSheet() {
        QFETCH(bool, confirm);
        openServersPage();
        // A standalone key that has to survive. It also keeps the page from falling into its empty
        // state, so the heading can be checked after the deletion.
        window().addServers({link(QStringLiteral("Mine"), 6370)});
        const QString subId = importSubscription(
            serve("/delete", {QStringLiteral("A"), QStringLiteral("B")}, 6371, "Doomed"));
        QVERIFY(!subId.isEmpty());
        QVERIFY(window().click(QStringLiteral("groupActions_") + subId));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetDelete")));
        QTest::qWait(300);
        QVERIFY(window().click(QStringLiteral("sheetDelete")));
        QTRY_VERIFY(window().isShown(QStringLiteral("confirmDialog")));
        QCOMPARE(window().text(QStringLiteral("confirmTitle")),
                 QStringLiteral("Delete subscription?"));
        QCOMPARE(
            window().text(QStringLiteral("confirmText")),
            QStringLiteral("“Doomed” and all its servers (2) will be removed from this device."));
        QVERIFY(window().click(confirm ? QStringLiteral("confirmDelete")
                                       : QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("confirmDialog")));
        if (confirm) {
            QTRY_VERIFY(!window().isShown(QStringLiteral("subscriptionBody")));
            QTRY_VERIFY(window().state().subscriptions().isEmpty());
            // One key and two subscription servers make three; deleting the subscription takes its
            // two and leaves "Mine".
            QCOMPARE(window().state().profiles().size(), 1);
            QTRY_VERIFY(!window().isShown(QStringLiteral("autoRow_") + subId));
            QTRY_COMPARE(window().text(QStringLiteral("groupTitle")),
                         QStringLiteral("Individual keys"));
        } else {
            QVERIFY(window().isShown(QStringLiteral("subscriptionBody")));
            QCOMPARE(window().state().subscriptions().size(), 1);
            QCOMPARE(window().state().profiles().size(), 3);
        }
    }

    void pickingAServerWhileConnectedSwitchesInTheCore_data() {
        QTest::addColumn<qreal>("width");
        QTest::newRow("servers page") << 420.0;
        QTest::newRow("desktop panel") << 1280.0;
    }
    void pickingAServerWhileConnectedSwitchesInTheCore() {
        QFETCH(qreal, width);
        window().open(width);
        const QString subId = importSubscription(
            serve("/pick", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 6381));
        QVERIFY(!subId.isEmpty());
        // The first server is selected explicitly, so the later press on the second row is a real
        // change, whatever the import had selected.
        await(window().state().switchToProfile(window().state().profilesOf(subId).at(0)));
        await(window().state().connect());
        QTRY_COMPARE_WITH_TIMEOUT(window().state().status(), ConnectionStatus::connected, 10000);
        // Remembered to tell a switch inside the running core from a restart: both would end up
        // connected, but only the switch keeps the process id.
        const qint64 pid = ServiceFixture::corePid(*window().app().vpn().engine());
        if (width < 900) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
        }
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QTest::qWait(400); // the page's arrival
        QVERIFY(window().click(QStringLiteral("serverRow1")));
        // The subscription is the only group, so its second server is the one that serverRow1
        // shows.
        const QString target = window().state().profilesOf(subId).at(1).id();
        QTRY_COMPARE(window().state().selectedProfile()->id(), target);
        // The same core keeps running and now sends everything through the picked server.
        QTRY_COMPARE(ServiceFixture::pins().value(QStringLiteral("auto")).toString(), target);
        QCOMPARE(ServiceFixture::corePid(*window().app().vpn().engine()), pid);
        // Checked together with the process id: the switch must not drop the tunnel on its way.
        QCOMPARE(window().state().status(), ConnectionStatus::connected);
        if (width < 900) {
            QTRY_VERIFY(window().isShown(QStringLiteral("homeScreen")));
        } else {
            QTRY_VERIFY(window().accessibleSelected(QStringLiteral("serverRow1")));
            QVERIFY(!window().accessibleSelected(QStringLiteral("serverRow0")));
        }
    }

    // An automatic choice needs at least two servers to choose from. The one-server rows therefore
    // expect the row to be missing in both layouts.
    void automaticSelection_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("servers");
        QTest::newRow("page, three servers") << 420.0 << 3;
        QTest::newRow("panel, three servers") << 1280.0 << 3;
        QTest::newRow("page, one server → no automatic row") << 420.0 << 1;
        QTest::newRow("panel, one server → no automatic row") << 1280.0 << 1;
    }
    void automaticSelection() {
        QFETCH(qreal, width);
        QFETCH(int, servers);
        QStringList names;
        for (int i = 0; i < servers; ++i) {
            names << QStringLiteral("S%1").arg(i);
        }
        window().open(width);
        const QString subId = importSubscription(serve("/auto", names, 6391));
        QVERIFY(!subId.isEmpty());
        // Starts from a server picked by hand, so that pressing the automatic row has something to
        // change.
        await(window().state().switchToProfile(window().state().profilesOf(subId).at(0)));
        if (width < 900) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
            QTRY_VERIFY(window().isShown(QStringLiteral("serversScreen")));
        }
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow0")));
        QTest::qWait(400); // the page's arrival
        const QString autoRow = QStringLiteral("autoRow_") + subId;
        if (servers < 2) {
            QVERIFY(!window().isShown(autoRow));
            // On the panel one subscription needs no heading.
            if (width >= 900) {
                QVERIFY(!window().isShown(QStringLiteral("groupTitle")));
            }
            // With a single server there is nothing to choose, so the rest of the test applies to
            // the rows with three servers, and serverRow2 exists there.
            return;
        }
        QVERIFY(window().accessibleSelected(QStringLiteral("serverRow0")));
        QVERIFY(!window().accessibleSelected(autoRow));
        QVERIFY(window().click(autoRow));
        QTRY_VERIFY(window().state().autoSelect());
        // On the narrow window a pick leads back to the connection page, so the tab has to be
        // opened again before the mark can be seen. The desktop panel stays in view.
        if (width < 900) {
            QTRY_VERIFY(window().isShown(QStringLiteral("homeScreen")));
            QVERIFY(window().click(QStringLiteral("tabServers")));
            QTRY_VERIFY(window().isShown(autoRow));
        }
        QTRY_VERIFY(window().accessibleSelected(autoRow));
        // No server is marked as picked while the core chooses.
        for (int i = 0; i < servers; ++i) {
            // This includes serverRow0, which was marked before the automatic row was pressed.
            QVERIFY(!window().accessibleSelected(QStringLiteral("serverRow%1").arg(i)));
        }
        // Picking a server turns the automatic choice off again.
        QVERIFY(window().click(QStringLiteral("serverRow2")));
        QTRY_VERIFY(!window().state().autoSelect());
        if (width < 900) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
        }
        QTRY_VERIFY(window().accessibleSelected(QStringLiteral("serverRow2")));
        QVERIFY(!window().accessibleSelected(autoRow));
    }

    void filterNarrowsALongList_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("by name, any case") << "AMSTER" << QStringList{"Amsterdam A", "Amsterdam B"};
        QTest::newRow("by host") << "fra.example" << QStringList{"Frankfurt"};
        // "de" occurs only in the host fra.example.de: neither the names nor the numeric addresses
        // of the other servers contain it.
        QTest::newRow("by country code of the host") << "de" << QStringList{"Frankfurt"};
        QTest::newRow("two words: both must match") << "amsterdam b" << QStringList{"Amsterdam B"};
        QTest::newRow("nothing matches → the list is empty and says so") << "zzz" << QStringList{};
    }
    void filterNarrowsALongList() {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        openServersPage();
        QStringList links{link(QStringLiteral("Amsterdam A"), 6401, QStringLiteral("10.0.0.1")),
                          link(QStringLiteral("Amsterdam B"), 6402, QStringLiteral("10.0.0.2")),
                          link(QStringLiteral("Frankfurt"), 443, QStringLiteral("fra.example.de"))};
        // Three named servers and 17 fillers make exactly 20, the longest list that still has no
        // filter.
        for (int i = 0; i < 17; ++i) {
            links << link(QStringLiteral("Filler %1").arg(i), 6410 + i);
        }
        // All keys go in as one text with a key on each line, so this is a single import of twenty
        // servers.
        window().addServers({links.join(QLatin1Char('\n'))});
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow0")));
        // Twenty servers: no filter yet; the twenty-first brings it.
        QVERIFY(!window().isShown(QStringLiteral("serversFilter")));
        window().addServers({link(QStringLiteral("Filler 17"), 6430)});
        QTRY_VERIFY(window().isShown(QStringLiteral("serversFilter")));

        QVERIFY(window().click(QStringLiteral("serversFilter")));
        window().type(typed);
        QCOMPARE(window().text(QStringLiteral("serversFilter")), typed);
        QTRY_COMPARE(shownCount(), int(shown.size()));
        // In the order the servers are stored.
        QStringList expected;
        // The expected order is taken from the store and not from the order of the links, so the
        // test does not depend on how an import arranges its servers.
        for (const Profile& profile : window().state().profiles()) {
            if (shown.contains(profile.name())) {
                expected << profile.name();
            }
        }
        QStringList names;
        for (int i = 0; i < shown.size(); ++i) {
            // Rows are numbered within the filtered list: a match far down in the whole list
            // becomes serverRow0 when it is the first one shown.
            const QString row = QStringLiteral("serverRow%1").arg(i);
            QTRY_VERIFY(window().isShown(row));
            names << window().find(row)->property("name").toString();
        }
        QCOMPARE(names, expected);
        QCOMPARE(window().isShown(QStringLiteral("filterNothing")), shown.isEmpty());
        // Clearing brings every server back, in its place.
        QVERIFY(window().click(QStringLiteral("serversFilterClear")));
        // Back to all 21, and the first stored server has to take serverRow0 again.
        QTRY_COMPARE(shownCount(), 21);
        QTRY_COMPARE(rowShowing(window().state().profiles().first().name()),
                     QStringLiteral("serverRow0"));
    }
    void subscriptionWithoutServersStandsInItsPlace_data() {
        QTest::addColumn<qreal>("width");
        QTest::newRow("servers page") << 420.0;
        QTest::newRow("desktop panel") << 1280.0;
    }
    void subscriptionWithoutServersStandsInItsPlace() {
        QFETCH(qreal, width);
        // Stored before the others came: it stands last, after the group imported later.
        Subscription empty(QStringLiteral("s0000empty1"),
                           QStringLiteral("http://127.0.0.1:1/empty"), SubscriptionMeta{},
                           QDateTime::currentDateTime());
        SubscriptionMeta meta;
        meta.title = QStringLiteral("Nothing usable");
        // Built a second time under the same id and address, now with the title that the heading
        // and the sheet are to show.
        empty = Subscription(empty.id(), empty.url(), meta, QDateTime::currentDateTime());
        // Written straight into the repository before the window opens, because the app then finds
        // it already stored, as after a restart.
        SubscriptionRepository().upsert(empty);
        window().open(width);
        if (width < 900) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
        }
        const QString subId = importSubscription(
            serve("/full", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 6441));
        QVERIFY(!subId.isEmpty());
        // The group imported later is stored in front, which leaves the empty one last. The checks
        // on position below depend on this.
        QCOMPARE(window().state().subscriptions().last().id(), empty.id());
        const QString placeholder = QStringLiteral("noServers_") + empty.id();
        QTRY_VERIFY(window().isShown(placeholder));
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow2")));
        QCOMPARE(window().accessibleName(placeholder),
                 QStringLiteral("No supported servers in this subscription"));
        // Below every server of the group stored before it, under its own heading with its
        // actions button.
        QQuickItem* row = window().find(placeholder);
        QQuickItem* lastServer = window().find(QStringLiteral("serverRow2"));
        // Both are rows of the same list, so their y values share one coordinate system and can be
        // compared directly.
        QVERIFY2(row->y() > lastServer->y(),
                 qPrintable(QStringLiteral("%1 <= %2").arg(row->y()).arg(lastServer->y())));
        // inList() and not find(), since the list keeps spare headings and only the one that lies
        // in view is meant.
        QQuickItem* actions = inList(QStringLiteral("groupActions_") + empty.id());
        QVERIFY(actions);
        // Measured from the placeholder, a negative y means that the button is above it. The check
        // against the last server then has to be positive, and together they place the heading
        // between the two.
        const qreal actionsY = actions->mapToItem(row, QPointF(0, 0)).y();
        QVERIFY2(actionsY < 0, qPrintable(QString::number(actionsY)));
        QVERIFY(actions->mapToItem(lastServer, QPointF(0, 0)).y() > 0);
        // Not a server: nothing to pick.
        QVERIFY(window().click(placeholder));
        QTest::qWait(200);
        QCOMPARE(window().state().selectedProfile()->subscriptionId(), std::optional(subId));
        // Its actions open its sheet.
        const QPoint middle =
            actions->mapToScene(QPointF(actions->width() / 2, actions->height() / 2)).toPoint();
        // Pressed at the position of the heading item already found, so no second lookup by name
        // can land on a spare one.
        QTest::mouseClick(&window().view(), Qt::LeftButton, {}, middle);
        QTRY_VERIFY(window().isShown(QStringLiteral("subscriptionBody")));
        QCOMPARE(
            window().find(QStringLiteral("subscriptionBody"))->property("sheetTitle").toString(),
            QStringLiteral("Nothing usable"));
    }

    // The rows combine two conditions: whether the page has been laid out before, and whether its
    // list already held a long group when the new ones came.
    void groupsArrivingWhileThePageIsHiddenOpenInView_data() {
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<int>("firstServers");
        QTest::newRow("page shown before, a long group there") << true << 14;
        QTest::newRow("page never shown, a long group there") << false << 14;
        QTest::newRow("page shown before, empty until now") << true << 0;
        QTest::newRow("page never shown, empty until now") << false << 0;
    }
    void groupsArrivingWhileThePageIsHiddenOpenInView() {
        QFETCH(bool, shownBefore);
        QFETCH(int, firstServers);
        window().open(420);
        QStringList names;
        for (int i = 0; i < firstServers; ++i) {
            names << QStringLiteral("First %1").arg(i);
        }
        // Zero servers means no first import at all, so the page starts from its empty state.
        if (!names.isEmpty()) {
            QVERIFY(!importSubscription(serve("/first", names, 6451, "First")).isEmpty());
        }
        // Visiting the page and leaving it again gives its list a scroll position, which the
        // groups added afterwards must not leave below the new top.
        if (shownBefore) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
            QTRY_VERIFY(window().isShown(QStringLiteral("serversScreen")));
            QTest::qWait(400);
            QVERIFY(window().click(QStringLiteral("tabConnection")));
            QTRY_VERIFY(!window().isShown(QStringLiteral("serversScreen")));
        }
        // Three subscriptions longer than the page added while it is not on screen.
        QString last;
        // Moves on by 20 for each subscription of 15 servers, giving 6600, 6620 and 6640, so the
        // port ranges do not overlap.
        int port = 6600;
        for (const char* path : {"/second", "/third", "/fourth"}) {
            QStringList more;
            for (int i = 0; i < 15; ++i) {
                // path + 1 skips the slash, so "/second" gives the servers "second 0" to "second
                // 14" and the title "second".
                more << QStringLiteral("%1 %2").arg(QLatin1String(path + 1)).arg(i);
            }
            // Overwritten in each round, so the id left at the end is that of "/fourth". It was
            // stored last and therefore has to stand on top.
            last = importSubscription(serve(path, more, port, path + 1));
            port += 20;
            QVERIFY(!last.isEmpty());
        }
        QTest::qWait(300);
        QVERIFY(window().click(QStringLiteral("tabServers")));
        QTRY_VERIFY(window().isShown(QStringLiteral("serversScreen")));
        QTest::qWait(400);
        QQuickItem* list = window().find(QStringLiteral("serverList"));
        QVERIFY(list);
        // The message prints both values because the top of a list view is at originY, which need
        // not be 0.
        QVERIFY2(list->property("atYBeginning").toBool(),
                 qPrintable(QStringLiteral("contentY %1, originY %2")
                                .arg(list->property("contentY").toReal())
                                .arg(list->property("originY").toReal())));
        QVERIFY(groupOnTop(last));
    }

    void listKeepsItsTopAsGroupsArrive() {
        openServersPage();
        QStringList names;
        for (int i = 0; i < 14; ++i) {
            names << QStringLiteral("First %1").arg(i);
        }
        // Fourteen servers are more than the page can show, which leaves room to scroll down later
        // in the test.
        QVERIFY(!importSubscription(serve("/first", names, 6451, "First")).isEmpty());
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow0")));
        QTest::qWait(300);
        QQuickItem* list = window().find(QStringLiteral("serverList"));
        QVERIFY(list->property("atYBeginning").toBool());

        // A subscription added while the list shows its top is stored first: its heading and
        // rows are in view, not above the visible top.
        const QString second = importSubscription(
            serve("/second", {QStringLiteral("S1"), QStringLiteral("S2")}, 6471, "Second"));
        QVERIFY(!second.isEmpty());
        QTRY_VERIFY(window().isShown(QStringLiteral("autoRow_") + second));
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QTRY_VERIFY(groupOnTop(second));
        QCOMPARE(window().find(QStringLiteral("serverRow0"))->property("name").toString(),
                 QStringLiteral("S1"));

        // Scrolled down by the user: the rows in view stay where they are.
        dragList(-300);
        // The list may glide on after the release, so positions are compared only once it has come
        // to rest.
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY2(!list->property("atYBeginning").toBool(),
                 qPrintable(QString::number(list->property("contentY").toReal())));
        // Found by the server's name, because the numbers of the rows shift when a group arrives
        // above them. The row is looked up again after the import for the same reason.
        const QString watched = rowShowing(QStringLiteral("First 8"));
        QVERIFY(!watched.isEmpty());
        // The distance from the list's visible top and not the position in its content: the
        // content grows above this row, but what the user sees must stay where it is.
        const qreal before = window().find(watched)->mapToItem(list, QPointF(0, 0)).y();
        const QString third = importSubscription(
            serve("/third", {QStringLiteral("T1"), QStringLiteral("T2")}, 6481, "Third"));
        QVERIFY(!third.isEmpty());
        QTest::qWait(400);
        const QString watchedNow = rowShowing(QStringLiteral("First 8"));
        QVERIFY(!watchedNow.isEmpty());
        QCOMPARE(window().find(watchedNow)->mapToItem(list, QPointF(0, 0)).y(), before);
        QVERIFY(!list->property("atYBeginning").toBool());

        // Back at the top by the user's own hand: kept there again.
        dragList(2000);
        // A pull of 2000 pixels is far more than the 300 scrolled before, so the top is reached
        // wherever the list had come to rest.
        QTRY_VERIFY(!list->property("moving").toBool());
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        const QString fourth = importSubscription(
            serve("/fourth", {QStringLiteral("U1"), QStringLiteral("U2")}, 6491, "Fourth"));
        QVERIFY(!fourth.isEmpty());
        QTRY_VERIFY(groupOnTop(fourth));
    }

    void keyInHandIsNotMovedByArrivingGroups() {
        openServersPage();
        window().addServers(
            {link(QStringLiteral("Held"), 6501), link(QStringLiteral("Other"), 6502)});
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QTest::qWait(300);
        const QString held = rowShowing(QStringLiteral("Held"));
        // The same item is kept for the whole test. It is under the finger, so it must neither
        // move nor start to show another server.
        QQuickItem* row = window().find(held);
        QVERIFY(row);
        // Half a swipe, the finger still down.
        const QPoint start =
            row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
        QTest::mousePress(&window().view(), Qt::LeftButton, {}, start);
        // Eight steps of 10 pixels move the row 80 pixels aside, a small part of the 420 pixel
        // window and short of deleting it.
        for (int step = 1; step <= 8; ++step) {
            QTest::mouseMove(&window().view(), start - QPoint(step * 10, 0), 16);
        }
        const QPointF rowAt = row->mapToScene(QPointF(0, 0));
        // Proves that the row still holds the press. Without this the import below would not be
        // tested against a key in hand.
        QVERIFY(row->property("pressed").toBool());
        const QString subId = importSubscription(
            serve("/arrives", {QStringLiteral("N1"), QStringLiteral("N2")}, 6511, "Arrives"));
        QVERIFY(!subId.isEmpty());
        QTest::qWait(600);
        // Only the height is compared: the swipe moves the row sideways, while an arriving group
        // would push it down.
        QCOMPARE(row->mapToScene(QPointF(0, 0)).y(), rowAt.y());
        QCOMPARE(row->property("name").toString(), QStringLiteral("Held"));
        // Back and let go short of deleting: the row goes back, and the list then shows the
        // new group.
        for (int step = 7; step >= 0; --step) {
            QTest::mouseMove(&window().view(), start - QPoint(step * 10, 0), 16);
        }
        QTest::mouseRelease(&window().view(), Qt::LeftButton, {}, start, 16);
        // The move to the new group was held back while the finger was down, so it is waited for
        // only after the release.
        QTRY_VERIFY_WITH_TIMEOUT(groupOnTop(subId), 3000);
        QVERIFY(!window().isShown(QStringLiteral("confirmDialog")));
        // Two standalone keys and the two servers that arrived: the broken-off swipe deleted
        // nothing.
        QCOMPARE(window().state().profiles().size(), 4);
    }

    void pullingDownRefreshesEverySubscription() {
        openServersPage();
        const QString subId =
            importSubscription(serve("/pull", {QStringLiteral("P1"), QStringLiteral("P2")}, 6521));
        QVERIFY(!subId.isEmpty());
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QTest::qWait(300);
        // The next download takes a while: the page shows that it refreshes meanwhile.
        HttpTestServer::Response slow = StateFixture::subscription(
            StateFixture::body({link(QStringLiteral("P1"), 6521), link(QStringLiteral("P2"), 6522),
                                link(QStringLiteral("P3"), 6523)}),
            "Provider");
        // Keeps the refresh running for almost a second, so that the page can be seen refreshing
        // before the answer ends it.
        slow.delayMs = 900;
        _subscriptions.route("/pull", slow);
        // The import has already made a request, so the checks below count from here and not from
        // zero.
        const int before = _subscriptions.requestCount("/pull");

        // A short pull does nothing.
        dragList(40);
        // Long enough for a refresh started by mistake to reach the server and show up in the
        // count.
        QTest::qWait(500);
        QCOMPARE(_subscriptions.requestCount("/pull"), before);
        QVERIFY(!window().isShown(QStringLiteral("serversRefreshing")));

        // Well past the top, then let go.
        dragList(300);
        QTRY_COMPARE_WITH_TIMEOUT(_subscriptions.requestCount("/pull"), before + 1, 5000);
        QTRY_VERIFY(window().isShown(QStringLiteral("serversRefreshing")));
        QVERIFY(window().state().isRefreshing(subId));
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("serversRefreshing")), 10000);
        // The slow answer holds a third server, P3, so three profiles prove that the new content
        // was stored and not just downloaded.
        QCOMPARE(window().state().profiles().size(), 3);
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow2")));
    }

    // ---- the sheets' account actions, on the stand-in account service ----

    void addServerSheetSignsIn() {
        openServersPage();
        useAccount();
        // Two answers say that the sign-in is still pending and the third can confirm it, which is
        // why at least three polls are expected below.
        _service->setPendingPolls(2);
        // The function is called on the spot and hands over the finished key. The key has to exist
        // before the sign-in, whose first sync is to bring its subscription.
        _service->addKey([] {
            AccountService::Key key;
            key.id = 5;
            key.location = QStringLiteral("Frankfurt");
            key.links << StateFixture::link(QStringLiteral("Frankfurt 1"), 6531);
            return key;
        }());
        signInFromTheSheet();
        // The console's sign-in page was opened, and the stand-in confirmed after its polls.
        QCOMPARE(_opened.size(), 1);
        QVERIFY(_opened.first().contains(QStringLiteral("/app-login?challenge=")));
        QVERIFY(_service->pollCount() >= 3);
        // The key's subscription came with the sign-in; signed in, the sheet offers only Buy.
        QTRY_COMPARE(window().state().subscriptions().size(), 1);
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow0")));
        openAddServerSheet();
        // Being signed in changes what the sheet offers, so it is opened a second time to look.
        QVERIFY(!window().isShown(QStringLiteral("sheetSignIn")));
        QVERIFY(window().isShown(QStringLiteral("sheetBuyKey")));
    }

    void addServerSheetBuysAKey_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in → the purchase sheet") << true;
        QTest::newRow("signed out → the sign-in first, then the purchase sheet") << false;
    }
    void addServerSheetBuysAKey() {
        QFETCH(bool, signedIn);
        openServersPage();
        useAccount();
        if (signedIn) {
            signInFromTheSheet();
            // Forgets the sign-in page opened just above, so the count at the end covers only what
            // the purchase itself opened.
            _opened.clear();
        }
        openAddServerSheet();
        QVERIFY(window().click(QStringLiteral("sheetBuyKey")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("addServerBody")));
        // Waits long enough for a whole sign-in, because in the signed-out row the purchase sheet
        // appears only after that.
        QTRY_VERIFY_WITH_TIMEOUT(popup(QStringLiteral("purchaseSheet")), 15000);
        QVERIFY(_account->signedIn());
        // Signed in, buying opens no page at first; signed out, exactly one page is opened, for
        // the sign-in.
        QCOMPARE(_opened.size(), signedIn ? 0 : 1);
        // The sheet loads the plans from the service.
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("purchasePay")), 10000);
    }

    void countryRowOpensTheLocationSheet() {
        openServersPage();
        useAccount();
        AccountService::Place here{QStringLiteral("de"), QStringLiteral("Frankfurt"),
                                   QStringLiteral("🇩🇪 Germany"), QString()};
        AccountService::Place there{QStringLiteral("fi"), QStringLiteral("Helsinki"),
                                    QStringLiteral("🇫🇮 Finland"), QString()};
        // The places and keys are given to the service before the sign-in, so that the first sync
        // already finds them.
        _service->setPlaces({here, there});
        for (const qint64 id : {5, 6}) {
            AccountService::Key key;
            key.id = id;
            key.location = id == 5 ? QStringLiteral("Frankfurt") : QStringLiteral("Helsinki");
            key.locationKey = id == 5 ? QStringLiteral("de") : QStringLiteral("fi");
            key.country = id == 5 ? QStringLiteral("🇩🇪 Germany") : QStringLiteral("🇫🇮 Finland");
            // Key 6 cannot move: its group has no Country row.
            key.canChangeLocation = id == 5;
            // The id is part of both the name and the port, so key 5 becomes K5 on 6545 and key 6
            // becomes K6 on 6546.
            key.links << StateFixture::link(QStringLiteral("K%1").arg(id), int(6540 + id));
            _service->addKey(key);
        }
        signInFromTheSheet();
        // A subscription's id follows from its address, so the ids of both groups can be worked
        // out here without searching the store.
        const QString movable = Subscription::idForUrl(_service->subscriptionUrl(5));
        const QString fixed = Subscription::idForUrl(_service->subscriptionUrl(6));
        QTRY_COMPARE(window().state().subscriptions().size(), 2);
        const QString row = QStringLiteral("countryRow_") + movable;
        QTRY_VERIFY(window().isShown(row));
        QVERIFY(!window().isShown(QStringLiteral("countryRow_") + fixed));
        QCOMPARE(window().find(row)->property("title").toString(), QStringLiteral("Country"));
        QTest::qWait(300);
        QVERIFY(window().click(row));
        QTRY_VERIFY(popup(QStringLiteral("locationSheet")));
        QObject* sheet = popup(QStringLiteral("locationSheet"));
        // The sheet has to know both the service's number for the key and the app's id for its
        // subscription, so both are checked.
        QCOMPARE(sheet->property("keyId").toLongLong(), 5);
        QCOMPARE(sheet->property("subscriptionId").toString(), movable);
        // The places of the service, the key's own marked.
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("location_fi")), 10000);
        // Frankfurt is the place of key 5, so its entry has to carry the mark.
        QCOMPARE(window().find(QStringLiteral("location_de"))->property("current").toBool(), true);
    }
};

// Provides main(). The .moc include after it is needed because both Q_OBJECT classes, the URL
// catcher and the test, are defined in this source file.
QTEST_MAIN(TestServersScreen)
#include "tst_servers_screen.moc"
