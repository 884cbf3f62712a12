// The connection screen's engine over a real application state: the power button in every
// state, connect and disconnect failures, the connected time and rates through the
// stand-in core, the reset on disconnect, the message queue and its timing, following
// another view, and nothing arriving once the screen is gone.
#include "gui_state_fixture.h"

#include "service_fixture.h"

#include "http_test_server.h"
#include "state/gui/connection_ticker.h"
#include "task_wait.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace GuiStateFixture;
using namespace std::chrono_literals;

namespace {

const QString sub = QStringLiteral("s0000dddd10");

QList<Profile> twoServers() {
    // Builds the same two servers at each call, ids included. The tests rely on this when they
    // call it again just to get an id.
    return {server({.name = QStringLiteral("A"), .subscriptionId = sub, .port = 6401}, 0),
            server({.name = QStringLiteral("B"), .subscriptionId = sub, .port = 6402}, 1)};
}

// Gives the messages at error level from the log shared by the process. Tests use it to see a
// failure that no screen reports; init() empties the log, so the lines belong to the current test.
QStringList errorLines() {
    QStringList out;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        if (entry.level() == VpnLogLevel::error) {
            out << entry.message();
        }
    }
    return out;
}

} // namespace

// Members are built in this order and destroyed in reverse, so the lock on the fixed ports is
// taken before the harness exists and released after it is gone. Each test makes its ticker after
// starting the harness, as a local, so the ticker has left the view before cleanup() stops the
// state.
class TestConnectionTicker : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    Harness _harness;
    HttpTestServer _check;
    XrayEngineSettings _withCore;
    XrayEngineSettings _withoutCore;

    // The state with two servers of a subscription, the first selected.
    void startWithServers(const XrayEngineSettings& settings) {
        // The settings go in before start(), which builds the state that will use them.
        _harness.setEngineSettings(settings);
        _harness.start(twoServers(), {subscription(sub, QStringLiteral("Prov"))},
                       twoServers().at(0).id());
    }

    void waitConnected() {
        // Turns the event loop until the tunnel is up. Connecting takes several steps, so the
        // limit is 8 seconds instead of the usual 5 of QtTest.
        QTRY_COMPARE_WITH_TIMEOUT(_harness.state().status(), ConnectionStatus::connected, 8000);
    }

private slots:
    void initTestCase() {
        ServiceFixture::keepGeoMirrorsLocal();
        // The connectivity check gets its empty 204 answer from a server on this machine, so
        // connecting doesn't depend on the network.
        HttpTestServer::Response noContent;
        noContent.status = 204;
        _check.route("/generate_204", noContent);
        qputenv("TEKO_CONNECTIVITY_CHECK", _check.url(QStringLiteral("/generate_204")).toUtf8());
        _withCore = ServiceFixture::engineSettings(_harness.path(QStringLiteral("engine")));
        // The second set is a copy that differs in the core's folder alone, so a failure to
        // connect under it comes from the core not being there.
        _withoutCore = _withCore;
        _withoutCore.coreDir = _harness.path(QStringLiteral("no-core"));
    }

    void init() {
        // Language and log are shared by the whole process. Resetting both here lets a test switch
        // to Russian, or fail halfway, without upsetting the next one.
        L10n::instance().setLanguage(AppLanguage::en);
        vpnLogBuffer().clear();
    }

    void cleanup() {
        // The order counts: first the tunnel goes down, then the events still waiting are
        // delivered, and only then is the state they may refer to taken away.
        if (_harness.state().status() != ConnectionStatus::disconnected) {
            TestSupport::await(_harness.state().disconnect());
        }
        ServiceFixture::drainEvents();
        _harness.stop();
    }

    // Each row expects exactly one reaction to the button: a request for the add-server sheet, a
    // request for the server list, or a message. The wide layout already shows the list, so it
    // gets the message.
    void powerWithoutAUsableServer_data() {
        QTest::addColumn<bool>("anyServer");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("addServer");
        QTest::addColumn<int>("chooseServer");
        QTest::addColumn<QString>("snack");
        QTest::newRow("no server → the add-server sheet") << false << false << "en" << 1 << 0 << "";
        QTest::newRow("no server on the desktop → the add-server sheet")
            << false << true << "en" << 1 << 0 << "";
        QTest::newRow("keyless server, narrow → the server list")
            << true << false << "en" << 0 << 1 << "";
        QTest::newRow("keyless server, desktop → the snack")
            << true << true << "en" << 0 << 0 << "Choose a server from the list on the right";
        QTest::newRow("keyless server, desktop, Russian")
            << true << true << "ru" << 0 << 0 << "Выберите сервер в списке справа";
    }
    void powerWithoutAUsableServer() {
        QFETCH(bool, anyServer);
        QFETCH(bool, desktop);
        QFETCH(QString, language);
        L10n::instance().setLanguage(language == QStringLiteral("ru") ? AppLanguage::ru
                                                                      : AppLanguage::en);
        _harness.setEngineSettings(_withoutCore);
        const Profile keyless = server({.name = QStringLiteral("Keyless"), .emptyKey = true}, 0);
        _harness.start(anyServer ? QList<Profile>{keyless} : QList<Profile>{}, {},
                       anyServer ? keyless.id() : QString());
        ConnectionTicker ticker;
        ticker.setDesktop(desktop);
        ticker.setAppState(&_harness.view());
        // A server without a key still counts as a server, so the button shows Off and not Empty.
        // Only pressing it reveals that there is nothing to connect to.
        QCOMPARE(ticker.powerState(), int(anyServer ? PowerState::Off : PowerState::Empty));
        QSignalSpy add(&ticker, &ConnectionTicker::addServerRequested);
        QSignalSpy choose(&ticker, &ConnectionTicker::chooseServerRequested);
        ticker.togglePower();
        QTEST(int(add.count()), "addServer");
        QTEST(int(choose.count()), "chooseServer");
        QTEST(ticker.snackText(), "snack");
        QCOMPARE(_harness.state().status(), ConnectionStatus::disconnected);
    }

    void connectFailureIsLoggedAndShown() {
        startWithServers(_withoutCore);
        ConnectionTicker ticker;
        ticker.setAppState(&_harness.view());
        ticker.togglePower();
        // The failure arrives later through the event loop, so the text is awaited and not read
        // straight after the press.
        QTRY_VERIFY(!ticker.snackText().isEmpty());
        const QString prefix = QStringLiteral("Connection error: ");
        QVERIFY2(ticker.snackText().startsWith(prefix), qPrintable(ticker.snackText()));
        // What follows the prefix is the error itself. The log words its prefix differently, and
        // comparing the remainder proves that both report the same error.
        const QString error = ticker.snackText().mid(prefix.size());
        QVERIFY(!error.isEmpty());
        QVERIFY2(errorLines().contains(QStringLiteral("✗ Connection failed: ") + error),
                 qPrintable(errorLines().join(QLatin1Char('\n'))));
        QCOMPARE(ticker.powerState(), int(PowerState::Off));
    }

    void connectedTimeRatesAndReset() {
        startWithServers(_withCore);
        ConnectionTicker ticker;
        ticker.setAppState(&_harness.view());
        // Not connected: a traffic sample is nobody's business.
        emit _harness.vpn().trafficStream(VpnTraffic(1000, 1000));
        QCOMPARE(ticker.downloadRate(), 0.0);

        ticker.togglePower();
        // The state has to change within the press itself, since a second press follows at once
        // and must find the connection under way.
        QCOMPARE(ticker.powerState(), int(PowerState::Connecting));
        ticker.togglePower(); // ignored while connecting
        waitConnected();
        QCOMPARE(ticker.powerState(), int(PowerState::On));
        // The start time is optional and is read only after waitConnected(), because there is no
        // value to dereference before the tunnel is up.
        const QDateTime start = *_harness.vpn().connectedAt();
        QCOMPARE(ticker.elapsed(), int(start.secsTo(QDateTime::currentDateTime())));
        // Two full seconds leave time for at least two samples, which the history check below
        // needs.
        QTRY_VERIFY_WITH_TIMEOUT(ticker.elapsed() >= 2, 5000);
        QVERIFY(ticker.downloadHistory().size() >= 2);
        QCOMPARE(ticker.downloadHistory().size(), ticker.uploadHistory().size());

        emit _harness.vpn().trafficStream(VpnTraffic(524288, 1572864));
        // The first number of a sample is the upload and the second the download. 1572864 bytes ×
        // 8 / 1048576 gives 12, and 524288 × 8 / 1048576 gives 4, so both come out exact and can't
        // be mixed up.
        QCOMPARE(ticker.downloadRate(), 12.0);
        QCOMPARE(ticker.uploadRate(), 4.0);

        // Made just before disconnecting, so the count at the end covers the reset and anything
        // after it. It must be 1: the drop to 0.
        QSignalSpy elapsed(&ticker, &ConnectionTicker::elapsedChanged);
        ticker.togglePower();
        QTRY_COMPARE(_harness.state().status(), ConnectionStatus::disconnected);
        // At once, not at the next tick.
        QCOMPARE(ticker.elapsed(), 0);
        QCOMPARE(ticker.downloadRate(), 0.0);
        QCOMPARE(ticker.uploadRate(), 0.0);
        QVERIFY(ticker.downloadHistory().isEmpty());
        QCOMPARE(ticker.powerState(), int(PowerState::Off));
        // Longer than one second, so a tick that was still running would have moved the time or
        // sent another signal by now.
        QTest::qWait(1200);
        QCOMPARE(ticker.elapsed(), 0);
        QCOMPARE(elapsed.count(), 1);
    }

    void elapsedComesFromTheTunnelsStart() {
        // A screen made while the tunnel has been up for a while counts from the tunnel's start.
        startWithServers(_withCore);
        TestSupport::await(_harness.state().connect());
        waitConnected();
        // The wait happens before the ticker exists. A ticker counting from its own creation would
        // show 0 here and not at least 2.
        QTest::qWait(2100);
        ConnectionTicker ticker;
        ticker.setAppState(&_harness.view());
        QVERIFY2(ticker.elapsed() >= 2, qPrintable(QString::number(ticker.elapsed())));
    }

    void tunnelErrorsAndNoticesQueueUp() {
        startWithServers(_withoutCore);
        ConnectionTicker ticker;
        // Short enough to keep the test quick, yet long enough for the gaps between messages to be
        // measured.
        ticker.setSnackDuration(150ms);
        ticker.setAppState(&_harness.view());
        QElapsedTimer clock;
        clock.start();
        QStringList shown;
        QList<qint64> shownAt;
        // Connected before the first message, so the list holds each change of the text, including
        // the last one back to empty.
        connect(&ticker, &ConnectionTicker::snackTextChanged, this, [&] {
            shown << ticker.snackText();
            shownAt << clock.elapsed();
        });
        emit _harness.vpn().errorStream(QStringLiteral("core exited"));
        emit _harness.state().notice(QStringLiteral("“A” isn’t responding – switched to “B”"));
        ticker.showSnack(QStringLiteral("third"));
        QCOMPARE(ticker.snackText(), QStringLiteral("Tunnel stopped: core exited"));
        // The message on show isn't counted as pending: three came in, one is visible and two
        // wait.
        QCOMPARE(ticker.pendingSnacks(), 2);
        // Three texts and the final empty one make four changes.
        QTRY_COMPARE(shown.size(), 4);
        QCOMPARE(shown, (QStringList{QStringLiteral("Tunnel stopped: core exited"),
                                     QStringLiteral("“A” isn’t responding – switched to “B”"),
                                     QStringLiteral("third"), QString()}));
        for (int i = 1; i < shownAt.size(); ++i) {
            // Each message must keep its full time. The limit is 140 ms and not 150, to allow for
            // timers that fire a little early.
            QVERIFY2(
                shownAt.at(i) - shownAt.at(i - 1) >= 140,
                qPrintable(
                    QStringLiteral("gap %1: %2 ms").arg(i).arg(shownAt.at(i) - shownAt.at(i - 1))));
        }
        // The queue is empty by now, so the next error shows at once, worded in the language in
        // force when it arrives.
        L10n::instance().setLanguage(AppLanguage::ru);
        emit _harness.vpn().errorStream(QStringLiteral("x"));
        QCOMPARE(ticker.snackText(), QStringLiteral("Туннель остановлен: x"));
    }

    void followsOnlyTheViewItIsGiven() {
        startWithServers(_withCore);
        ConnectionTicker ticker;
        ticker.setAppState(&_harness.view());
        // Connects through the state and not through the button: the ticker has to follow a change
        // that it didn't start.
        TestSupport::await(_harness.state().connect());
        waitConnected();
        QCOMPARE(ticker.powerState(), int(PowerState::On));
        QVERIFY(ticker.downloadHistory().size() >= 1);

        // Another state over the same lists that never connected.
        VpnService otherVpn(_withoutCore);
        // The state refers to the service and the view to both, so they are declared in this order
        // and go away in reverse.
        AppState otherState(otherVpn);
        AppStateView otherView(otherState, otherVpn);
        ticker.setAppState(&otherView);
        QCOMPARE(ticker.powerState(), int(PowerState::Off));
        QCOMPARE(ticker.elapsed(), 0);
        QVERIFY(ticker.downloadHistory().isEmpty());
        // The first state's changes no longer reach it.
        _harness.reportDelays({{twoServers().at(1).id(), 12}});
        // The first tunnel is still up during this wait of more than a second, so a ticker still
        // tied to it would start counting again.
        QTest::qWait(1100);
        QCOMPARE(ticker.elapsed(), 0);
        QCOMPARE(ticker.powerState(), int(PowerState::Off));
        // The ticker was declared before the other view and so outlives it. Letting go here keeps
        // it from holding a view that is already destroyed.
        ticker.setAppState(nullptr);
    }

    void nothingAfterTheScreenIsGone() {
        startWithServers(_withoutCore);
        // Held by pointer so that the test can destroy it at a chosen moment, with messages
        // waiting and a connection attempt under way.
        auto ticker = std::make_unique<ConnectionTicker>();
        QPointer<ConnectionTicker> watch(ticker.get());
        ticker->setAppState(&_harness.view());
        ticker->showSnack(QStringLiteral("one"));
        ticker->showSnack(QStringLiteral("two"));
        ticker->togglePower();
        ticker.reset();
        // The connect still fails and is logged; nothing is shown anywhere.
        QTRY_VERIFY(!errorLines().filter(QStringLiteral("Connection failed")).isEmpty());
        QVERIFY(watch.isNull());
        // Lets late events and timers run before the harness is stopped.
        QTest::qWait(50);
    }
};

// Generates main(), which runs the tests in the order they are declared, with init() and cleanup()
// around each data row.
QTEST_MAIN(TestConnectionTicker)
#include "tst_connection_ticker.moc"
