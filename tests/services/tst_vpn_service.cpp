// The VPN service over the real desktop engine and the stand-in core: the start guard, the
// in-core server switch and its fallbacks to a restart, pinning, adoption and stopping.
#include "service_fixture.h"

#include "features/profiles/profile_factory.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "storage/kv_store.h"
#include "utils/json.h"
#include "vpn_service_test_access.h"

#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace std::chrono_literals;
using namespace ServiceFixture;

namespace {

// A profile the outbound builder cannot turn into an outbound: it is left out of the core's
// configuration, so a session of it and one usable server runs without a balancer.
Profile unbuildable() {
    return Profile(QStringLiteral("s1-broken"), QStringLiteral("Broken"), ProfileProtocol::vless,
                   QStringLiteral("127.0.0.1"), 1, std::nullopt, false, QString(), std::nullopt,
                   std::nullopt, std::nullopt, QStringLiteral("s1"));
}

// Routing stays at its defaults and no provider profile is set, so tests differ only in servers
// and selection. The selection is a profile id, the same string selectServer() takes; std::nullopt
// means no server is chosen.
VpnSession session(QList<Profile> profiles, std::optional<QString> selected) {
    return VpnSession(std::move(profiles), std::move(selected), std::nullopt, RoutingSettings());
}

} // namespace

class TestVpnService : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    // Declared before _vpn: members go in reverse order, so the directory is still there if a
    // service is destroyed together with the test object.
    QTemporaryDir _dir;
    // Filled once in initTestCase() and handed to every service, so consecutive services share the
    // same paths. A test has to leave its core stopped before the next one starts.
    XrayEngineSettings _settings;
    // A service of its own for every test: nothing a test leaves behind reaches the next.
    std::unique_ptr<VpnService> _vpn;

    // Valid only between init() and cleanup(). A test that resets _vpn must put a new service in
    // its place before it returns, because cleanup() dereferences it again.
    VpnService& vpn() { return *_vpn; }

private slots:
    void initTestCase() {
        // Set before KvStore::init(), so that anything reading the variable there already gets the
        // temporary directory.
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
        keepGeoMirrorsLocal();
        L10n::instance().setLanguage(AppLanguage::en);
        _settings = engineSettings(_dir.path());
    }

    void init() {
        _vpn = std::make_unique<VpnService>(_settings);
        // The log buffer is shared by the whole process and the tests count exact numbers of
        // lines, so each one has to begin with an empty buffer.
        vpnLogBuffer().clear();
    }

    void cleanup() {
        // Awaited while the service still exists; it also succeeds when the test never created an
        // engine, as the first test checks.
        await(vpn().stopVpn());
        // The last "stopped" travels through two queued hops; let it arrive here, not in the
        // next test.
        drainEvents();
        _vpn.reset();
    }

    // A new service has no engine until something attaches or starts.
    void stopWithoutEngineClearsTheSession() {
        QVERIFY(!vpn().engine());
        QCOMPARE(failureOf(vpn().stopVpn()), std::nullopt);
        QVERIFY(!vpn().current());
        QVERIFY(vpn().runningTags().isEmpty());
        // Even "auto", which names no particular server, is refused while nothing runs.
        QCOMPARE(failureOf(vpn().selectServer(QStringLiteral("auto"))),
                 QStringLiteral("Туннель не запущен"));
    }

    void secondStartWhileStartingIsSkipped() {
        const VpnSession one = session({server(QStringLiteral("A"))}, std::nullopt);
        bool firstDone = false;
        std::exception_ptr firstError;
        // Not awaited: capture() hands control back at the first suspension, so the start is still
        // in flight on the next line. The error and the done flag are written through pointers,
        // hence they are declared before the task.
        QCoro::Task<> first =
            TestSupport::detail::capture(vpn().startSession(one), &firstError, &firstDone);
        QVERIFY(vpn().isStarting());
        // The second start counts as a success, not a failure: it returns without an error and
        // leaves only the "skipped" line behind.
        QCOMPARE(failureOf(vpn().startSession(one)), std::nullopt);
        QCOMPARE(infoCount(QStringLiteral("startSession skipped: already starting")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 10000);
        QVERIFY(!firstError);
        // A single build line shows that the skipped start got no further than the guard. The
        // pattern is needed because the length in the message varies.
        QCOMPARE(
            int(logMessages()
                    .filter(QRegularExpression(QStringLiteral("^ℹ Config built, length=\\d+$")))
                    .size()),
            1);
        QCOMPARE(infoCount(QStringLiteral("VPN start completed")), 1);
        QVERIFY(!vpn().isStarting());
        QVERIFY(vpn().current());
        QVERIFY(vpn().connectedAt());
    }

    void failedStartIsLoggedAndLeavesNoSession() {
        // The only profile yields no outbound, so nothing is left to run and the start fails as a
        // whole. With one usable server beside it, the same profile is merely left out.
        QCOMPARE(failureOf(vpn().startSession(session({unbuildable()}, std::nullopt))),
                 QStringLiteral("Ни один сервер не удалось собрать для Xray"));
        QCOMPARE(errorCount(QStringLiteral("startSession failed")), 1);
        QVERIFY(!vpn().current());
        // The starting flag must drop on the failure path too, otherwise the guard would skip
        // every later start.
        QVERIFY(!vpn().isStarting());
    }

    // A start and a reload write the configuration once, built with the engine's own parts:
    // it is what the engine makes of the session's text (its log file in, the geo rules of
    // the LAN and ads switches out, since this engine's data files are missing).
    void startAndReloadWriteTheEnginesForm() {
        const QList<Profile> profiles{server(QStringLiteral("A"), 443),
                                      server(QStringLiteral("B"), 444)};
        const VpnSession first(profiles, std::nullopt, std::nullopt,
                               RoutingSettings(RoutingMode::subscription, true, true, true));
        // Differs from the first session in the selection alone, which is enough to need a
        // configuration of its own.
        const VpnSession second = first.copyWith(profiles.last().id());
        for (const VpnSession& next : {first, second}) {
            vpnLogBuffer().clear();
            // The first pass finds no session and starts; the second finds the first one running
            // and reloads.
            if (!vpn().engine() || !vpn().current()) {
                QCOMPARE(failureOf(vpn().startSession(next)), std::nullopt);
            } else {
                QCOMPARE(failureOf(vpn().reloadSession(next)), std::nullopt);
            }
            XrayDesktopEngine* engine = vpn().engine();
            const QByteArray written = TestSupport::readAll(engine->configPath());
            // The path is searched for as a JSON string, quotes and escapes included, since that
            // is how it stands in the file.
            const std::string errorLog =
                Json(QDir::toNativeSeparators(engine->errorLogPath()).toStdString()).dump();
            QVERIFY(written.contains(QByteArray::fromStdString(errorLog)));
            // Stripping works entry by entry: the geo entry of the LAN rules is gone, while the
            // plain domain entry stays.
            QVERIFY(!written.contains("geoip:private"));
            QVERIFY(written.contains("domain:home.arpa"));
            QCOMPARE(infoCount(QStringLiteral(
                         "Гео-файлов нет: подключаемся без geosite/geoip-правил, докачаем в фоне")),
                     1);
            // init() writes to the same configPath(), so the service's own bytes had to be read
            // into "written" before this point.
            const QString text = await(buildSessionConfigJson(next));
            await(engine->init(text));
            QCOMPARE(TestSupport::readAll(engine->configPath()), written);
        }
        // The log was cleared at the top of the second pass, so this counts the reload alone.
        QCOMPARE(infoCount(QStringLiteral("reloadSession done")), 1);
    }

    void startPinsTheSelectionOnlyWithSeveralServers_data() {
        QTest::addColumn<int>("servers");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("one of three selected → pinned") << 3 << true;
        QTest::newRow("a single server → no balancer command") << 1 << false;
    }
    void startPinsTheSelectionOnlyWithSeveralServers() {
        QFETCH(int, servers);
        QFETCH(bool, pinned);
        QList<Profile> profiles;
        for (int i = 0; i < servers; ++i) {
            // Each server gets a port of its own: with three servers S0, S1 and S2 take 443, 444
            // and 445, and S2 is the one selected.
            profiles << server(QStringLiteral("S%1").arg(i), 443 + i);
        }
        const QString selected = profiles.last().id();
        QCOMPARE(failureOf(vpn().startSession(session(profiles, selected))), std::nullopt);
        QCOMPARE(vpn().runningTags(), session(profiles, selected).tags());
        // The pins are keyed by the balancer's tag. With a single server the key is absent, and
        // the missing value reads as an empty string, which equals QString().
        QCOMPARE(pins().value(QStringLiteral("auto")).toString(), pinned ? selected : QString());
        QCOMPARE(errorCount(QStringLiteral("Закрепление сервера ") + selected), 0);
    }

    void selectServerInsideTheCore_data() {
        QTest::addColumn<QString>("tag");
        QTest::newRow("a server → pinned, selected") << QStringLiteral("second");
        QTest::newRow("auto → reset flag, no selection") << QStringLiteral("auto");
    }
    void selectServerInsideTheCore() {
        QFETCH(QString, tag);
        const QList<Profile> profiles{server(QStringLiteral("A"), 443),
                                      server(QStringLiteral("B"), 444)};
        // The data rows are written before any profile exists, so "second" stands for the id of
        // server B, which is only known here.
        const QString target = tag == QLatin1String("second") ? profiles[1].id() : tag;
        // Starting with A pinned makes both rows a visible change: to B in one, to no pin in the
        // other.
        QCOMPARE(failureOf(vpn().startSession(session(profiles, profiles[0].id()))), std::nullopt);
        QCOMPARE(pins().value(QStringLiteral("auto")).toString(), profiles[0].id());
        const qint64 pid = corePid(*vpn().engine());

        QCOMPARE(failureOf(vpn().selectServer(target)), std::nullopt);
        QCOMPARE(infoCount(QStringLiteral("selectServer без перезапуска: ") + target), 1);
        QCOMPARE(vpn().current()->selectedId(),
                 target == QLatin1String("auto") ? std::nullopt : std::optional<QString>(target));
        QCOMPARE(pins().value(QStringLiteral("auto")).toString(),
                 target == QLatin1String("auto") ? QString() : target);
        // No restart: the same core process runs on.
        QCOMPARE(corePid(*vpn().engine()), pid);
        QCOMPARE(infoCount(QStringLiteral("reloadSession done")), 0);
    }

    void selectServerReloadsWhenTheCoreCannotSwitch_data() {
        QTest::addColumn<bool>("withUnbuildable");
        QTest::newRow("one server → always a reload") << false;
        QTest::newRow("no balancer in the core → API fails, reload") << true;
    }
    void selectServerReloadsWhenTheCoreCannotSwitch() {
        QFETCH(bool, withUnbuildable);
        // In both rows the core gets one usable server and hence no balancer. The service,
        // however, counts the session's profiles: with one it reloads at once, with two it tries
        // the API first and falls back when that fails.
        QList<Profile> profiles{server(QStringLiteral("A"))};
        if (withUnbuildable) {
            profiles << unbuildable();
        }
        const QString tag = profiles[0].id();
        QCOMPARE(failureOf(vpn().startSession(session(profiles, std::nullopt))), std::nullopt);
        const qint64 pid = corePid(*vpn().engine());

        QCOMPARE(failureOf(vpn().selectServer(tag)), std::nullopt);
        // The failed API call is logged but not passed on, since the reload then completes the
        // switch.
        QCOMPARE(errorCount(QStringLiteral("selectServer через API не удался, перезапуск")),
                 withUnbuildable ? 1 : 0);
        QCOMPARE(infoCount(QStringLiteral("reloadSession done")), 1);
        QCOMPARE(infoCount(QStringLiteral("selectServer: ") + tag), 1);
        QCOMPARE(vpn().current()->selectedId(), std::optional<QString>(tag));
        // A different pid proves that the core was really restarted.
        QVERIFY(corePid(*vpn().engine()) != pid);
    }

    void adoptionComparesTagsAsSets() {
        const QList<Profile> profiles{server(QStringLiteral("A"), 443),
                                      server(QStringLiteral("B"), 444),
                                      server(QStringLiteral("C"), 445)};
        QCOMPARE(failureOf(vpn().startSession(session(profiles, std::nullopt))), std::nullopt);
        // Drops only the remembered session; the core keeps running with its three tags, which is
        // the state adoption is meant for.
        VpnServiceTestAccess::forgetSession(vpn());

        // Two of the three running servers are not a match, and a refused offer must leave no
        // session behind.
        QVERIFY(!vpn().adoptSession(session({profiles[0], profiles[1]}, std::nullopt)));
        QVERIFY(!vpn().current());
        // The same three servers in another order do match, and the offer's own selection is taken
        // over.
        QVERIFY(
            vpn().adoptSession(session({profiles[2], profiles[0], profiles[1]}, profiles[2].id())));
        QCOMPARE(vpn().current()->selectedId(), std::optional<QString>(profiles[2].id()));
        QCOMPARE(infoCount(QStringLiteral("adoptSession: 3 серверов")), 1);
        // With a session in place, every offer is accepted without replacing it.
        QVERIFY(vpn().adoptSession(session({profiles[0]}, std::nullopt)));
        // Still the three adopted profiles, although the last offer held only one.
        QCOMPARE(vpn().current()->profiles().size(), 3);
    }

    // The engine belongs to its service: a service that goes takes its core with it, and a
    // start still running when it goes ends with a failure rather than touching it.
    void aServiceThatGoesEndsItsCore() {
        QCOMPARE(
            failureOf(vpn().startSession(session({server(QStringLiteral("A"))}, std::nullopt))),
            std::nullopt);
        const qint64 pid = corePid(*vpn().engine());
        // Pid and path are copied now, because the engine that knows them goes with the service.
        const QString pidFile = vpn().engine()->pidFilePath();
        QVERIFY(pid > 0);
        _vpn.reset();
        QVERIFY(!QFile::exists(pidFile));
        // Signal 0 delivers nothing and only asks whether the process exists. The wait allows for
        // a process that takes a moment to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 5000);

        _vpn = std::make_unique<VpnService>(_settings);
        bool done = false;
        std::exception_ptr error;
        QCoro::Task<> start = TestSupport::detail::capture(
            vpn().startSession(session({server(QStringLiteral("A"))}, std::nullopt)), &error,
            &done);
        QVERIFY(vpn().isStarting());
        // Destroys the service while its start is suspended. The coroutine must still finish, with
        // an error, so done turns true in either case and the error is checked separately.
        _vpn.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const StateError& failure) {
            QCOMPARE(failure.message(), QStringLiteral("Движок закрыт"));
        }
        // cleanup() expects a service to stop.
        _vpn = std::make_unique<VpnService>(_settings);
    }

    void streamsOutliveRebindsAndAnEndForgetsTheSession() {
        // One spy on the service sees both engine runs, so listeners need not reconnect after a
        // reload.
        QSignalSpy statuses(&vpn(), &VpnService::statusStream);
        const VpnSession one = session({server(QStringLiteral("A"))}, std::nullopt);
        QCOMPARE(failureOf(vpn().startSession(one)), std::nullopt);
        QCOMPARE(failureOf(vpn().reloadSession(one)), std::nullopt);
        // The start gives the first two states and the reload the other four: down, then up again.
        QTRY_COMPARE(statusNames(statuses), (QStringList{"starting", "started", "stopping",
                                                         "stopped", "starting", "started"}));
        QVERIFY(vpn().current());
        // The core ends on its own: the session goes with it.
        const qint64 pid = corePid(*vpn().engine());
        ::kill(pid_t(pid), SIGKILL);
        // The spy is never cleared, so the last state was "started" before the kill. The exit is
        // noticed asynchronously, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(statusNames(statuses).last(), QStringLiteral("stopped"), 5000);
        QVERIFY(!vpn().current());
        QVERIFY(vpn().runningTags().isEmpty());
        QVERIFY(!vpn().connectedAt());
    }
};

QTEST_GUILESS_MAIN(TestVpnService)
#include "tst_vpn_service.moc"
