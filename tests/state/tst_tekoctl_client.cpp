// tekoctl as a client, end to end: a subscription from a local server, the list, latency,
// a foreground connection through the stand-in core with a server switch inside it, and a
// clean disconnect on SIGTERM.
#include "service_fixture.h"

#include "http_test_server.h"
#include "test_support.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QString link(const QString& name, int port) {
    return QStringLiteral(
               "vless://"
               "11111111-2222-3333-4444-555555555555@127.0.0.1:%1?security=none&type=tcp#%2")
        .arg(port)
        .arg(name);
}

} // namespace

// Each tekoctl call is a process of its own, so what one command does reaches the next only
// through the data folder. Qt Test runs the slots in the order they are declared; the last one
// uses a folder of its own and does not depend on what endToEnd stored. _ports is constructed
// first and destroyed last, so it outlives the folder and the HTTP server.
class TestTekoctlClient : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    QTemporaryDir _dir;
    HttpTestServer _http;
    QProcessEnvironment _env;

    QString dataDir() const { return _dir.filePath(QStringLiteral("data")); }

    TestSupport::ProcessResult tekoctl(const QStringList& args) {
        return TestSupport::run(TestSupport::tekoctlPath(),
                                QStringList{QStringLiteral("--data-dir"), dataDir()} + args, {},
                                _env);
    }

    // Skipping empty parts drops the piece after the final newline, so the size is the number of
    // non-empty lines printed.
    QStringList lines(const QByteArray& text) {
        return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // The core, the 204 route and the variables must be in place before the first client starts.
    // The language is set in dataDir() for the later calls, whose import message is compared in
    // English.
    void initTestCase() {
        ServiceFixture::installCore(_dir.filePath(QStringLiteral("core")));
        HttpTestServer::Response noContent;
        noContent.status = 204;
        _http.route("/generate_204", noContent);
        _env.insert(QStringLiteral("TEKO_CORE_DIR"), _dir.filePath(QStringLiteral("core")));
        _env.insert(QStringLiteral("TEKO_CONNECTIVITY_CHECK"),
                    _http.url(QStringLiteral("/generate_204")));
        _env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QCOMPARE(tekoctl({QStringLiteral("language"), QStringLiteral("en")}).exitCode, 0);
    }

    void endToEnd() {
        // One server has a real listener for the direct measurement; the other port is closed.
        QTcpServer listener;
        // Port 0 lets the system choose a free port. The kernel completes connections from its
        // backlog, so the listener answers a TCP measurement without an accept in this test.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const int closedPort = 1; // nothing listens on port 1
        HttpTestServer::Response sub;
        sub.body = (link(QStringLiteral("Alpha"), listener.serverPort()) + QLatin1Char('\n') +
                    link(QStringLiteral("Beta"), closedPort))
                       .toUtf8();
        sub.headers.append(qMakePair(QByteArray("profile-title"), QByteArray("Prov")));
        _http.route("/sub", sub);

        const TestSupport::ProcessResult imported =
            tekoctl({QStringLiteral("import"), _http.url(QStringLiteral("/sub"))});
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.out, QByteArray("Subscription “Prov”: 2 servers\n"));
        QCOMPARE(tekoctl({QStringLiteral("import"), QStringLiteral("nonsense")}).exitCode, 1);

        const QStringList listed = lines(tekoctl({QStringLiteral("list")}).out);
        // Two servers and then their subscription; the rejected import just before added nothing.
        QCOMPARE(listed.size(), 3);
        const QStringList alpha = listed[0].split(QLatin1Char('\t'));
        const QStringList beta = listed[1].split(QLatin1Char('\t'));
        const QStringList subLine = listed[2].split(QLatin1Char('\t'));
        // The fields are the selection mark, id, name, protocol and subscription id. alpha[4]
        // turns up again as the second field of the subscription line, which ties the two
        // together.
        QCOMPARE(alpha.size(), 5);
        QCOMPARE(alpha[0], QStringLiteral("*"));
        QCOMPARE(alpha[2], QStringLiteral("Alpha"));
        QCOMPARE(alpha[3], QStringLiteral("VLESS"));
        QCOMPARE(beta[0], QString());
        QCOMPARE(subLine, (QStringList{"sub", alpha[4], "Prov", "2", "-"}));

        const QStringList pinged = lines(tekoctl({QStringLiteral("ping")}).out);
        QCOMPARE(pinged.size(), 2);
        QCOMPARE(pinged[0].section(QLatin1Char('\t'), 0, 0), alpha[1]);
        QVERIFY(pinged[0].section(QLatin1Char('\t'), 1).toInt() >= 0);
        // The line is the id, a tab and the delay; the refused connection to port 1 is reported as
        // -1.
        QCOMPARE(pinged[1], beta[1] + QStringLiteral("\t-1"));

        const TestSupport::ProcessResult config = tekoctl({QStringLiteral("config")});
        QCOMPARE(config.exitCode, 0);
        QVERIFY(config.out.contains("\"balancers\""));

        // The foreground connection.
        QProcess connection;
        // setProcessEnvironment replaces the whole environment, so the system's is copied first
        // and _env inserted over it to win on equal names.
        connection.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(_env);
            return env;
        }());
        connection.start(TestSupport::tekoctlPath(),
                         {QStringLiteral("--data-dir"), dataDir(), QStringLiteral("connect")});
        QVERIFY(connection.waitForStarted());
        // On a failed check the client still gets to stop its core: a killed client would
        // leave the core holding the fixed ports for every later test.
        const auto stopClient = qScopeGuard([&connection] {
            // After an orderly end processId() is 0, and kill(0) would signal the test's whole
            // process group, so the state is checked first.
            if (connection.state() != QProcess::NotRunning) {
                ::kill(pid_t(connection.processId()), SIGTERM);
                connection.waitForFinished(10000);
            }
        });
        // Both buffers only grow: a needle may arrive in two reads, and later checks look at the
        // beginning and the end of the output.
        QByteArray out;
        QByteArray err;
        const auto readUntil = [&](const QByteArray& needle, bool fromErr = false) {
            return QTest::qWaitFor(
                [&] {
                    out += connection.readAllStandardOutput();
                    err += connection.readAllStandardError();
                    return (fromErr ? err : out).contains(needle);
                },
                15000);
        };
        QVERIFY2(readUntil("status: connected\n"), err.constData());
        QVERIFY(out.startsWith("status: connecting\nstatus: connected\n"));
        QVERIFY2(readUntil("traffic: down "), out.constData());
        const QString pidFile = QDir(dataDir()).filePath(QStringLiteral("xray/xray.pid"));
        QVERIFY(QFile::exists(pidFile));

        // Inside the running tunnel: measure through the core, then switch to the other server.
        connection.write("ping\n");
        QVERIFY2(readUntil((beta[1] + QStringLiteral("\t")).toUtf8()), out.constData());
        connection.write(("select " + beta[1] + "\n").toUtf8());
        // The message appears on the error stream, hence fromErr; it says that the switch went
        // through without a restart.
        QVERIFY2(readUntil(("selectServer без перезапуска: " + beta[1]).toUtf8(), true),
                 err.constData());
        QVERIFY(err.contains("Created XrayDesktopEngine"));

        ::kill(pid_t(connection.processId()), SIGTERM);
        // Dying of the signal would give CrashExit. NormalExit with code 0 means that the client
        // caught SIGTERM and ended by itself.
        QVERIFY(connection.waitForFinished(10000));
        // Output written between the last readUntil and the exit is still to be collected and
        // holds the final status line.
        out += connection.readAllStandardOutput();
        QCOMPARE(connection.exitStatus(), QProcess::NormalExit);
        QCOMPARE(connection.exitCode(), 0);
        QVERIFY2(out.endsWith("status: disconnected\n"), out.constData());
        QVERIFY(!QFile::exists(pidFile));

        // The switch was stored: the other server is the selection now.
        QCOMPARE(lines(tekoctl({QStringLiteral("list")}).out)[1].section(QLatin1Char('\t'), 0, 0),
                 QStringLiteral("*"));
    }

    // The folder holds no servers, so connect has to stop with exit code 1. Its error stream may
    // carry other lines and is searched; config must print the message there and nothing else.
    void failedStartExitsWithTheMessage() {
        const TestSupport::ProcessResult result =
            TestSupport::run(TestSupport::tekoctlPath(),
                             {QStringLiteral("--data-dir"), _dir.filePath(QStringLiteral("empty")),
                              QStringLiteral("connect")},
                             {}, _env);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("Нет выбранного сервера\n"), result.err.constData());
        const TestSupport::ProcessResult config =
            TestSupport::run(TestSupport::tekoctlPath(),
                             {QStringLiteral("--data-dir"), _dir.filePath(QStringLiteral("empty")),
                              QStringLiteral("config")},
                             {}, _env);
        QCOMPARE(config.exitCode, 1);
        QCOMPARE(config.err, QByteArray("Нет выбранного сервера\n"));
    }
};

QTEST_GUILESS_MAIN(TestTekoctlClient)
#include "tst_tekoctl_client.moc"
