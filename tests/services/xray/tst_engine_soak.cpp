// 200 start/stop cycles of the stand-in core through the engine: every start reports
// `started`, every stop `stopped`, and nothing is left behind — no core process, no pid file,
// no growing number of open files. Prints its figures.
#include "engine_fixture.h"

#include "l10n/l10n.h"
#include "storage/kv_store.h"

#include <QElapsedTimer>

#include <memory>

#include <algorithm>

using namespace EngineFixture;
using namespace std::chrono_literals;

// One long test over a single engine: each cycle starts the core, reads its pid while the pid file
// still exists, stops it and checks the status stream, and a SoakRecord gathers the figures judged
// after the loop.
class TestEngineSoak : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    std::unique_ptr<FixedPortsLock> _portsLock;

private slots:
    void initTestCase() {
        // Kept in a member so that it outlives this function and covers the whole soak.
        _portsLock = std::make_unique<FixedPortsLock>();
        keepGeoMirrorsLocal();
        qputenv("TEKO_DATA_DIR", _data.path().toLocal8Bit());
        KvStore::init();
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void startStopCycles() {
        // Unset, zero, negative or non-numeric text all fall back to 200.
        const int cycles = qEnvironmentVariableIntValue("TEKO_SOAK_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("TEKO_SOAK_CYCLES")
                               : 200;
        QTemporaryDir dir;
        XrayEngineSettings settings;
        settings.appSupportDir = dir.filePath(QStringLiteral("support"));
        settings.coreDir = dir.filePath(QStringLiteral("core"));
        settings.readyPollInterval = 50ms; // the product's 250 ms would only slow the soak
        installCore(settings.coreDir);
        XrayDesktopEngine engine(settings);
        EngineFixture::await(engine.init(QString::fromUtf8(config())));
        // Attached after init(), so nothing emitted while initialising counts towards the first
        // cycle's four signals.
        QSignalSpy status(&engine, &VpnEngine::statusStream);

        CoreFixture::SoakRecord soak;
        for (int i = 0; i < cycles; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::optional<QString> startFailure = failureOf(engine.start());
            QVERIFY2(
                !startFailure,
                qPrintable(
                    QStringLiteral("cycle %1: %2").arg(i).arg(startFailure.value_or(QString()))));
            const qint64 startMs = clock.restart();
            // Read before stop(), which must remove the file; text that is no number would give
            // pid 0.
            const qint64 pid = TestSupport::readAll(engine.pidFilePath()).trimmed().toLongLong();
            QCOMPARE(failureOf(engine.stop()), std::nullopt);
            const qint64 stopMs = clock.elapsed();
            QTRY_COMPARE(status.size(), 4);
            QCOMPARE(statusNames(status),
                     (QStringList{"starting", "started", "stopping", "stopped"}));
            // Without this the second cycle would hold eight signals and the comparison with four
            // would fail.
            status.clear();
            QVERIFY(!QFileInfo::exists(engine.pidFilePath()));
            soak.add(pid, startMs, stopMs);
        }
        soak.report("soak", QFileInfo::exists(engine.pidFilePath()));
        QCOMPARE(soak.leftovers(), 0);
        // Each cycle must have run a process of its own; a pid seen twice lowers the count.
        QCOMPARE(soak.distinctPids(), cycles);
        const int fdEnd = TestSupport::openFileCount();
        // Two more than the baseline are tolerated: 20 may become 22, not 23.
        QVERIFY2(fdEnd <= soak.fdBaseline() + 2,
                 qPrintable(QStringLiteral("%1 → %2").arg(soak.fdBaseline()).arg(fdEnd)));
    }
};

QTEST_GUILESS_MAIN(TestEngineSoak)
#include "tst_engine_soak.moc"
