// tekoctl connect and the end of its core: a core that dies ends the foreground connection
// with a failure, and a client killed outright takes its core along (the core must never
// stay behind with the tunnel up). Real processes: tekoctl and the stand-in core.
#include "core_fixture.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace CoreFixture;

class TestTekoctlConnect : public QObject {
    Q_OBJECT
    FixedPortsLock _ports;
    QTemporaryDir _dir;
    QTcpServer _server; // the imported server's address; the stand-in never dials it
    QProcessEnvironment _env;

    QString dataDir() const { return _dir.filePath(QStringLiteral("data")); }
    QString pidFile() const { return QDir(dataDir()).filePath(QStringLiteral("xray/xray.pid")); }

    // Runs one command to its end. The data folder is the same one startConnection passes, so what
    // is imported here is what connect finds.
    TestSupport::ProcessResult tekoctl(const QStringList& args) {
        return TestSupport::run(TestSupport::tekoctlPath(),
                                QStringList{QStringLiteral("--data-dir"), dataDir()} + args, {},
                                _env);
    }

    // A running `tekoctl connect` with its output collected as it comes.
    struct Connection {
        QProcess process;
        // Output is only ever appended, so a check can span text that arrived in several reads.
        QByteArray out;
        QByteArray err;

        // Polls while the event loop runs and searches all output so far, so a needle split over
        // two reads is still found. Error output is drained as well, which lets a failed wait show
        // it. Answers false when the time is up.
        bool waitFor(const QByteArray& needle, int ms = 15000) {
            return QTest::qWaitFor(
                [this, &needle] {
                    out += process.readAllStandardOutput();
                    err += process.readAllStandardError();
                    return out.contains(needle);
                },
                ms);
        }
    };

    void startConnection(Connection& connection, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Later inserts replace earlier ones: the system's variables first, then those of the
        // class, then the test's own.
        env.insert(_env);
        env.insert(extra);
        connection.process.setProcessEnvironment(env);
        connection.process.start(
            TestSupport::tekoctlPath(),
            {QStringLiteral("--data-dir"), dataDir(), QStringLiteral("connect")});
        QVERIFY(connection.process.waitForStarted());
    }

private slots:
    void initTestCase() {
        installCore(_dir.filePath(QStringLiteral("core")));
        // Port 0 lets the system choose a free port; the link below takes the real number from
        // serverPort().
        QVERIFY(_server.listen(QHostAddress::LocalHost, 0));
        _env.insert(QStringLiteral("TEKO_CORE_DIR"), _dir.filePath(QStringLiteral("core")));
        _env.insert(QStringLiteral("TEKO_GEO_MIRROR_PRIMARY"), QString::fromLatin1(localGeoMirror));
        _env.insert(QStringLiteral("TEKO_GEO_MIRROR_SECONDARY"),
                    QString::fromLatin1(localGeoMirror));
        _env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The tests compare English status and error lines, so the language is stored before the
        // first connection.
        QCOMPARE(tekoctl({QStringLiteral("language"), QStringLiteral("en")}).exitCode, 0);
        const QString link =
            QStringLiteral(
                "vless://"
                "11111111-2222-3333-4444-555555555555@127.0.0.1:%1?security=none&type=tcp#A")
                .arg(_server.serverPort());
        QCOMPARE(tekoctl({QStringLiteral("import"), link}).exitCode, 0);
    }

    void coreThatDiesEndsTheConnection() {
        Connection connection;
        QProcessEnvironment dies;
        // The 3 is the exit code that the error message checked below has to name.
        dies.insert(QStringLiteral("FAKE_XRAY_EXIT"), QStringLiteral("3:800"));
        startConnection(connection, dies);
        const auto cleanUp = qScopeGuard([&connection] {
            if (connection.process.state() != QProcess::NotRunning) {
                connection.process.kill();
                connection.process.waitForFinished(5000);
            }
        });
        QVERIFY2(connection.waitFor("status: connected\n"), connection.err.constData());
        // By itself: no signal, no input.
        QVERIFY2(connection.process.waitForFinished(10000), connection.out.constData());
        // waitFor stopped reading at the connected status, so the lines printed after it are
        // fetched here.
        connection.out += connection.process.readAllStandardOutput();
        QCOMPARE(connection.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(connection.process.exitCode(), 1);
        QVERIFY2(connection.out.contains(
                     "error: Xray exited with code 3. Make sure Teko VPN is running as "
                     "administrator.\n"),
                 connection.out.constData());
        // Matching both lines as one text also proves that no other line came between them.
        QVERIFY2(connection.out.contains("status: connected\nstatus: disconnected\n"),
                 connection.out.constData());
    }

    void killedClientTakesItsCoreAlong() {
        Connection connection;
        startConnection(connection);
        qint64 corePid = 0;
        // corePid is captured by reference because it is still 0 here and is filled in later. The
        // test for more than 0 matters, since kill() with pid 0 signals the caller's own process
        // group.
        const auto cleanUp = qScopeGuard([&] {
            // A core left behind would hold the fixed ports for every later test.
            if (corePid > 0 && processAlive(corePid)) {
                ::kill(pid_t(corePid), SIGKILL);
            }
            if (connection.process.state() != QProcess::NotRunning) {
                connection.process.kill();
                connection.process.waitForFinished(5000);
            }
        });
        QVERIFY2(connection.waitFor("status: connected\n"), connection.err.constData());
        corePid = TestSupport::readAll(pidFile()).trimmed().toLongLong();
        // toLongLong() gives 0 for text that is not a number, so an empty pid file stops the test
        // here.
        QVERIFY(corePid > 0);
        QVERIFY(processAlive(corePid));

        // No clean-up code of the client runs.
        ::kill(pid_t(connection.process.processId()), SIGKILL);
        QVERIFY(connection.process.waitForFinished(5000));
        // The core may end a moment after its client, so its end is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(corePid), 5000);
    }
};

QTEST_GUILESS_MAIN(TestTekoctlConnect)
#include "tst_tekoctl_connect.moc"
