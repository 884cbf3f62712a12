// The environment every test runs in keeps to this machine: the endpoints point at loopback,
// a built-in endpoint aborts instead of being used, and the preloaded guard stops
// connections and lookups past loopback (in the test programs and in their children). And
// the fixed-port lock can be shared by the runs of different users.
#include "config/build_settings.h"
#include "core_fixture.h"
#include "test_support.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace {

struct Probe {
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs net_probe with this test's environment, changed by `set` and `unset`.
Probe runProbe(const QStringList& args, const QProcessEnvironment& set = {},
               const QStringList& unset = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset) {
        env.remove(name);
    }
    env.insert(set);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(TestSupport::helperProgram(QStringLiteral("net_probe")), args);
    Probe probe;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        probe.err = "net_probe did not finish";
        return probe;
    }
    probe.crashed = process.exitStatus() == QProcess::CrashExit;
    probe.exitCode = process.exitCode();
    probe.out = process.readAllStandardOutput();
    probe.err = process.readAllStandardError();
    return probe;
}

} // namespace

class TestTestEnvironment : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    // A guard log of the test's own, so that refusals provoked here stay out of the suite's.
    QProcessEnvironment ownLog() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TEKO_NETWORK_GUARD_LOG"),
                   _dir.filePath(QStringLiteral("guard.log")));
        return env;
    }

private slots:
    void init() { QFile::remove(_dir.filePath(QStringLiteral("guard.log"))); }

    void everyEndpointPointsAtLoopback() {
        for (const BuildSettings::Endpoint* endpoint : BuildSettings::endpoints) {
            const QString value = BuildSettings::value(*endpoint);
            const QUrl url(value);
            const QString host = url.host().isEmpty() ? value : url.host();
            QVERIFY2(QHostAddress(host).isLoopback(),
                     qPrintable(QLatin1String(endpoint->name) + u' ' + value));
        }
    }

    void builtInEndpoints_data() {
        QTest::addColumn<QByteArray>("name");
        for (const BuildSettings::Endpoint* endpoint : BuildSettings::endpoints) {
            QTest::newRow(endpoint->name) << QByteArray(endpoint->name);
        }
    }

    // An override is used as given; without one, the built-in value only outside a test
    // environment: inside one the program aborts and names the variable.
    void builtInEndpoints() {
        QFETCH(QByteArray, name);
        const QString variable = QStringLiteral("TEKO_") + QString::fromLatin1(name);
        const QStringList args{QStringLiteral("endpoint"), QString::fromLatin1(name)};

        QProcessEnvironment overridden;
        overridden.insert(variable, QStringLiteral("http://127.0.0.1:1/given"));
        const Probe given = runProbe(args, overridden);
        QCOMPARE(given.exitCode, 0);
        QCOMPARE(given.out, QByteArray("http://127.0.0.1:1/given\n"));

        const Probe refused = runProbe(args, {}, {variable});
        QVERIFY2(refused.crashed, refused.out.constData());
        QVERIFY2(refused.err.contains(variable.toLatin1() + " is not set in a test environment"),
                 refused.err.constData());
        QVERIFY(refused.out.isEmpty());

        const Probe outside = runProbe(
            args, {}, {variable, QString::fromLatin1(BuildSettings::testEnvironmentVariable)});
        QCOMPARE(outside.exitCode, 0);
        const auto* endpoint =
            *std::find_if(std::begin(BuildSettings::endpoints), std::end(BuildSettings::endpoints),
                          [&](const BuildSettings::Endpoint* e) { return name == e->name; });
        QCOMPARE(outside.out, QByteArray(endpoint->defaultValue) + '\n');
    }

    void guard_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("refusal"); // empty: allowed
        // A TCP connection to the broadcast address is rejected by the kernel itself, so the
        // row sends nothing even where the guard would let it through.
        QTest::newRow("connection past loopback")
            << QStringList{u"connect"_qs, u"255.255.255.255"_qs, u"9"_qs}
            << QByteArray("connect to 255.255.255.255:9");
        QTest::newRow("lookup of an outside name")
            << QStringList{u"lookup"_qs, u"guard-check.invalid"_qs}
            << QByteArray("look up guard-check.invalid");
        QTest::newRow("lookup of localhost")
            << QStringList{u"lookup"_qs, u"localhost"_qs} << QByteArray();
        QTest::newRow("connection on loopback")
            << QStringList{u"connect"_qs, u"127.0.0.1"_qs, u"<port>"_qs} << QByteArray();
    }

    void guard() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, refusal);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        args.replaceInStrings(u"<port>"_qs, QString::number(server.serverPort()));
        const Probe probe = runProbe(args, ownLog());
        const QByteArray log = TestSupport::readAll(_dir.filePath(QStringLiteral("guard.log")));
        if (refusal.isEmpty()) {
            QVERIFY2(!probe.crashed && probe.exitCode == 0, probe.err.constData());
            QVERIFY2(log.isEmpty(), log.constData());
            if (args.first() == u"lookup"_qs) {
                QVERIFY2(probe.out.contains("127.0.0.1") || probe.out.contains("::1"),
                         probe.out.constData());
            } else {
                QCOMPARE(probe.out, QByteArray("connected\n"));
            }
            return;
        }
        QVERIFY2(probe.crashed, probe.out.constData());
        const QByteArray line = "network guard: net_probe (pid ";
        QVERIFY2(probe.err.contains(line) &&
                     probe.err.contains(" tried to " + refusal + "; tests stay on loopback"),
                 probe.err.constData());
        QVERIFY2(log.startsWith(line) && log.contains(refusal) && log.count('\n') == 1,
                 log.constData());
    }

    // The lock file is made for everyone whatever the umask, so that a later run by another
    // user can open it; an existing file it cannot write is still good for the lock.
    void fixedPortsLockFile_data() {
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::newRow("created under umask 022") << -1;
        QTest::newRow("left 0644 by an older run") << 0644;
        QTest::newRow("read-only") << 0444;
    }

    void fixedPortsLockFile() {
        QFETCH(int, existingMode);
        const QByteArray path =
            _dir.filePath(QStringLiteral("ports-%1.lock").arg(existingMode)).toLocal8Bit();
        if (existingMode >= 0) {
            TestSupport::writeFile(QString::fromLocal8Bit(path), {});
            QCOMPARE(::chmod(path.constData(), mode_t(existingMode)), 0);
        }
        const mode_t oldMask = ::umask(022);
        {
            CoreFixture::FixedPortsLock lock(path.constData(), 0);
            // Held: a second open description of the file cannot take it.
            QString error;
            const int other = CoreFixture::openSharedLockFile(path.constData(), &error);
            QVERIFY2(other >= 0, qPrintable(error));
            QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
            ::close(other);
        }
        ::umask(oldMask);
        struct stat info {};
        QCOMPARE(::stat(path.constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), existingMode >= 0 ? existingMode : 0666);
        // Released with its holder.
        QString error;
        const int again = CoreFixture::openSharedLockFile(path.constData(), &error);
        QVERIFY2(again >= 0, qPrintable(error));
        QCOMPARE(::flock(again, LOCK_EX | LOCK_NB), 0);
        ::close(again);
    }

    void fixedPortsLockFileInAMissingFolder() {
        QString error;
        QCOMPARE(
            CoreFixture::openSharedLockFile(
                _dir.filePath(QStringLiteral("no/such.lock")).toLocal8Bit().constData(), &error),
            -1);
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
};

QTEST_GUILESS_MAIN(TestTestEnvironment)
#include "tst_test_environment.moc"
