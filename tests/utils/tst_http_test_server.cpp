// The local HTTP server the network tests stand on: its misbehaviours must be real ones.
#include "http_test_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {
struct Outcome {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    qint64 ms = 0;
};

// Each call uses its own manager, so requests share no connection. The event loop runs during the
// wait, which lasts 2 s longer than the transfer timeout, so the timeout can end the request
// first: 300 ms against 2300 ms.
Outcome get(const QString& url, int timeoutMs = 5000) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = manager.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs + 2000)) {
        qWarning("request to %s did not finish", qPrintable(url));
    }
    // Everything is read before the reply is deleted. A request that got no HTTP answer has no
    // status attribute, which toInt() turns into 0.
    Outcome out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                reply->readAll(), timer.elapsed()};
    delete reply;
    return out;
}
} // namespace

class TestHttpTestServer : public QObject {
    Q_OBJECT

private slots:
    void behaviours() {
        HttpTestServer server;
        server.route("/ok", {200, {{"X-Test", "1"}}, "hello"});
        HttpTestServer::Response slow{200, {}, "0123456789"};
        slow.chunkSize = 2;
        slow.chunkDelayMs = 100;
        server.route("/slow", slow);
        HttpTestServer::Response dropped{200, {}, QByteArray(1000, 'x')};
        dropped.dropAfter = 10;
        server.route("/drop", dropped);
        HttpTestServer::Response silent;
        silent.neverAnswer = true;
        server.route("/silent", silent);

        // The query plays no part in choosing the route or in counting, but the recorded target
        // keeps it.
        Outcome ok = get(server.url(QStringLiteral("/ok?x=1")));
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.body, QByteArray("hello"));
        QCOMPARE(server.requestCount("/ok"), 1);
        QCOMPARE(server.requests().first().target, QByteArray("/ok?x=1"));

        QCOMPARE(get(server.url(QStringLiteral("/nothing"))).status, 404);

        Outcome trickled = get(server.url(QStringLiteral("/slow")));
        QCOMPARE(trickled.body, QByteArray("0123456789"));
        // Ten bytes in chunks of 2 make five chunks with four 100 ms gaps, about 400 ms; 350
        // leaves room for timer slack.
        QVERIFY2(trickled.ms >= 350, qPrintable(QString::number(trickled.ms)));

        QVERIFY(get(server.url(QStringLiteral("/drop"))).error != QNetworkReply::NoError);

        // Qt reports an expired transfer timeout as a cancelled operation, not as TimeoutError.
        Outcome timedOut = get(server.url(QStringLiteral("/silent")), 300);
        QCOMPARE(timedOut.error, QNetworkReply::OperationCanceledError);
    }
};

QTEST_GUILESS_MAIN(TestHttpTestServer)
#include "tst_http_test_server.moc"
