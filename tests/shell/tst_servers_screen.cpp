// The servers page, the servers panel and their sheets in the real window over the stand-in
// core and a local subscription server: importing through the add-server sheet, a failed
// import shown in place, the clipboard, deleting a standalone key through its question,
// the subscription sheet (its card, refresh, provider's site, delete), picking a server
// while connected, the automatic choice and the filter of a long list.
#include "window_fixture.h"

#include "http_test_server.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;
using namespace std::chrono_literals;

namespace {

QString link(const QString& name, int port, const QString& host = QStringLiteral("127.0.0.1")) {
    return StateFixture::link(name, port, host);
}

// Catches what the program asks the system browser to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("javascript"), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"https", "http", "file", "javascript"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestServersScreen : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    QTemporaryDir _dir;
    HttpTestServer _check;
    HttpTestServer _subscriptions;
    std::unique_ptr<Window> _window;

    Window& window() { return *_window; }

    // The servers page of the narrow window.
    void openServersPage() {
        window().open(420);
        QVERIFY(window().click(QStringLiteral("tabServers")));
        QTRY_VERIFY(window().isShown(QStringLiteral("serversScreen")));
    }

    // A subscription of `names` (servers on this machine from `port` on) under /`path`.
    QString serve(const QByteArray& path, const QStringList& names, int port,
                  const QByteArray& title = "Provider",
                  QList<QPair<QByteArray, QByteArray>> headers = {}) {
        QStringList links;
        for (int i = 0; i < names.size(); ++i) {
            links << link(names.at(i), port + i);
        }
        HttpTestServer::Response response =
            StateFixture::subscription(StateFixture::body(links), title);
        response.headers.append(headers);
        _subscriptions.route(path, response);
        return _subscriptions.url(QString::fromLatin1(path));
    }

    QString importSubscription(const QString& url) {
        const ImportResult result = await(window().state().importSubscription(url));
        if (!result.ok) {
            qWarning("import failed: %s", qPrintable(result.message));
            return {};
        }
        return window().state().subscriptions().first().id();
    }

    // The add-server sheet, opened from the page's header, its key field focused.
    void openAddServerSheet() {
        QVERIFY(window().click(QStringLiteral("serversAdd")));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetKeyInput")));
        QTest::qWait(300); // the sheet's opening
    }

    // The objectName of the shown row of the server called `name`; empty when none shows it.
    QString rowShowing(const QString& name) const {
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
        QQuickItem* list = _window->find(QStringLiteral("serverList"));
        return list ? list->property("shownCount").toInt() : -1;
    }

    // Drags the row from near its end towards its start, the way a finger swipes it away.
    void swipeAway(const QString& name) {
        QQuickItem* row = window().find(name);
        QVERIFY(row);
        const QPoint start =
            row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
        QTest::mousePress(&window().view(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(&window().view(), start - QPoint(int(row->width()) * step / 20, 0), 8);
        }
        QTest::mouseRelease(&window().view(), Qt::LeftButton, {},
                            start - QPoint(int(row->width()), 0), 8);
    }

private slots:
    void initTestCase() { WindowFixture::prepareCoreEnvironment(_dir, _check); }

    void init() {
        resetStore();
        QGuiApplication::clipboard()->clear();
        _window = std::make_unique<Window>(_dir.path());
    }

    void cleanup() {
        if (_window && _window->isOpen()) {
            await(window().state().disconnect());
            ServiceFixture::drainEvents();
        }
        _window.reset();
    }

    void emptyPageOffersTheSheet() {
        openServersPage();
        QVERIFY(window().isShown(QStringLiteral("serversEmptyState")));
        QVERIFY(!window().isShown(QStringLiteral("serverList")));
        // Nothing to measure yet.
        QVERIFY(!window().isShown(QStringLiteral("serversCheckPing")));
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
        const QString url = serve(
            "/import",
            {QStringLiteral("🇩🇪 Frankfurt"), QStringLiteral("🇳🇱 Amsterdam"),
             QStringLiteral("Plain")},
            6301, "Teko Cloud",
            {{"subscription-userinfo", "upload=0; download=1073741824; total=10737418240; expire=" +
                                           QByteArray::number(expire)}});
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
        QVERIFY2(detail.contains(QStringLiteral(" · 1 ")), qPrintable(detail));
        // Three servers: the automatic row comes first, then each server with its name.
        const QString subId = window().state().subscriptions().first().id();
        QVERIFY(window().isShown(QStringLiteral("autoRow_") + subId));
        QVERIFY(window()
                    .accessibleName(QStringLiteral("serverRow0"))
                    .startsWith(QStringLiteral("Frankfurt, VLESS")));
        QVERIFY(window()
                    .accessibleName(QStringLiteral("serverRow2"))
                    .startsWith(QStringLiteral("Plain, ")));
        QVERIFY(window().isShown(QStringLiteral("serversCheckPing")));
        QVERIFY(!window().isShown(QStringLiteral("serversEmptyState")));
    }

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
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(shown), 5000);
        QTest::qWait(100);
        QVERIFY(window().isShown(shown));
        QVERIFY(window().isShown(QStringLiteral("addServerBody")));
        QCOMPARE(window().state().profiles().size(), 0);
        if (inputFocused) {
            QVERIFY(window().find(QStringLiteral("sheetKeyInput"))->hasActiveFocus());
        }
        if (typed.isEmpty() && clipboard.isEmpty()) {
            QCOMPARE(window().text(QStringLiteral("sheetKeyError")),
                     QStringLiteral("Clipboard is empty – paste or type a key in the field"));
        }
        if (!typed.trimmed().isEmpty()) {
            // The field keeps what was typed after a failure.
            QCOMPARE(window().text(QStringLiteral("sheetKeyInput")), typed);
        }
    }

    void pastingAKeyImportsIt() {
        openServersPage();
        openAddServerSheet();
        QGuiApplication::clipboard()->setText(
            QStringLiteral("  ") + link(QStringLiteral("Pasted"), 6311) + QStringLiteral("\n"));
        QVERIFY(window().click(QStringLiteral("pasteKeyTile")));
        QTRY_VERIFY_WITH_TIMEOUT(!window().isShown(QStringLiteral("addServerBody")), 5000);
        QCOMPARE(window().state().profiles().size(), 1);
        QCOMPARE(window().state().profiles().first().name(), QStringLiteral("Pasted"));
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow0")));
    }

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
        const QString gone = rowShowing(QStringLiteral("Gone"));
        QVERIFY(!gone.isEmpty());
        swipeAway(gone);
        QTRY_VERIFY(window().isShown(QStringLiteral("confirmDialog")));
        QCOMPARE(window().text(QStringLiteral("confirmTitle")), QStringLiteral("Delete key?"));
        QCOMPARE(window().text(QStringLiteral("confirmText")),
                 QStringLiteral("“Gone” will be removed from this device."));
        if (answer == QLatin1String("outside")) {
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
                QQuickItem* row = window().find(rowShowing(QStringLiteral("Gone")));
                QObject* swipe = row ? row->property("swipe").value<QObject*>() : nullptr;
                return swipe ? swipe->property("position").toReal() : -2.0;
            };
            QTRY_COMPARE(swipePosition(), 0.0);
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
        swipeAway(QStringLiteral("serverRow1"));
        QTest::qWait(300);
        QVERIFY(!window().isShown(QStringLiteral("confirmDialog")));
        QCOMPARE(window().state().profiles().size(), 2);
    }

    void subscriptionSheetShowsTheSubscription() {
        const qint64 expire = QDateTime::currentDateTime().addDays(2).toSecsSinceEpoch();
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
        failing.delayMs = 800;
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
        QCOMPARE(_subscriptions.requestCount("/refresh"), 2);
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
        UrlCatcher catcher;
        openServersPage();
        const QString subId = importSubscription(url);
        QVERIFY(!subId.isEmpty());
        QVERIFY(window().click(QStringLiteral("groupActions_") + subId));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetProviderSite")));
        QTest::qWait(300);
        QVERIFY(window().click(QStringLiteral("sheetProviderSite")));
        QTest::qWait(100);
        if (opened.isEmpty()) {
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
        await(window().state().switchToProfile(window().state().profilesOf(subId).at(0)));
        await(window().state().connect());
        QTRY_COMPARE_WITH_TIMEOUT(window().state().status(), ConnectionStatus::connected, 10000);
        const qint64 pid = ServiceFixture::corePid(*window().app().vpn().engine());
        if (width < 900) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
        }
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QTest::qWait(400); // the page's arrival
        QVERIFY(window().click(QStringLiteral("serverRow1")));
        const QString target = window().state().profilesOf(subId).at(1).id();
        QTRY_COMPARE(window().state().selectedProfile()->id(), target);
        // The same core keeps running and now sends everything through the picked server.
        QTRY_COMPARE(ServiceFixture::pins().value(QStringLiteral("auto")).toString(), target);
        QCOMPARE(ServiceFixture::corePid(*window().app().vpn().engine()), pid);
        QCOMPARE(window().state().status(), ConnectionStatus::connected);
        if (width < 900) {
            QTRY_VERIFY(window().isShown(QStringLiteral("homeScreen")));
        } else {
            QTRY_VERIFY(window().accessibleSelected(QStringLiteral("serverRow1")));
            QVERIFY(!window().accessibleSelected(QStringLiteral("serverRow0")));
        }
    }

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
            return;
        }
        QVERIFY(window().accessibleSelected(QStringLiteral("serverRow0")));
        QVERIFY(!window().accessibleSelected(autoRow));
        QVERIFY(window().click(autoRow));
        QTRY_VERIFY(window().state().autoSelect());
        if (width < 900) {
            QTRY_VERIFY(window().isShown(QStringLiteral("homeScreen")));
            QVERIFY(window().click(QStringLiteral("tabServers")));
            QTRY_VERIFY(window().isShown(autoRow));
        }
        QTRY_VERIFY(window().accessibleSelected(autoRow));
        // No server is marked as picked while the core chooses.
        for (int i = 0; i < servers; ++i) {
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
        for (int i = 0; i < 17; ++i) {
            links << link(QStringLiteral("Filler %1").arg(i), 6410 + i);
        }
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
        for (const Profile& profile : window().state().profiles()) {
            if (shown.contains(profile.name())) {
                expected << profile.name();
            }
        }
        QStringList names;
        for (int i = 0; i < shown.size(); ++i) {
            const QString row = QStringLiteral("serverRow%1").arg(i);
            QTRY_VERIFY(window().isShown(row));
            names << window().find(row)->property("name").toString();
        }
        QCOMPARE(names, expected);
        QCOMPARE(window().isShown(QStringLiteral("filterNothing")), shown.isEmpty());
        // Clearing brings every server back, in its place.
        QVERIFY(window().click(QStringLiteral("serversFilterClear")));
        QTRY_COMPARE(shownCount(), 21);
        QTRY_COMPARE(rowShowing(window().state().profiles().first().name()),
                     QStringLiteral("serverRow0"));
    }
};

QTEST_MAIN(TestServersScreen)
#include "tst_servers_screen.moc"
