// 200 sessions started and stopped through the VPN service, as the application state does it:
// every start reports `started`, every stop `stopped`, and nothing is left behind — no core
// process, no pid file, no growing number of open files, no remembered session. Prints its
// figures.
#include "service_fixture.h"

#include "features/profiles/profile_factory.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "storage/kv_store.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

using namespace ServiceFixture;
using namespace std::chrono_literals;

class TestVpnServiceSoak : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
        keepGeoMirrorsLocal();
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void startStopSessions() {
        const int cycles = qEnvironmentVariableIntValue("TEKO_SOAK_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("TEKO_SOAK_CYCLES")
                               : 200;
        // Two servers with the second selected: the balancer, the API and the pin are used
        // on every start, as with a subscription.
        const VpnSession session(
            {server(QStringLiteral("A"), 4431), server(QStringLiteral("B"), 4432)},
            server(QStringLiteral("B"), 4432).id(), std::nullopt, RoutingSettings());
        VpnService vpn(engineSettings(_dir.path()));
        vpn.attach();
        QSignalSpy status(&vpn, &VpnService::statusStream);
        const QString pidFile = vpn.engine()->pidFilePath();

        CoreFixture::SoakRecord soak;
        for (int i = 0; i < cycles; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::optional<QString> startFailure = failureOf(vpn.startSession(session));
            QVERIFY2(
                !startFailure,
                qPrintable(
                    QStringLiteral("cycle %1: %2").arg(i).arg(startFailure.value_or(QString()))));
            const qint64 startMs = clock.restart();
            const qint64 pid = corePid(*vpn.engine());
            QVERIFY(vpn.adoptSession(session)); // the started session is the current one
            QCOMPARE(failureOf(vpn.stopVpn()), std::nullopt);
            const qint64 stopMs = clock.elapsed();
            QTRY_COMPARE(status.size(), 4);
            QCOMPARE(statusNames(status),
                     (QStringList{"starting", "started", "stopping", "stopped"}));
            status.clear();
            QVERIFY(!QFileInfo::exists(pidFile));
            QVERIFY(!vpn.connectedAt());
            soak.add(pid, startMs, stopMs);
        }
        soak.report("service soak", QFileInfo::exists(pidFile));
        QCOMPARE(soak.leftovers(), 0);
        QCOMPARE(soak.distinctPids(), cycles);
        const int fdEnd = TestSupport::openFileCount();
        QVERIFY2(fdEnd <= soak.fdBaseline() + 2,
                 qPrintable(QStringLiteral("%1 → %2").arg(soak.fdBaseline()).arg(fdEnd)));
    }
};

QTEST_GUILESS_MAIN(TestVpnServiceSoak)
#include "tst_vpn_service_soak.moc"
