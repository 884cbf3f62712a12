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

// Takes one engine through many start and stop cycles and looks for anything that adds up over
// time. initTestCase takes the port lock and sets up the store and language before an engine
// exists. Each cycle runs start and stop to their end on the event loop, checks the reported
// states, and notes the times, the core's pid and the number of open files. The collected pids and
// file counts are judged after the last cycle, so a core that outlived its stop is still found.
class TestEngineSoak : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    std::unique_ptr<FixedPortsLock> _portsLock;

private slots:
    void initTestCase() {
        _portsLock = std::make_unique<FixedPortsLock>();
        // The data folder is set before KvStore::init(), so the store is opened with the temporary
        // folder already in place.
        qputenv("TEKO_DATA_DIR", _data.path().toLocal8Bit());
        KvStore::init();
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void startStopCycles() {
        // Unset, zero, negative or non-numeric values give 200. A run needs at least five cycles,
        // because the open-file baseline is taken in the fifth (i == 4).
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
        // Created after init, the spy records only what start and stop report.
        QSignalSpy status(&engine, &VpnEngine::statusStream);

        QList<qint64> pids;
        QList<qint64> startMs;
        QList<qint64> stopMs;
        int fdBaseline = -1;
        int fdPeak = 0;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < cycles; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::optional<QString> startFailure = failureOf(engine.start());
            QVERIFY2(!startFailure, qPrintable(QStringLiteral("cycle %1: %2").arg(i).arg(startFailure.value_or(QString()))));
            // restart() returns the time so far and begins again from zero, so the stop is timed
            // without the start.
            startMs << clock.restart();
            // The pid has to be read now, since the file must be gone after the stop.
            pids << TestSupport::readAll(engine.pidFilePath()).trimmed().toLongLong();
            QCOMPARE(failureOf(engine.stop()), std::nullopt);
            stopMs << clock.elapsed();
            QTRY_COMPARE(status.size(), 4);
            QCOMPARE(statusNames(status), (QStringList{"starting", "started", "stopping", "stopped"}));
            status.clear();
            QVERIFY(!QFileInfo::exists(engine.pidFilePath()));
            // The first cycles open what stays open for the process's life (network threads,
            // the loopback interface list); growth is measured from there.
            if (i == 4) {
                fdBaseline = openFileCount();
            }
            if (i >= 4) {
                fdPeak = std::max(fdPeak, openFileCount());
            }
        }
        const qint64 elapsed = total.elapsed();
        const int leftovers = int(std::count_if(pids.begin(), pids.end(), processAlive));
        // A pid that could not be read counts as 0, so repeated failures would also make this
        // number smaller than the number of cycles.
        const int distinct = int(QSet<qint64>(pids.begin(), pids.end()).size());
        // Sorted, the middle entry serves as the median and the last as the maximum; with 200
        // cycles the median is entry 100.
        std::sort(startMs.begin(), startMs.end());
        std::sort(stopMs.begin(), stopMs.end());
        const int fdEnd = openFileCount();
        qInfo("soak: %d cycles in %lld ms; start median %lld ms, max %lld ms; stop median %lld ms, max %lld ms",
              cycles, elapsed, startMs.at(startMs.size() / 2), startMs.last(), stopMs.at(stopMs.size() / 2),
              stopMs.last());
        qInfo("soak: %d distinct core pids, %d still running; pid file present: %s; open files after cycle 5: %d, "
              "peak %d, at the end %d",
              distinct, leftovers, QFileInfo::exists(engine.pidFilePath()) ? "yes" : "no", fdBaseline, fdPeak, fdEnd);
        QCOMPARE(leftovers, 0);
        QCOMPARE(distinct, cycles);
        // Two extra files are tolerated. A leak of one per cycle would add 195 after the baseline
        // in a run of 200.
        QVERIFY2(fdEnd <= fdBaseline + 2, qPrintable(QStringLiteral("%1 → %2").arg(fdBaseline).arg(fdEnd)));
    }
};

QTEST_GUILESS_MAIN(TestEngineSoak)
#include "tst_engine_soak.moc"
