// Delays through the core: the probe ports of a configuration, and requests through the
// stand-in core's probe proxies to a local connectivity-check server. Ports are the OS's
// choice, so these tests need no lock.
#include "engine_fixture.h"

#include "services/xray/xray_probes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>

#include <QTimer>

#include <memory>

using namespace EngineFixture;

namespace {

// The stand-in core serving the given probes (and metrics on a port of its own).
class RunningCore {
public:
    // Writes the configuration, starts the process and returns once the metrics port accepts a TCP
    // connection, so callers can probe straight away. A core that never comes up causes only a
    // warning here, and the test then goes on to its own checks.
    RunningCore(const QList<Probe>& probes, const QProcessEnvironment& extra = {}) {
        _metricsPort = freePort();
        const QString file = _dir.filePath(QStringLiteral("config.json"));
        TestSupport::writeFile(file, config(probes, false, _metricsPort));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Merged over the inherited environment, so a variable in `extra` wins over one of the
        // same name set outside.
        environment.insert(extra);
        _process.setProcessEnvironment(environment);
        // Errors go straight to the test's own output, while standard output stays readable for
        // the warning below.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(fakeXray(), {QStringLiteral("run"), QStringLiteral("-c"), file});
        _process.waitForStarted();
        // A refused attempt costs little more than the 20 ms pause, so 200 tries last some 4 s; if
        // every attempt ran into its 100 ms limit, they would last about 24 s.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(_metricsPort));
            if (probe.waitForConnected(100)) {
                return;
            }
            QTest::qWait(20);
        }
        qWarning("stand-in core did not come up: %s", _process.readAllStandardOutput().constData());
    }
    // The wait makes sure the process is gone before the members go. `_dir` is declared first and
    // so destroyed last, which keeps the configuration file in place for as long as the process
    // runs.
    ~RunningCore() {
        _process.kill();
        _process.waitForFinished();
    }
    // How many client connections its probe proxies accepted.
    int probeConnections() const {
        QNetworkAccessManager client;
        // Goes straight to the metrics port whatever proxy the application has set.
        client.setProxy(QNetworkProxy::NoProxy);
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/debug/vars").arg(_metricsPort)))));
        // Waiting this way runs the event loop, without which the reply would never finish.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 3000)) {
            // qFail only records the failure and does not leave the function, hence the explicit
            // return of -1.
            QTest::qFail("the stand-in core's metrics did not answer within 3 s", __FILE__,
                         __LINE__);
            return -1;
        }
        // If a level of the JSON is missing or the text is not JSON, the chain falls through to
        // -1, which no expected count equals.
        return QJsonDocument::fromJson(reply->readAll())
            .object()
            .value(QStringLiteral("fake"))
            .toObject()
            .value(QStringLiteral("probeConnections"))
            .toInt(-1);
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
    int _metricsPort = 0;
};

// One scripted reply: the HTTP status, and how long the server holds it back after the request has
// arrived.
struct Answer {
    int status = 204;
    int delayMs = 0;
};

// Gives the values a type, so that `QList{answer(204)}` deduces a list of Answer.
Answer answer(int status, int delayMs = 0) {
    return Answer{status, delayMs};
}

// A connectivity-check server that keeps connections alive (as the real check's server
// does) and gives the n-th request the n-th chosen answer.
class CheckServer : public QObject {
public:
    // Listens on a port the OS picks, then publishes the address in TEKO_CONNECTIVITY_CHECK. The
    // tests build this object before they start a probe, so that the variable is already set.
    explicit CheckServer(QList<Answer> answers) : _answers(std::move(answers)) {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                ++_connections;
                // Each connection has its own buffer, shared with the handler because it must
                // outlive this loop. It joins a request that arrives in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // A blank line ends a request, as no bodies are expected. The loop handles
                    // several requests from one read and leaves an unfinished one for the next.
                    for (qsizetype end = buffer->indexOf("\r\n\r\n"); end >= 0;
                         end = buffer->indexOf("\r\n\r\n")) {
                        buffer->remove(0, end + 4);
                        // The counter runs across all connections, and the last answer repeats:
                        // with {204, 500} the third request gets 500 again. An empty list gives
                        // index -1, for which value() returns the default Answer, 204 without
                        // delay.
                        const Answer chosen =
                            _answers.value(std::min<qsizetype>(_requests++, _answers.size() - 1));
                        // With the socket as context, a delayed answer is dropped if the socket is
                        // deleted first.
                        QTimer::singleShot(chosen.delayMs, socket, [socket, chosen] {
                            socket->write(
                                "HTTP/1.1 " + QByteArray::number(chosen.status) +
                                " Status\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
                        });
                    }
                });
            }
        });
        // Must follow listen(), since the port is unknown before it.
        _env.set(
            "TEKO_CONNECTIVITY_CHECK",
            QStringLiteral("http://127.0.0.1:%1/generate_204").arg(_server.serverPort()).toUtf8());
    }
    // Counts requests when they arrive, so one whose answer is still held back is included.
    int requests() const { return _requests; }
    int connections() const { return _connections; }

private:
    QList<Answer> _answers;
    int _requests = 0;
    int _connections = 0;
    QTcpServer _server;
    ScopedEnv _env;
};

} // namespace

class TestXrayProbes : public QObject {
    Q_OBJECT

private slots:
    // The expected text lists pairs in the order of their tags, since the test walks a QMap.
    void probePorts_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("expected"); // tag=port,...
        QTest::newRow("empty text") << ""
                                    << "";
        QTest::newRow("one server")
            << QString::fromUtf8(config({{QStringLiteral("k-vless-a"), 10900}}))
            << "k-vless-a=10900";
        QTest::newRow("three servers")
            << QString::fromUtf8(config({{"sA", 10900}, {"sB", 10901}, {"sC", 10902}}))
            << "sA=10900,sB=10901,sC=10902";
        // The key is the rule's outbound tag, not the inbound's. Only the second rule names a
        // single inbound, so port 10901 is filed under "y" and 10900 is left out.
        QTest::newRow("rule with two inbound tags ignored")
            << R"({"inbounds":[{"tag":"probe-0","port":10900},{"tag":"probe-1","port":10901}],
                  "routing":{"rules":[{"inboundTag":["probe-0","probe-1"],"outboundTag":"x"},
                                      {"inboundTag":["probe-1"],"outboundTag":"y"}]}})"
            << "y=10901";
        // The first rule has an outbound but no probe inbound; the second has a probe inbound but
        // no outbound tag. Neither yields a pair.
        QTest::newRow("non-probe inbound and balancer rules ignored")
            << R"({"inbounds":[{"tag":"tun-in","port":0},{"tag":"probe-0","port":10900}],
                  "routing":{"rules":[{"inboundTag":["tun-in"],"outboundTag":"dns-out"},
                                      {"inboundTag":["probe-0"],"balancerTag":"auto"}]}})"
            << "";
        QTest::newRow("probe inbound without a rule ignored")
            << R"({"inbounds":[{"tag":"probe-0","port":10900}],"routing":{"rules":[]}})"
            << "";
    }
    void probePorts() {
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QStringList got;
        const QMap<QString, int> ports = XrayProbes::probePorts(config);
        for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
            got << it.key() + QLatin1Char('=') + QString::number(it.value());
        }
        QCOMPARE(got.join(QLatin1Char(',')), expected);
    }

    // Covers both cut-off JSON and valid JSON whose root is not an object. Empty text is
    // different: it gives an empty map. For measureAll the failure is read from the awaited
    // result.
    void probePortsRejectsBrokenText() {
        QVERIFY_THROWS_EXCEPTION(Failure, XrayProbes::probePorts(QStringLiteral("{\"inbounds\":")));
        QVERIFY_THROWS_EXCEPTION(Failure, XrayProbes::probePorts(QStringLiteral("[]")));
        QVERIFY(failureOf(XrayProbes::measureAll(QStringLiteral("nope"), {})).has_value());
    }

    void viaProxy_data() {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("proxyFails");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs"); // −1: the probe fails
        QTest::addColumn<int>("requests");
        // The first answer takes at least 400 ms, so a result of 350 ms or less can only be the
        // second request's time.
        QTest::newRow("two 204s: the kept-alive second counts")
            << QList{answer(204, 400), answer(204)} << false << 0 << 350 << 2;
        QTest::newRow("second fails: the first counts")
            << QList{answer(204, 400), answer(500)} << false << 400 << 5000 << 2;
        // The request count of 1 shows that the probe stops at the wrong status and never reaches
        // the 204 that follows.
        QTest::newRow("first answers 200: failed, no second request")
            << QList{answer(200), answer(204)} << false << -1 << -1 << 1;
        QTest::newRow("proxy refuses") << QList{answer(204)} << true << -1 << -1 << 0;
    }
    void viaProxy() {
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, proxyFails);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QFETCH(int, requests);
        CheckServer check(answers);
        const int port = freePort();
        QProcessEnvironment extra;
        if (proxyFails) {
            // Names the probe by its tag, so it must match the one given to RunningCore.
            extra.insert(QStringLiteral("FAKE_XRAY_PROBE_FAIL"), QStringLiteral("sA"));
        }
        RunningCore core({{QStringLiteral("sA"), port}}, extra);
        const int ms = EngineFixture::await(XrayProbes::viaProxy(port));
        // A negative maximum marks a row that must fail, where the result is exactly -1 and no
        // range applies.
        if (maxMs < 0) {
            QCOMPARE(ms, -1);
        } else {
            QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
        }
        QCOMPARE(check.requests(), requests);
        if (requests == 2) {
            // Both requests rode one connection through the proxy.
            QCOMPARE(core.probeConnections(), 1);
            QCOMPARE(check.connections(), 1);
        }
    }

    // The port is free, so the connection is refused. No request at the check server shows that
    // the probe does not fall back to a direct connection.
    void viaProxyWithNothingListening() {
        CheckServer check({answer(204)});
        QCOMPARE(EngineFixture::await(XrayProbes::viaProxy(freePort())), -1);
        QCOMPARE(check.requests(), 0);
    }

    void measureAllReportsEachServerOnce() {
        // A single answer is enough for all three probes, because the last one repeats.
        CheckServer check({answer(204)});
        const QList<Probe> probes{{QStringLiteral("fast"), freePort()},
                                  {QStringLiteral("broken"), freePort()},
                                  {QStringLiteral("slow"), freePort()}};
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("FAKE_XRAY_PROBE_FAIL"), QStringLiteral("broken"));
        extra.insert(QStringLiteral("FAKE_XRAY_PROBE_DELAY"), QStringLiteral("slow:300"));
        RunningCore core(probes, extra);
        QMap<QString, int> results;
        QStringList order;
        EngineFixture::await(XrayProbes::measureAll(QString::fromUtf8(config(probes, false, 0)),
                                                    [&](const QString& tag, int ms) {
                                                        order << tag;
                                                        results.insert(tag, ms);
                                                    }));
        // `order` counts the calls and `results` the distinct tags. Reporting "fast" twice and
        // "slow" once would give 3 and 2, so both sizes are needed to rule out repeats.
        QCOMPARE(order.size(), 3);
        QCOMPARE(results.size(), 3);
        // Zero is a valid delay for a local round trip; only negative values mean failure.
        QVERIFY(results.value(QStringLiteral("fast")) >= 0);
        QCOMPARE(results.value(QStringLiteral("broken")), -1);
        QVERIFY(results.value(QStringLiteral("slow")) >= 300);
        // All at once: the slow one finishes last, not holding up the others.
        QCOMPARE(order.last(), QStringLiteral("slow"));
    }
};

QTEST_GUILESS_MAIN(TestXrayProbes)
#include "tst_xray_probes.moc"
