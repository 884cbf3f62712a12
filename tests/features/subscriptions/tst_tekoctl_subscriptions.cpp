// tekoctl sub-id / headers / fetch as scripts run them: a real process, a real data folder
// and a real local HTTP server.
#include "http_test_server.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs tekoctl as a child process and checks its exit code, its standard output and, where it
// matters, its error output. The helper puts the data folder in front of the command and fixes
// time zone and locale, so the expected texts don't depend on the machine. One temporary folder
// serves all tests of the class, so what one command stores there is seen by the next. The fetch
// tests start a local HTTP server first and pass its address to the command; the successful one
// then looks into the store file in that folder.
TestSupport::ProcessResult tekoctl(const QString& dataDir, const QStringList& args,
                                   const QByteArray& input = {}) {
    // Starts out empty and gets just these two variables; nothing is copied from the test's own
    // environment here.
    QProcessEnvironment env;
    // The expiry is printed as local time, so the expected 2026-03-01T00:00:00.000 holds only in
    // UTC.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return TestSupport::run(TestSupport::tekoctlPath(),
                            QStringList{QStringLiteral("--data-dir"), dataDir} + args, input, env);
}

} // namespace

class TestTekoctlSubscriptions : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void subId_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        // The blanks belong to one argument, since no shell splits it, and must be trimmed before
        // the id is made. The ids are fixed texts, so any change in how they are derived shows up
        // here.
        QTest::newRow("trimmed URL")
            << QStringList{"sub-id", "  abc "} << 0 << QByteArray("s1a47e90b3\n");
        QTest::newRow("non-ASCII URL") << QStringList{"sub-id", "https://пример.рф/подписка"} << 0
                                       << QByteArray("s433165c142\n");
        // A wrong number of arguments ends with code 2 and prints nothing on standard output, so a
        // script can't mistake a message for an id.
        QTest::newRow("no URL") << QStringList{"sub-id"} << 2 << QByteArray();
        QTest::newRow("two URLs") << QStringList{"sub-id", "a", "b"} << 2 << QByteArray();
    }

    void subId() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        const auto result = tekoctl(_dir.path(), args);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, out);
    }

    void headers() {
        // As `curl -D -` prints them: status line, CRLF, a blank line at the end.
        const QByteArray input =
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: text/plain\r\n"
            "Profile-Title: base64:0JzQvtC5IFZQTg==\r\n"
            "subscription-userinfo: upload=10; download=20; total=0; expire=1772323200\r\n"
            "profile-update-interval: 6\r\n"
            "routing-enable: 0\r\n"
            "per-app-proxy-list: com.a, com.b\r\n"
            "\r\n";
        const auto result = tekoctl(_dir.path(), {QStringLiteral("headers")}, input);
        QCOMPARE(result.exitCode, 0);
        // The status line and the closing blank line are not headers and must be passed over
        // without a complaint.
        QCOMPARE(result.err, QByteArray());
        // The output is compared byte for byte, so the order of the keys counts and absent values
        // must be written as null. The total of 0 comes out as null as well.
        QCOMPARE(
            result.out,
            QByteArray(
                R"({"title":"Мой VPN","description":null,"updateIntervalHours":6,)"
                R"("expiresAt":"2026-03-01T00:00:00.000","uploadBytes":10,"downloadBytes":20,)"
                R"("totalBytes":null,"supportUrl":null,"supportEmail":null,"webPageUrl":null,)"
                R"("announce":null,"announceUrl":null,"banner":null,"routing":null,)"
                R"("routingEnabled":false,"autoroutingUrl":null,"sortOrder":null,"hideUrl":false,)"
                R"("perAppProxy":{"enabled":true,"mode":"include","packages":["com.a","com.b"]}})"
                "\n"));
    }

    void fetch() {
        HttpTestServer server;
        HttpTestServer::Response response;
        // The outer line breaks are trimmed before counting: 18 characters, one line break and 13
        // characters make the bodyLength of 32 expected below, with each Cyrillic letter counted
        // once.
        response.body = "\nvless://a@h:1#Один\nvless://b@h:2\n";
        response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                            {"profile-title", "Prov"}};
        server.route("/sub", response);

        const auto result =
            tekoctl(_dir.path(), {QStringLiteral("fetch"), server.url(QStringLiteral("/sub"))});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith(
                     R"({"format":"список ссылок","bodyLength":32,"meta":{"title":"Prov",)"),
                 result.out.constData());
        // The two braces close "meta" and the outer object, so the JSON is complete and ends in
        // one line break.
        QVERIFY(result.out.endsWith("}}\n"));
        // The progress message goes to the error stream, which leaves standard output as pure
        // JSON.
        QVERIFY2(result.err.contains("ℹ Подписка получена: 32 байт"), result.err.constData());
        // The device id the provider saw is the one kept in the data folder.
        const QByteArray hwid = server.requests().first().header("x-hwid");
        QCOMPARE(hwid.size(), 16);
        QVERIFY(TestSupport::readAll(_dir.filePath(QStringLiteral("teko_store.json")))
                    .contains("\"subscription_hwid\":\"" + hwid + '"'));
    }

    // No route is set for this path, so the server answers 404. The failure gives code 1, unlike
    // the 2 for wrong arguments, and leaves standard output empty.
    void fetchFailure() {
        HttpTestServer server;
        const auto result =
            tekoctl(_dir.path(), {QStringLiteral("fetch"), server.url(QStringLiteral("/missing"))});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err,
                 QByteArray(
                     "Exception: Connection error: Exception: Failed to load config: HTTP 404\n"));
    }
};

QTEST_GUILESS_MAIN(TestTekoctlSubscriptions)
#include "tst_tekoctl_subscriptions.moc"
