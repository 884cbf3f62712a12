// The connection screen of the real window over the stand-in core: the power button
// connecting and disconnecting, the elapsed time, the rates and the throughput graph while
// connected, the error snack of a failed start, the empty state with the add-server sheet
// and its import, the missing selection, and picking a server from the list.
#include "window_fixture.h"

#include "http_test_server.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;
using namespace std::chrono_literals;

namespace {

// Forwards to the shared fixture, so the tests here build their keys in one place. Each test
// passes ports of its own, such as 6201 or 6211.
QString link(const QString& name, int port) {
    return StateFixture::link(name, port);
}

// The number a rate figure shows ("12.0" → 12).
double shownRate(const QString& text) {
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

// One window is made for every test and every data row, while the port lock, the directory and the
// check server last for the whole run. The window is declared last, so it is destroyed before the
// members it was set up with.
class TestConnectionScreen : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    QTemporaryDir _dir;
    HttpTestServer _check;
    std::unique_ptr<Window> _window;

    // Valid only between init() and cleanup(), which create and drop the window.
    Window& window() { return *_window; }

    void openWith(qreal width, const QStringList& links) {
        window().open(width);
        window().addServers(links);
        QTRY_VERIFY(window().isShown(QStringLiteral("powerButton")));
    }

private slots:
    void initTestCase() { WindowFixture::prepareCoreEnvironment(_dir, _check); }

    // Runs before every data row as well as every test. The environment belongs to the whole
    // process, so a rate or exit setting left by an earlier row would otherwise reach the core
    // that the next one starts.
    void init() {
        resetStore();
        for (const char* name :
             {"FAKE_XRAY_EXIT", "FAKE_XRAY_DOWNLINK_RATE", "FAKE_XRAY_UPLINK_RATE"}) {
            qunsetenv(name);
        }
        _window = std::make_unique<Window>(_dir.path());
    }

    // Runs after a failed test too, so the tunnel may still be up here. The disconnect is awaited
    // and the events are drained while the window still exists, because state() is reached through
    // it.
    void cleanup() {
        if (_window && _window->isOpen()) {
            await(window().state().disconnect());
            ServiceFixture::drainEvents();
        }
        _window.reset();
    }

    // The two widths lie on either side of the 900 pixels that the tests compare with, so each row
    // covers one of the two layouts.
    void powerButtonConnectsAndDisconnects_data() {
        QTest::addColumn<qreal>("width");
        QTest::newRow("desktop") << 1280.0;
        QTest::newRow("narrow") << 420.0;
    }
    void powerButtonConnectsAndDisconnects() {
        QFETCH(qreal, width);
        // 1 572 864 bytes a second down is 12 Mbps; 262 144 up is 2 Mbps.
        qputenv("FAKE_XRAY_DOWNLINK_RATE", "1572864");
        qputenv("FAKE_XRAY_UPLINK_RATE", "262144");
        openWith(width, {link(QStringLiteral("Alpha"), 6201)});
        QTRY_COMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Not connected"));
        QCOMPARE(window().accessibleName(QStringLiteral("powerButton")),
                 QStringLiteral("Connect VPN"));
        QCOMPARE(window().accessibleRole(QStringLiteral("powerButton")), QAccessible::Button);
        QVERIFY(!window().isShown(QStringLiteral("downloadRate")));

        QVERIFY(window().click(QStringLiteral("powerButton")));
        QTRY_COMPARE_WITH_TIMEOUT(window().state().status(), ConnectionStatus::connected, 10000);
        QTRY_COMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Protected"));
        QCOMPARE(window().accessibleName(QStringLiteral("powerButton")),
                 QStringLiteral("Disconnect VPN"));

        // The elapsed time counts from the tunnel's start; the desktop adds the server.
        const QString server = width >= 900 ? QStringLiteral(" · Alpha") : QString();
        // The text is polled until it equals this exact second. Waiting for 00:00:02 and not for
        // zero also proves that the clock advances.
        QTRY_COMPARE_WITH_TIMEOUT(window().text(QStringLiteral("heroLine")),
                                  QStringLiteral("00:00:02") + server, 5000);
        // 1 572 864 bytes are 12 582 912 bits, which is 12.0 when divided by 1024² and about 12.6
        // when divided by 1000². The tolerance of 1.0 accepts both, and the upload's 2.0 or 2.1
        // fits its 0.5 in the same way.
        QTRY_VERIFY_WITH_TIMEOUT(
            qAbs(shownRate(window().text(QStringLiteral("downloadRateValue"))) - 12.0) < 1.0, 5000);
        QTRY_VERIFY(qAbs(shownRate(window().text(QStringLiteral("uploadRateValue"))) - 2.0) < 0.5);
        QTRY_VERIFY(window().isShown(QStringLiteral("throughputGraph")));

        // The same button now disconnects. Its accessible name, checked after connecting, is what
        // tells the two actions apart.
        QVERIFY(window().click(QStringLiteral("powerButton")));
        QTRY_COMPARE_WITH_TIMEOUT(window().state().status(), ConnectionStatus::disconnected, 10000);
        QTRY_COMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Not connected"));
        QCOMPARE(window().text(QStringLiteral("heroLine")),
                 QStringLiteral("Tap the fenn to connect"));
        QVERIFY(!window().isShown(QStringLiteral("downloadRate")));
        QVERIFY(!window().isShown(QStringLiteral("throughputGraph")));
    }

    void failedStartShowsTheConnectionErrorSnack_data() {
        QTest::addColumn<qreal>("width");
        QTest::newRow("desktop") << 1280.0;
        QTest::newRow("narrow") << 420.0;
    }
    void failedStartShowsTheConnectionErrorSnack() {
        QFETCH(qreal, width);
        qputenv("FAKE_XRAY_EXIT", "3:0");
        openWith(width, {link(QStringLiteral("Broken"), 6211)});
        QVERIFY(window().click(QStringLiteral("powerButton")));
        // Only the prefix is compared, so the reason that follows it may change freely.
        QTRY_VERIFY_WITH_TIMEOUT(window()
                                     .text(QStringLiteral("snackBar"))
                                     .startsWith(QStringLiteral("Connection error: ")),
                                 10000);
        // Read without waiting: by the time the snack is visible, the state must already be back
        // to disconnected.
        QCOMPARE(window().state().status(), ConnectionStatus::disconnected);
        QTRY_COMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Not connected"));
    }

    void emptyStateAddsAServerThroughTheSheet_data() {
        QTest::addColumn<qreal>("width");
        QTest::newRow("desktop") << 1280.0;
        QTest::newRow("narrow") << 420.0;
    }
    void emptyStateAddsAServerThroughTheSheet() {
        QFETCH(qreal, width);
        // No server is added, and init() has reset the store, so the window opens in its empty
        // state.
        window().open(width);
        QCOMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Add a server"));
        QCOMPARE(window().accessibleName(QStringLiteral("powerButton")),
                 QStringLiteral("Add server"));
        // The narrow form offers the two first-run buttons instead of the summary.
        QCOMPARE(window().isShown(QStringLiteral("emptyAddServer")), width < 900);
        QVERIFY(!window().isShown(QStringLiteral("serverSummary")));

        // With no servers the power button opens the add-server sheet and starts no connection.
        QVERIFY(window().click(QStringLiteral("powerButton")));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetKeyInput")));
        QTest::qWait(300); // the sheet's opening
        QVERIFY(window().click(QStringLiteral("sheetKeyInput")));
        window().type(link(QStringLiteral("Typed"), 6221));
        // Return submits the field here, while sheetShowsAFailedImport() presses the Add button,
        // so both ways of submitting are covered.
        window().key(Qt::Key_Return);
        QTRY_COMPARE(window().state().profiles().size(), 1);
        QTRY_VERIFY(!window().isShown(QStringLiteral("sheetKeyInput")));
        QTRY_COMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Not connected"));
        QVERIFY(!window().text(QStringLiteral("snackBar")).isEmpty());
    }

    void sheetShowsAFailedImport() {
        window().open(420);
        QVERIFY(window().click(QStringLiteral("emptyAddServer")));
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetKeyInput")));
        QTest::qWait(300);
        QVERIFY(window().click(QStringLiteral("sheetKeyInput")));
        window().type(QStringLiteral("not a key"));
        QVERIFY(window().click(QStringLiteral("sheetKeyAdd")));
        // The sheet stays open with the import's message; nothing was stored.
        QTRY_VERIFY(window().isShown(QStringLiteral("sheetKeyError")));
        QVERIFY(window().isShown(QStringLiteral("sheetKeyInput")));
        QCOMPARE(window().state().profiles().size(), 0);
    }

    void subscriptionLineAndItsExpiryBanner_data() {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<QString>("text");
        // The 600 spare seconds keep the text stable: 36 600 seconds may shrink by ten minutes
        // while the window opens and imports, and ten full hours are still left.
        QTest::newRow("10 hours left → banner with the time left")
            << qint64(10 * 3600 + 600) << true << "Subscription ends in 10 hours";
        QTest::newRow("ended an hour ago → banner: ended")
            << qint64(-3600) << true << "Subscription has ended";
        QTest::newRow("30 days left → the line with its end and traffic")
            << qint64(30 * 86400) << false << "Until ";
    }
    void subscriptionLineAndItsExpiryBanner() {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, banner);
        QFETCH(QString, text);
        HttpTestServer server;
        HttpTestServer::Response response = StateFixture::subscription(
            StateFixture::body({link(QStringLiteral("Sub"), 6241)}), "Provider");
        // The rows hold offsets, and the absolute time is worked out only here, so the time spent
        // on earlier rows does not eat into it.
        const qint64 expire = QDateTime::currentSecsSinceEpoch() + secondsLeft;
        // Used traffic is upload plus download: 0 + 1 073 741 824 bytes is 1 GB of 1024³, and the
        // total of 10 737 418 240 is 10 GB. This gives the "1 of 10 GB" expected below.
        response.headers.append(
            {"subscription-userinfo", "upload=0; download=1073741824; total=10737418240; expire=" +
                                          QByteArray::number(expire)});
        server.route("/sub", response);
        window().open(420);
        const ImportResult imported =
            await(window().state().importSubscription(server.url(QStringLiteral("/sub"))));
        QVERIFY2(imported.ok, qPrintable(imported.message));
        QTRY_COMPARE(window().isShown(QStringLiteral("expiryBanner")), banner);
        if (banner) {
            QCOMPARE(window().find(QStringLiteral("expiryBanner"))->property("message").toString(),
                     text);
            QVERIFY(!window().isShown(QStringLiteral("subscriptionDetail")));
        } else {
            // The text after "Until " depends on the day the test runs, so only the start and the
            // traffic at the end are compared.
            QVERIFY(window().text(QStringLiteral("subscriptionDetail")).startsWith(text));
            QVERIFY(window()
                        .text(QStringLiteral("subscriptionDetail"))
                        .endsWith(QStringLiteral(" · 1 of 10 GB")));
        }
    }

    void pickingAServerFromTheList_data() {
        QTest::addColumn<qreal>("width");
        QTest::newRow("desktop panel") << 1280.0;
        QTest::newRow("narrow Servers tab") << 420.0;
    }
    void pickingAServerFromTheList() {
        QFETCH(qreal, width);
        const bool desktop = width >= 900;
        openWith(width,
                 {link(QStringLiteral("First"), 6231), link(QStringLiteral("Second"), 6232)});
        // The list shows the servers in the store's order; its second row is not selected.
        const Profile target = window().state().profiles().at(1);
        const QString second = target.id();
        const QString name = target.name();
        // Guards the test itself: if the second server were already selected, the check after the
        // click would pass without the click doing anything.
        QVERIFY(window().state().selectedProfile()->id() != second);
        if (!desktop) {
            QVERIFY(window().click(QStringLiteral("tabServers")));
            QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        }
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow1")));
        QVERIFY(window().click(QStringLiteral("serverRow1")));
        QTRY_COMPARE(window().state().selectedProfile()->id(), second);
        if (desktop) {
            QTRY_VERIFY(window().accessibleSelected(QStringLiteral("serverRow1")));
            QVERIFY(!window().accessibleSelected(QStringLiteral("serverRow0")));
        } else {
            // Picking returns to Connection, whose summary names the server.
            QTRY_VERIFY(window().isShown(QStringLiteral("homeScreen")));
            QTRY_COMPARE(window().text(QStringLiteral("summaryTitle")), name);
            // The card's accessible name is a list joined with ", ", and its first section has to
            // be the server's name.
            QTRY_COMPARE(window()
                             .accessibleNameIn(QStringLiteral("serverSummary"),
                                               QStringLiteral("cardControl"))
                             .section(QStringLiteral(", "), 0, 0),
                         name);
        }
    }
};

// Provides main() with a GUI application. The .moc include after it is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestConnectionScreen)
#include "tst_connection_screen.moc"
