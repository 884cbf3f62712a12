// The lock between processes that the settings store and the single-instance claim take: it
// keeps every other holder out while held (in this process as in another), a lock file left
// behind is no lock, and a holder that is killed lets go at once.
#include "platform/process_lock.h"
#include "storage/kv_store.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

class TestProcessLock : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    QString lockPath() const { return _dir.filePath(QStringLiteral("teko_store.json.lock")); }

private slots:
    void init() { QFile::remove(lockPath()); }

    void heldLockKeepsOthersOut() {
        ProcessLock first(lockPath());
        ProcessLock second(lockPath());
        QCOMPARE(first.lock(0ms), ProcessLock::Outcome::locked);
        QVERIFY(first.isLocked());
        QCOMPARE(second.lock(0ms), ProcessLock::Outcome::busy);

        QElapsedTimer waited;
        waited.start();
        QCOMPARE(second.lock(200ms), ProcessLock::Outcome::busy);
        QVERIFY2(waited.elapsed() >= 190, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!second.isLocked());

        // Let go, the file goes with it, and the next one takes it at once.
        first.unlock();
        QVERIFY(!first.isLocked());
        QVERIFY(!QFileInfo::exists(lockPath()));
        QCOMPARE(second.lock(0ms), ProcessLock::Outcome::locked);
    }

    // A waiter asks again until the holder (here another thread) lets go, and then has it.
    void waiterTakesItOnceLetGo() {
        std::atomic<bool> held{false};
        std::thread holder([this, &held] {
            ProcessLock first(lockPath());
            if (first.lock(0ms) != ProcessLock::Outcome::locked) {
                return;
            }
            held = true;
            std::this_thread::sleep_for(150ms);
        });
        QTRY_VERIFY(held);
        ProcessLock second(lockPath());
        QElapsedTimer waited;
        waited.start();
        const ProcessLock::Outcome outcome = second.lock(2000ms);
        const qint64 elapsed = waited.elapsed();
        holder.join();
        QCOMPARE(outcome, ProcessLock::Outcome::locked);
        QVERIFY2(elapsed >= 50 && elapsed < 1000, qPrintable(QString::number(elapsed)));
    }

    void leftLockFileIsNoLock_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a lock file of a process that is gone")
            << QByteArray("999999\nteko_vpn\nsomehost\n");
        QTest::newRow("anything") << QByteArray("\x01\x02 not a lock\n");
    }

    void leftLockFileIsNoLock() {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps QLockFile, which takes over a file it cannot read only when old");
#endif
        QFETCH(QByteArray, content);
        QFile left(lockPath());
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(content);
        left.close();
        ProcessLock lock(lockPath());
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(lock.lock(2000ms), ProcessLock::Outcome::locked);
        QVERIFY2(waited.elapsed() < 100, qPrintable(QString::number(waited.elapsed())));
    }

    // A writer of the store is killed in the middle of its work (it takes the store's lock for
    // every change, so it most likely holds it then): the lock is free at once.
    void killedHolderLetsGo() {
        const QString store = _dir.filePath(QStringLiteral("teko_store.json"));
        QProcess writer;
        writer.start(TestSupport::helperProgram(QStringLiteral("store_writer")), {store});
        QVERIFY(writer.waitForReadyRead(10000));
        QCOMPARE(writer.readLine(), QByteArray("ready\n"));
        QTest::qWait(50);
        writer.kill();
        QVERIFY(writer.waitForFinished(5000));

        ProcessLock lock(KvStore::open(store, {})->lockPath());
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(lock.lock(2000ms), ProcessLock::Outcome::locked);
        QVERIFY2(waited.elapsed() < 100, qPrintable(QString::number(waited.elapsed())));
    }

    void missingFolderFails() {
        ProcessLock lock(_dir.filePath(QStringLiteral("no/such/folder/x.lock")));
        QCOMPARE(lock.lock(0ms), ProcessLock::Outcome::failed);
        QVERIFY(!lock.isLocked());
    }
};

QTEST_GUILESS_MAIN(TestProcessLock)
#include "tst_process_lock.moc"
