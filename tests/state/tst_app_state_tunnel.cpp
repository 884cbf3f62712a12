// The application state driving a real tunnel (the desktop engine over the stand-in core):
// refresh and removal while connected, automatic selection inside the core or by
// reconnecting, adoption of a running tunnel, and the health check with its fallback.
#include "state_fixture.h"

#include "features/profiles/flag_emoji.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "vpn_service_test_access.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace ServiceFixture;
using namespace StateFixture;
using namespace std::chrono_literals;

namespace {

// The stand-in reads its behaviour from the environment it is started with.
void setProbeFailures(const QStringList& tags) {
    // Failing servers are named by profile id, joined with commas. A core that is already running
    // keeps the list it was started with, so call this before a connect or a reload.
    qputenv("FAKE_XRAY_PROBE_FAIL", tags.join(QLatin1Char(',')).toUtf8());
}

// Matches a fragment of the Russian log line, so it also works in tests that run in English. The
// count is cumulative: only clearing the log, as init() does, takes it back to 0.
int fallbackSwitches() {
    return int(logMessages().filter(QStringLiteral(" не отвечает → ")).size());
}

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test and each data row,
// so rows share nothing but the servers, the settings, the temporary folder and the process
// environment.
class TestAppStateTunnel : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    // Declared before the service and the state, so the folder is removed only after both are
    // gone.
    QTemporaryDir _dir;
    HttpTestServer _http;
    HttpTestServer _check;
    // Filled once and passed to each new service; a test that needs other values changes a copy.
    XrayEngineSettings _settings;
    // A service and a state of their own for every test.
    std::unique_ptr<VpnService> _vpn;
    // Built on *_vpn and therefore declared after it: members are destroyed in reverse order, the
    // state first.
    std::unique_ptr<AppState> _state;

    VpnService& vpn() { return *_vpn; }
    AppState& state() { return *_state; }

    // Imports the subscription served at `path` and answers its id.
    QString importSubscription(const QString& path, const QStringList& links) {
        // Registering the same path again replaces the answer, which is how a test changes a
        // subscription before refreshing it.
        _http.route(path.toUtf8(), subscription(body(links), "Prov"));
        const ImportResult result = await(state().importSubscription(_http.url(path)));
        if (!result.ok) {
            // QVERIFY cannot be used here because it expands to a plain return, and this function
            // returns a value. Ending the run also keeps a test from going on without its servers.
            qFatal("import failed: %s", qPrintable(result.message));
        }
        return Subscription::idForUrl(_http.url(path));
    }

    // The status is polled for up to 5 s after connect() finishes, so callers start from an
    // established tunnel.
    void connectAndWait() {
        await(state().connect());
        QTRY_COMPARE_WITH_TIMEOUT(state().status(), ConnectionStatus::connected, 5000);
    }

private slots:
    void initTestCase() {
        // Set ahead of KvStore::init(), so the variable is already in place when the store starts.
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
        _settings = engineSettings(_dir.path());
        HttpTestServer::Response noContent;
        noContent.status = 204;
        _check.route("/generate_204", noContent);
        // The URL points at the local server, so the route has to exist before a tunnel comes up
        // and the address is asked for.
        qputenv("TEKO_CONNECTIVITY_CHECK", _check.url(QStringLiteral("/generate_204")).toUtf8());
    }

    // The order matters: the store is emptied before the state is built on it, and the log is
    // cleared last so that messages from the setup are not counted by the tests.
    void init() {
        clearStore();
        L10n::instance().setLanguage(AppLanguage::en);
        // The environment outlives a test, so the list left by the previous one has to be reset.
        setProbeFailures({});
        _vpn = std::make_unique<VpnService>(_settings);
        // The fixed waits in the tests, 500 to 1500 ms, are longer than these two together (400
        // ms). If these grow, the waits must grow too.
        _state = std::make_unique<AppState>(vpn(), AppStateTimings{100ms, 300ms});
        state().bindVpnStatus();
        vpnLogBuffer().clear();
    }

    // Disconnects while both objects still exist and lets queued events arrive, then destroys the
    // state before the service it was built on.
    void cleanup() {
        await(state().disconnect());
        drainEvents();
        _state.reset();
        _vpn.reset();
    }

    void refreshWhileConnected_data() {
        QTest::addColumn<bool>("changeIds");
        QTest::newRow("same server ids → the tunnel is left alone") << false;
        QTest::newRow("a server added → the tunnel reloads") << true;
    }
    void refreshWhileConnected() {
        QFETCH(bool, changeIds);
        const QStringList links{link(QStringLiteral("A"), 6001), link(QStringLiteral("B"), 6002)};
        const QString subId = importSubscription(QStringLiteral("/r"), links);
        connectAndWait();
        const qint64 pid = corePid(*vpn().engine());
        // A keeps its port and changes only its name, so its id stays the same. Without C the ids
        // are still {A, B}: no reload, same pid, 2 tags. With C there is one reload, a new pid and
        // 3 tags.
        QStringList next{link(QStringLiteral("A renamed"), 6001), link(QStringLiteral("B"), 6002)};
        if (changeIds) {
            next << link(QStringLiteral("C"), 6003);
        }
        _http.route("/r", subscription(body(next), "Prov"));
        await(state().refreshSubscription(subId));
        QCOMPARE(infoCount(QStringLiteral("reloadSession done")), changeIds ? 1 : 0);
        QCOMPARE(corePid(*vpn().engine()) != pid, changeIds);
        QCOMPARE(vpn().runningTags().size(), changeIds ? 3 : 2);
        QTRY_COMPARE(state().status(), ConnectionStatus::connected);
        // The new name must reach the selected profile in both rows, including the one where the
        // tunnel is not touched.
        QCOMPARE(state().selectedProfile()->name(), QStringLiteral("A renamed"));
    }

    void routingChangeReloadsTheTunnel() {
        importSubscription(QStringLiteral("/routing"), {link(QStringLiteral("A"), 6051)});
        connectAndWait();
        const qint64 pid = corePid(*vpn().engine());
        // Only the third value is given, the one read back below as blockAds().
        await(state().setRouting(state().routing().copyWith(std::nullopt, std::nullopt, true)));
        QCOMPARE(infoCount(QStringLiteral("reloadSession done")), 1);
        QVERIFY(corePid(*vpn().engine()) != pid);
        QVERIFY(vpn().current()->routing().blockAds());
    }

    void removingWhileConnected_data() {
        QTest::addColumn<bool>("standalone");
        QTest::newRow("the connected subscription → disconnected") << false;
        QTest::newRow("the connected standalone server → the tunnel stays") << true;
    }
    void removingWhileConnected() {
        QFETCH(bool, standalone);
        const QString subId =
            importSubscription(QStringLiteral("/rm"), {link(QStringLiteral("A"), 6101)});
        if (standalone) {
            // Importing a key also selects it, so the connect below goes to Mine and not to A.
            QVERIFY(await(state().importKey(link(QStringLiteral("Mine"), 6100))).ok);
        }
        connectAndWait();
        // Taken while the tunnel is up; whether this file exists later tells if the core is still
        // running.
        const QString pidFile = vpn().engine()->pidFilePath();
        if (standalone) {
            // The selection moves on to A, yet the status stays connected and the pid file stays
            // in place.
            state().removeProfile(state().selectedProfile()->id());
            QCOMPARE(state().selectedProfile()->name(), QStringLiteral("A"));
        } else {
            await(state().removeSubscription(subId));
        }
        drainEvents();
        QCOMPARE(state().status(),
                 standalone ? ConnectionStatus::connected : ConnectionStatus::disconnected);
        QCOMPARE(QFile::exists(pidFile), standalone);
    }

    void selectAutoWhileConnected_data() {
        QTest::addColumn<bool>("fromSubscription");
        QTest::newRow("every server already in the core → switched inside it") << true;
        QTest::newRow("connected to another server → reconnect") << false;
    }
    void selectAutoWhileConnected() {
        QFETCH(bool, fromSubscription);
        const QString subId =
            importSubscription(QStringLiteral("/auto"),
                               {link(QStringLiteral("A"), 6201), link(QStringLiteral("B"), 6202)});
        // With Mine selected the core is started for that server, so the subscription's servers
        // are not in it and automatic selection needs a new core.
        if (!fromSubscription) {
            QVERIFY(await(state().importKey(link(QStringLiteral("Mine"), 6200))).ok);
        }
        connectAndWait();
        if (fromSubscription) {
            // Choosing B by hand pins it in the running core, which gives selectAuto() a pin to
            // remove.
            await(state().switchToProfile(state().profilesOf(subId).at(1)));
            QCOMPARE(pins().value(QStringLiteral("auto")).toString(),
                     state().profilesOf(subId).at(1).id());
        }
        // Pid and log are sampled after the manual switch, so the checks below see only what
        // selectAuto() did.
        const qint64 pid = corePid(*vpn().engine());
        vpnLogBuffer().clear();

        await(state().selectAuto(subId));
        QVERIFY(state().autoSelect());
        QTRY_COMPARE(state().status(), ConnectionStatus::connected);
        QCOMPARE(infoCount(QStringLiteral("selectServer без перезапуска: auto")),
                 fromSubscription ? 1 : 0);
        QCOMPARE(corePid(*vpn().engine()) != pid, !fromSubscription);
        // No chosen server means the automatic mode; a manual choice or a health check switch
        // would leave an id here.
        QCOMPARE(vpn().current()->selectedId(), std::nullopt);
        const QStringList subIds = ids(state().profilesOf(subId));
        // Compared as sets, since order does not matter. In the reconnect row this also proves
        // that Mine is no longer in the core.
        QCOMPARE(vpn().runningTags(), QSet<QString>(subIds.begin(), subIds.end()));
        QVERIFY(pins().value(QStringLiteral("auto")).toString().isEmpty());
    }

    void startedEventAdoptsARunningTunnel_data() {
        QTest::addColumn<bool>("sameServers");
        QTest::newRow("the same servers → adopted") << true;
        QTest::newRow("other servers → mismatch logged, still connected") << false;
    }
    void startedEventAdoptsARunningTunnel() {
        QFETCH(bool, sameServers);
        importSubscription(QStringLiteral("/adopt"),
                           {link(QStringLiteral("A"), 6301), link(QStringLiteral("B"), 6302)});
        connectAndWait();
        // As after a restart of the program's state around a core it did not start.
        VpnServiceTestAccess::forgetSession(vpn());
        // The import makes Mine the active server while the core still runs A and B, so the two no
        // longer match.
        if (!sameServers) {
            QVERIFY(await(state().importKey(link(QStringLiteral("Mine"), 6300))).ok);
        }
        // Created after the import, so that only changes caused by the event below are counted.
        QSignalSpy changed(&state(), &AppState::changed);
        vpnLogBuffer().clear();
        // The signal is sent by hand in place of the engine: the service passes it on, and the
        // state reacts by trying to adopt the running core.
        emit vpn().engine()->statusStream(VpnConnectionStatus::started);
        QTRY_VERIFY(!changed.isEmpty());
        // A session is present only if it was adopted; on a mismatch the service stays without one
        // although the status says connected.
        QCOMPARE(bool(vpn().current()), sameServers);
        QCOMPARE(infoCount(QStringLiteral("adoptSession: 2 серверов")), sameServers ? 1 : 0);
        QCOMPARE(
            infoCount(QStringLiteral("AppState: работающий туннель не совпал с активным сервером")),
            sameServers ? 0 : 1);
        QCOMPARE(state().status(), ConnectionStatus::connected);
        QCOMPARE(infoCount(QStringLiteral("AppState: vpnStatus=VpnConnectionStatus.started -> "
                                          "status=ConnectionStatus.connected")),
                 1);
    }

    // Two states on two services in one process, as the window and a second client could
    // be: the tunnel one of them runs, its status and its measurements reach that one only.
    void statesOnSeparateServicesStayApart() {
        const QString subId =
            importSubscription(QStringLiteral("/apart"),
                               {link(QStringLiteral("A"), 6801), link(QStringLiteral("B"), 6802)});
        XrayEngineSettings otherSettings = _settings;
        // Its own work folder: an engine ends the core named by the pid file it finds there.
        otherSettings.appSupportDir = _dir.filePath(QStringLiteral("other-support"));
        VpnService otherVpn(otherSettings);
        AppState other(otherVpn, AppStateTimings{100ms, 300ms});
        other.bindVpnStatus();
        // Both spies are attached before the first tunnel starts, so nothing that leaks across
        // during connect, selection or probing is missed.
        QSignalSpy otherStatus(&otherVpn, &VpnService::statusStream);
        QSignalSpy otherChanged(&other, &AppState::changed);

        connectAndWait();
        await(state().selectAuto(subId));
        await(state().probeLatencies(state().profilesOf(subId)));
        for (const Profile& profile : state().profilesOf(subId)) {
            // -2 stands for "no entry", while a failed probe is stored as -1, so only a real
            // measurement passes.
            QVERIFY(state().latencyMs().value(profile.id(), -2) >= 0);
        }
        drainEvents();

        QVERIFY(otherStatus.isEmpty());
        QVERIFY(otherChanged.isEmpty());
        QCOMPARE(other.status(), ConnectionStatus::disconnected);
        QVERIFY(other.latencyMs().isEmpty());
        QVERIFY(!otherVpn.current());
        QVERIFY(otherVpn.runningTags().isEmpty());
    }

    void healthCheckReplacesAnUnansweringServer() {
        // The notice is compared word for word with its Russian text below.
        L10n::instance().setLanguage(AppLanguage::ru);
        const QString subId =
            importSubscription(QStringLiteral("/hc"),
                               {link(QStringLiteral("A"), 6401), link(QStringLiteral("B"), 6402),
                                link(QStringLiteral("C"), 6403, QStringLiteral("localhost"))});
        const QList<Profile> servers = state().profilesOf(subId);
        // Set before the connect, because the core learns about A's failure only when it starts.
        setProbeFailures({servers[0].id()});
        QSignalSpy notices(&state(), &AppState::notice);
        connectAndWait();
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        // B shares A's host; C is elsewhere.
        QCOMPARE(state().selectedProfile()->id(), servers[1].id());
        QCOMPARE(notices.at(0).at(0).toString(),
                 QStringLiteral("«%1» не отвечает – переключились на «%2»")
                     .arg(displayNameFor(servers[0]), displayNameFor(servers[1])));
        QCOMPARE(infoCount(QStringLiteral("Автонастройка: ") + servers[0].id() +
                           QStringLiteral(" не отвечает → ") + servers[1].id()),
                 1);
        // The switch shows in two places: the pin inside the core and the server chosen in the
        // session.
        QCOMPARE(pins().value(QStringLiteral("auto")).toString(), servers[1].id());
        QCOMPARE(vpn().current()->selectedId(), std::optional<QString>(servers[1].id()));

        // The next check runs after the switch and finds B answering.
        QTest::qWait(600);
        QCOMPARE(fallbackSwitches(), 1);
        QCOMPARE(state().automaticSwitches(), 1);
    }

    void atMostTwoSwitchesPerConnect() {
        const QString subId =
            importSubscription(QStringLiteral("/limit"),
                               {link(QStringLiteral("A"), 6501), link(QStringLiteral("B"), 6502),
                                link(QStringLiteral("C"), 6503), link(QStringLiteral("D"), 6504)});
        const QList<Profile> s = state().profilesOf(subId);
        setProbeFailures({s[0].id()});
        connectAndWait();
        QTRY_COMPARE_WITH_TIMEOUT(fallbackSwitches(), 1, 10000);
        // Read from the state and not assumed, so the test does not depend on which server the
        // fallback prefers.
        const QString second = state().selectedProfile()->id();

        // The core restarts (same connect) and now the new selection does not answer either;
        // each time the tunnel comes up again the check runs.
        auto restartFailing = [&](const QStringList& failing) {
            // Let the check that follows a switch finish on the running core first.
            QTest::qWait(500);
            setProbeFailures(failing);
            // Reloading the same session starts a core with the new failure list without going
            // through connect(), so the switch count carries on.
            await(vpn().reloadSession(*vpn().current()));
        };
        // With {A} failing the first switch goes to `second`; with {A, second} the next goes to
        // `third`; with {A, second, third} one server still answers, but the limit of two is used
        // up.
        QStringList failing{s[0].id(), second};
        restartFailing(failing);
        QTRY_COMPARE_WITH_TIMEOUT(fallbackSwitches(), 2, 10000);
        const QString third = state().selectedProfile()->id();
        QVERIFY(third != second && third != s[0].id());

        failing << third;
        restartFailing(failing);
        // There is no event to wait for when nothing should happen, so a fixed time passes before
        // the count is checked.
        QTest::qWait(1500);
        QCOMPARE(fallbackSwitches(), 2);
        QCOMPARE(state().selectedProfile()->id(), third);
        QCOMPARE(state().automaticSwitches(), 2);

        // A new connect starts counting again.
        await(state().disconnect());
        connectAndWait();
        // `third` is still selected and still failing, so the first check after the new connect
        // switches again. The log was not cleared, hence 2 + 1 = 3.
        QTRY_COMPARE_WITH_TIMEOUT(fallbackSwitches(), 3, 10000);
    }

    void noHealthCheckSwitch_data() {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("automatic selection on") << true;
        QTest::newRow("a standalone server") << false;
    }
    void noHealthCheckSwitch() {
        QFETCH(bool, automatic);
        const QString subId =
            importSubscription(QStringLiteral("/none"),
                               {link(QStringLiteral("A"), 6601), link(QStringLiteral("B"), 6602)});
        QStringList failing = ids(state().profilesOf(subId));
        if (automatic) {
            await(state().selectAuto(subId));
            // Leaves A failing and B answering, so a replacement exists and still no fallback
            // switch may happen.
            failing.removeLast();
        } else {
            QVERIFY(await(state().importKey(link(QStringLiteral("Mine"), 6600))).ok);
            // Now Mine, A and B all fail, and the standalone server must stay selected without a
            // switch.
            failing << state().selectedProfile()->id();
        }
        setProbeFailures(failing);
        connectAndWait();
        QTest::qWait(1000);
        QCOMPARE(fallbackSwitches(), 0);
        // Broader than the check above: no message of this kind at all, not only none about a
        // switch.
        QCOMPARE(logMessages().filter(QStringLiteral("Автонастройка")).size(), 0);
    }

    void probeLatenciesInCoreAndDirect() {
        const QString subId =
            importSubscription(QStringLiteral("/probe"),
                               {link(QStringLiteral("A"), 6701), link(QStringLiteral("B"), 6702)});
        const QList<Profile> s = state().profilesOf(subId);
        // A standalone server measured directly: a real local listener answers.
        QTcpServer listener;
        // Port 0 lets the system pick a free port, which then goes into the link. Listening is
        // enough for a connection to succeed; the test never has to accept it.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        QVERIFY(await(state().importKey(link(QStringLiteral("Direct"), listener.serverPort()))).ok);
        // Copied now, because selectAuto() below moves the selection away from it.
        const Profile direct = state().selectedProfile().value();
        await(state().selectAuto(subId));
        setProbeFailures({s[1].id()});
        connectAndWait();

        // One call covers both ways: A and B are in the running core, while Direct is not and is
        // measured from outside it.
        await(state().probeLatencies(state().profiles()));
        const QMap<QString, int> latencies = state().latencyMs();
        QVERIFY(latencies.value(s[0].id(), -2) >= 0);
        // B is on the failure list, and a failed probe is recorded as -1 and not left out.
        QCOMPARE(latencies.value(s[1].id(), -2), -1);
        QVERIFY(latencies.value(direct.id(), -2) >= 0);
        // The probing mark must be cleared for the failed server as well as for those that
        // answered.
        for (const Profile& profile : state().profiles()) {
            QVERIFY(!state().isProbing(profile.id()));
        }
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop for signals and sockets
// without needing a display.
QTEST_GUILESS_MAIN(TestAppStateTunnel)
#include "tst_app_state_tunnel.moc"
