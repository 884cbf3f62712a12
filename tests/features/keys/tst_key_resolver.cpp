// Fetching subscriptions from a real local HTTP server: the request, status codes, bodies
// and charsets, the time limit on the whole response, broken connections; the device id;
// what bodies are labelled and the message for a body without servers.
#include "features/keys/device_id.h"
#include "features/keys/key_resolver.h"
#include "http_test_server.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "task_wait.h"
#include "utils/errors.h"
#include "utils/logger.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Response = HttpTestServer::Response;

// Drives the resolver against a local HTTP server whose answers each test shapes: status, headers,
// pace, size, or a connection cut short. A test registers a route, fetches it through a coroutine
// that turns exceptions into text, and compares either the result or that text. The store and
// server are made anew for each test function and each data row, while the store's file and the
// log buffer outlive them and are cleaned in init(). The remaining tests call the helper functions
// for device ids, body labels and messages directly. The metatype declared here lets whole
// responses be columns of test data.
Q_DECLARE_METATYPE(HttpTestServer::Response)

namespace {

// Holds one of two things: a result when the fetch succeeded, or the text of the exception when it
// threw. An empty failure therefore means that result may be dereferenced.
struct Outcome {
    std::optional<ResolvedKey> result;
    QString failure; // the failure's text form
};

// Catches inside the coroutine, so a failed fetch comes back as an ordinary value that tests can
// compare. The URL is taken by value because the coroutine can outlive the caller's argument. The
// resolver is only a pointer and is used just to start the fetch, which resolverMayGoFirst()
// relies on.
QCoro::Task<Outcome> outcomeOf(const KeyResolver* resolver, QString url) {
    Outcome outcome;
    try {
        outcome.result = co_await resolver->fetchSubscription(std::move(url));
    } catch (const std::exception& error) {
        outcome.failure = errorText(error);
    }
    co_return outcome;
}

// A null contentType leaves the header out altogether, which differs from sending an empty one.
// The status isn't touched here; tests that need another one set it on the returned response.
Response ok(const QByteArray& body, const QByteArray& contentType = "text/plain; charset=utf-8") {
    Response response;
    response.body = body;
    if (!contentType.isNull()) {
        response.headers.append({"Content-Type", contentType});
    }
    return response;
}

// Failures raised during the fetch carry both prefixes. The store that isn't open, in
// storeNotOpen(), gives a text with only the outer one.
const QString wrap = QStringLiteral("Exception: Connection error: Exception: ");

} // namespace

class TestKeyResolver : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<KvStore> _store;
    std::unique_ptr<HttpTestServer> _server;

    // Builds a new resolver for each call, so whatever two fetches have in common, such as the
    // device id, has to come from _store. The resolver on the stack lives until await() has
    // returned.
    Outcome fetch(const QString& url, std::chrono::milliseconds limit = 2000ms,
                  qint64 bodyLimit = KeyResolver::defaultBodyLimit()) {
        const KeyResolver resolver(*_store, limit, bodyLimit);
        return TestSupport::await(outcomeOf(&resolver, url));
    }

    // Always serves the response at /sub, so a second call within one test changes the answer for
    // the same address.
    Outcome fetchRoute(const Response& response, std::chrono::milliseconds limit = 2000ms) {
        _server->route("/sub", response);
        return fetch(_server->url(QStringLiteral("/sub")), limit);
    }

private slots:
    void initTestCase() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*translation.*")));
    }

    void init() {
        _store = KvStore::open(_dir.filePath(QStringLiteral("teko_store.json")), {});
        // The file in _dir survives from one test to the next, so an id left by an earlier one
        // would otherwise be reused here.
        _store->remove(QString::fromLatin1(DeviceId::storeKey));
        _server = std::make_unique<HttpTestServer>();
        // The buffer belongs to the process, and some tests count its entries; without this they
        // would also count those of earlier fetches.
        vpnLogBuffer().clear();
    }

    void cleanup() {
        _server.reset();
        _store.reset();
    }

    void sendsIdentificationHeaders() {
        const Outcome outcome = fetchRoute(ok("vless://a@h:1"));
        QVERIFY2(outcome.result, qPrintable(outcome.failure));
        const auto requests = _server->requests();
        QCOMPARE(requests.size(), 1);
        const HttpTestServer::Request& request = requests.first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("User-Agent"), QByteArray("TekoVPN/1.5.1 (windows)"));
        const QByteArray hwid = request.header("x-hwid");
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$"))
                     .match(QString::fromLatin1(hwid))
                     .hasMatch(),
                 hwid.constData());
        // The id sent must also be the one written to the store, or the next start would present
        // itself as another device.
        QCOMPARE(_store->getString(QStringLiteral("subscription_hwid")), QString::fromLatin1(hwid));
        QCOMPARE(request.header("x-device-os"), QByteArray("Windows"));
        const QByteArray os = request.header("x-ver-os");
        QVERIFY(!os.isEmpty() && !os.contains(' '));
        QCOMPARE(QString::fromLatin1(os), DeviceId::osVersionWord());

        QStringList order;
        for (const auto& [name, value] : request.headers) {
            order.append(QString::fromLatin1(name).toLower());
        }
        // Names are compared in lower case because HTTP header names ignore case. indexOf() gives
        // -1 for a missing name, which could pass as the smallest position, but the checks above
        // have already shown that all four are present.
        const auto at = [&](const char* name) { return order.indexOf(QString::fromLatin1(name)); };
        QVERIFY2(at("user-agent") < at("x-hwid") && at("x-hwid") < at("x-device-os") &&
                     at("x-device-os") < at("x-ver-os"),
                 qPrintable(order.join(QLatin1Char(','))));

        // The same device on the next request.
        QVERIFY(fetchRoute(ok("vless://a@h:1")).result);
        // This fetch went through a new resolver, so an equal id can only have come from the
        // store.
        QCOMPARE(_server->requests().last().header("x-hwid"), hwid);
    }

    void statusAndBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure"); // empty: success
        // The expected body has no surrounding blanks or line ends: the resolver trims it before
        // returning it.
        QTest::newRow("200 with links") << 200 << QByteArray("\n  vless://a@h:1\r\n") << QString();
        QTest::newRow("404") << 404 << QByteArray("not here")
                             << wrap + "Failed to load config: HTTP 404";
        // The body holds a usable link on purpose: the status alone must decide that this is a
        // failure.
        QTest::newRow("500") << 500 << QByteArray("vless://a@h:1")
                             << wrap + "Failed to load config: HTTP 500";
        QTest::newRow("204 is not 200")
            << 204 << QByteArray() << wrap + "Failed to load config: HTTP 204";
        QTest::newRow("empty body")
            << 200 << QByteArray() << wrap + "Received empty config from server";
        // Blanks are trimmed before the test for emptiness, so this gives the same message as a
        // body of zero bytes.
        QTest::newRow("blank body")
            << 200 << QByteArray(" \r\n\t \n") << wrap + "Received empty config from server";
    }

    void statusAndBody() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        Response response = ok(body);
        response.status = status;
        const Outcome outcome = fetchRoute(response);
        // Compared first, so the result below is read only after an empty failure has been
        // confirmed.
        QCOMPARE(outcome.failure, failure);
        if (failure.isEmpty()) {
            QCOMPARE(outcome.result->body, QStringLiteral("vless://a@h:1"));
            QCOMPARE(outcome.result->format, QStringLiteral("список ссылок"));
        }
    }

    void followsRedirect() {
        Response moved;
        moved.status = 302;
        // The target is relative and has to be resolved against the address of the first request.
        moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/sub")));
        _server->route("/old", moved);
        _server->route("/sub", ok("trojan://p@h:443"));
        const Outcome outcome = fetch(_server->url(QStringLiteral("/old")));
        QVERIFY2(outcome.result, qPrintable(outcome.failure));
        QCOMPARE(outcome.result->body, QStringLiteral("trojan://p@h:443"));
    }

    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType"); // null: no Content-Type header
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("decoded"); // null: the fetch fails
        const QByteArray cyrillicUtf8 = QStringLiteral("vless://a@h:1#Москва").toUtf8();
        QTest::newRow("declared UTF-8")
            << QByteArray("text/plain; charset=utf-8") << cyrillicUtf8 << "vless://a@h:1#Москва";
        QTest::newRow("quoted, upper-case charset") << QByteArray("text/plain; Charset=\"UTF-8\"")
                                                    << cyrillicUtf8 << "vless://a@h:1#Москва";
        QTest::newRow("declared windows-1251")
            << QByteArray("text/plain;charset=windows-1251")
            << QByteArray("vless://a@h:1#\xcc\xee\xf1\xea\xe2\xe0") << "vless://a@h:1#Москва";
        // The bytes c3 a9 are é in UTF-8 but two characters in Latin-1. The declared charset is
        // followed even though the bytes would also decode as UTF-8.
        QTest::newRow("declared Latin-1 wins over UTF-8 looks")
            << QByteArray("text/plain; charset=iso-8859-1") << QByteArray("caf\xc3\xa9") << "cafÃ©";
        // The byte ff can't occur in UTF-8. With the charset declared there is no fallback to
        // Latin-1, so the fetch fails, as it does for broken JSON below.
        QTest::newRow("declared UTF-8, broken bytes")
            << QByteArray("text/plain; charset=utf-8") << QByteArray("ab\xff") << QString();
        QTest::newRow("UTF-8 byte-order mark dropped")
            << QByteArray("text/plain; charset=utf-8") << QByteArray("\xef\xbb\xbfvless://a@h:1")
            << "vless://a@h:1";
        QTest::newRow("JSON without charset is UTF-8")
            << QByteArray("application/json") << QByteArray("{\"n\":\"\xd0\x9c\"}")
            << "{\"n\":\"М\"}";
        QTest::newRow("JSON without charset, broken bytes")
            << QByteArray("application/json") << QByteArray("{\xff}") << QString();
        // Without a charset, UTF-8 is tried first and Latin-1 is the fallback. A lone e9 is an
        // incomplete UTF-8 sequence, so it is read as é; the next row is valid UTF-8 and stays so.
        QTest::newRow("no charset, Latin-1 bytes")
            << QByteArray("text/plain") << QByteArray("caf\xe9") << "café";
        QTest::newRow("no charset, UTF-8 bytes")
            << QByteArray("text/plain") << cyrillicUtf8 << "vless://a@h:1#Москва";
        QTest::newRow("no content type") << QByteArray() << QByteArray("caf\xe9") << "café";
        // An unknown name isn't an error: the body goes through the same guess as one without a
        // charset, and here UTF-8 fits.
        QTest::newRow("unknown charset read as none")
            << QByteArray("text/plain; charset=x-unheard-of") << cyrillicUtf8
            << "vless://a@h:1#Москва";
    }

    void charsets() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, decoded);
        const Outcome outcome = fetchRoute(ok(body, contentType));
        // Tests for null rather than empty, since null is the mark for an expected failure in the
        // data.
        if (decoded.isNull()) {
            QVERIFY(!outcome.result);
            QVERIFY2(outcome.failure.startsWith(wrap), qPrintable(outcome.failure));
        } else {
            QVERIFY2(outcome.result, qPrintable(outcome.failure));
            QCOMPARE(outcome.result->body, decoded);
        }
    }

    void timeLimit_data() {
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("cut");
        const QByteArray links = "vless://a@h:1\nvless://b@h:2\nvless://c@h:3\n";
        Response silent = ok(links);
        silent.neverAnswer = true;
        Response late = ok(links);
        // Far beyond the 700 ms limit that timeLimit() sets, so no part of this answer can arrive
        // in time.
        late.delayMs = 3000;
        // Every byte arrives well within the limit; only the whole takes too long.
        Response trickle = ok(links);
        // The body is three lines of 14 bytes, 42 in all. One byte every 50 ms takes about 2100
        // ms, three times the limit, though no single pause comes near it.
        trickle.chunkSize = 1;
        trickle.chunkDelayMs = 50;
        Response steady = ok(links);
        // The same 42 bytes go out in chunks of 16, 16 and 10, which takes about 150 ms and stays
        // well under 700.
        steady.chunkSize = 16;
        steady.chunkDelayMs = 50;
        QTest::newRow("never answers") << silent << true;
        QTest::newRow("answers too late") << late << true;
        QTest::newRow("trickles the body past the limit") << trickle << true;
        QTest::newRow("slow but complete in time") << steady << false;
    }

    void timeLimit() {
        QFETCH(Response, response);
        QFETCH(bool, cut);
        constexpr auto limit = 700ms;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = fetchRoute(response, limit);
        const qint64 elapsed = clock.elapsed();
        if (!cut) {
            QVERIFY2(outcome.result, qPrintable(outcome.failure));
            QCOMPARE(outcome.result->body.count(QStringLiteral("vless://")), 3);
            return;
        }
        QCOMPARE(outcome.failure, wrap + "No complete response within 0.7 s");
        // Cut at the limit, not at the server's pace.
        QVERIFY2(elapsed >= 650 && elapsed < 2000, qPrintable(QString::number(elapsed)));
    }

    void brokenConnections() {
        // Dropped in the middle of the promised body: a failure, never half a list.
        Response dropped = ok("vless://a@h:1\nvless://b@h:2\nvless://c@h:3\n");
        // The first line takes 14 bytes with its line end, so the cut falls one byte into the
        // second. A complete link has already arrived, which is what makes half a list tempting to
        // accept.
        dropped.dropAfter = 15;
        _server->route("/sub/SECRET-TOKEN", dropped);
        const Outcome outcome = fetch(_server->url(QStringLiteral("/sub/SECRET-TOKEN")));
        QVERIFY(!outcome.result);
        // The wording of the network error isn't fixed here; the size check only demands that some
        // reason follows the prefix.
        QVERIFY2(outcome.failure.startsWith(wrap) && outcome.failure.size() > wrap.size(),
                 qPrintable(outcome.failure));
        // The failure is stored and logged by the caller; the URL's credential stays out.
        QVERIFY2(!outcome.failure.contains(QStringLiteral("SECRET-TOKEN")),
                 qPrintable(outcome.failure));

        // Nobody listening.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening lets the system choose a free port. The number must be read before close(),
        // since serverPort() returns 0 on a server that isn't listening.
        const quint16 port = closed.serverPort();
        closed.close();
        const Outcome refused = fetch(QStringLiteral("http://127.0.0.1:%1/sub").arg(port));
        QVERIFY(!refused.result);
        QVERIFY2(refused.failure.startsWith(wrap) && refused.failure.size() > wrap.size(),
                 qPrintable(refused.failure));
    }

    void bodySizeLimit_data() {
        // Has to equal the limit in bodySizeLimit(), because the first two rows sit exactly on
        // either side of it.
        constexpr qsizetype limit = 1024 * 1024;
        // Link lines, cut to the size asked for.
        const auto links = [](qsizetype size) {
            QByteArray bytes;
            // The loop can overshoot by part of a line before truncate() cuts it back. A line has
            // at most 18 bytes, so 32 spare ones avoid a reallocation.
            bytes.reserve(size + 32);
            while (bytes.size() < size) {
                bytes += "vless://a@h:" + QByteArray::number(bytes.size() % 60000 + 1) + '\n';
            }
            bytes.truncate(size);
            bytes[size - 1] = 'x'; // never a trailing blank the trimming would take off
            return bytes;
        };
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("tooLarge");
        // The limit is inclusive: 1048576 bytes are taken, and one more is refused.
        QTest::newRow("exactly the limit: taken") << ok(links(limit)) << false;
        QTest::newRow("announced one byte over the limit") << ok(links(limit + 1)) << true;
        Response unannounced = ok(links(2 * limit));
        // With no length announced, the size can't be known from the headers, so the resolver has
        // to count the bytes as they arrive.
        unannounced.sendContentLength = false;
        QTest::newRow("no length, grows past the limit") << unannounced << true;
        Response endless = ok("vless://a@h:1\n");
        // This body never completes, so a check made only after the download would not be reached
        // before the time limit.
        endless.endless = true;
        QTest::newRow("a body that never ends") << endless << true;
        // Small on the wire, over the limit once decoded.
        Response compressed = ok(qCompress(QByteArray(2 * limit, 'a')).mid(4));
        compressed.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
        QTest::newRow("compressed, over the limit decoded") << compressed << true;
    }

    void bodySizeLimit() {
        QFETCH(Response, response);
        QFETCH(bool, tooLarge);
        constexpr qint64 limit = 1024 * 1024;
        QElapsedTimer clock;
        clock.start();
        _server->route("/sub", response);
        // The time limit is set to 10 s, well above the 5 s checked below, so that a fetch ended
        // by time can't be taken for one ended by size.
        const Outcome outcome = fetch(_server->url(QStringLiteral("/sub")), 10000ms, limit);
        if (!tooLarge) {
            QVERIFY2(outcome.result, qPrintable(outcome.failure));
            // The body is plain ASCII, so characters and bytes agree in number, and equality also
            // shows that nothing was trimmed or cut.
            QCOMPARE(outcome.result->body.size(), limit);
            return;
        }
        // The argument is the limit in MiB, here 1. The text is taken from the current language,
        // so this check doesn't depend on the locale.
        QCOMPARE(outcome.failure, wrap + L10n::instance().s().subscriptionTooLarge(1));
        // Stopped when the limit was crossed, not at the time limit.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void tooLargeMessageInBothLanguages() {
        QCOMPARE(AppLocalizations::forLocale(QStringLiteral("en")).subscriptionTooLarge(64),
                 QStringLiteral("The subscription is larger than 64 MiB – the app doesn't load "
                                "subscriptions this large."));
        QCOMPARE(AppLocalizations::forLocale(QStringLiteral("ru")).subscriptionTooLarge(64),
                 QStringLiteral(
                     "Подписка больше 64 МиБ – такие большие подписки приложение не загружает."));
    }

    void urlLeftOutOfFailureTexts_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString plain = QStringLiteral("http://127.0.0.1:8080/sub/TOKEN123?key=SECRET");
        // The whole URL gives way to its host alone: scheme, port, path and query are dropped, so
        // neither TOKEN123 nor SECRET remains while the message still says which server failed.
        QTest::newRow("as written")
            << plain << "Error transferring " + plain + " - server replied: Not Found"
            << "Error transferring 127.0.0.1 - server replied: Not Found";
        // The URL is given with raw letters and a space, while the text shows it percent-encoded.
        // A search for the string as typed would miss it.
        QTest::newRow("percent-encoded")
            << QStringLiteral("https://sub.example/мой токен?k=секрет")
            << QStringLiteral("Error transferring "
                              "https://sub.example/"
                              "%D0%BC%D0%BE%D0%B9%20%D1%82%D0%BE%D0%BA%D0%B5%D0%BD?k=%D1%81%D0%B5%"
                              "D0%BA%D1%80%D0%B5%D1%82 - x")
            << "Error transferring sub.example - x";
        // Qt can print a URL without its password but with the user name, so this form has to be
        // recognised as well. The full stop after it isn't part of the URL and stays.
        QTest::newRow("shown without its password")
            << QStringLiteral("https://user:pw@sub.example/s/TOKEN")
            << "at https://user@sub.example/s/TOKEN."
            << "at sub.example.";
        // Every occurrence has to be replaced, not just the first.
        QTest::newRow("more than once")
            << plain << plain + " > " + plain << "127.0.0.1 > 127.0.0.1";
        QTest::newRow("no URL in the text") << plain << "Connection refused"
                                            << "Connection refused";
    }

    void urlLeftOutOfFailureTexts() {
        QFETCH(QString, url);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutUrl(text, QUrl(url)), expected);
    }

    void invalidUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("not a URL") << "just words";
        QTest::newRow("empty") << "";
        QTest::newRow("no host") << "https:///sub";
        // QNetworkAccessManager can also open file and data URLs. They are refused with the same
        // message as a malformed address, so a subscription can't be read from the local disk or
        // from the URL itself.
        QTest::newRow("a local file") << "file:///etc/passwd";
        QTest::newRow("a data URL") << "data:text/plain,vless://a@h:1";
    }

    void invalidUrls() {
        QFETCH(QString, url);
        QCOMPARE(fetch(url).failure, wrap + "Invalid subscription URL");
    }

    void storeNotOpen() {
        const KeyResolver resolver; // on the process-wide store, which this test never opens
        const Outcome outcome =
            TestSupport::await(outcomeOf(&resolver, _server->url(QStringLiteral("/sub"))));
        QCOMPARE(outcome.failure,
                 QStringLiteral("Exception: Connection error: KvStore.init() не вызван"));
        // The failure has to come before anything is sent, although the server is running and
        // would have received the request.
        QCOMPARE(_server->requests().size(), 0);
    }

    void readsMetadataAndLogs() {
        Response response = ok("vless://a@h:1\nvless://b@h:2");
        response.headers.append(qMakePair(
            QByteArray("profile-title"), QByteArray("Мой VPN"))); // raw UTF-8, as providers send it
        response.headers.append(qMakePair(QByteArray("subscription-userinfo"),
                                          QByteArray("upload=1; download=2; total=3")));
        // The log line only says that routing is present, so the value of the header doesn't
        // appear in it.
        response.headers.append(qMakePair(QByteArray("routing"), QByteArray("text")));
        const Outcome outcome = fetchRoute(response);
        QVERIFY2(outcome.result, qPrintable(outcome.failure));
        QCOMPARE(outcome.result->meta.title, std::optional<QString>(QStringLiteral("Мой VPN")));
        QCOMPARE(outcome.result->meta.totalBytes, std::optional<qint64>(3));
        const auto entries = vpnLogBuffer().entries();
        // One successful fetch writes exactly one entry; this count needs the buffer that init()
        // has cleared.
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries.back().level(), VpnLogLevel::info);
        // The 27 bytes are two links of 13 and the line end between them.
        QCOMPARE(entries.back().message(),
                 QStringLiteral("ℹ Подписка получена: 27 байт, content-type=text/plain; "
                                "charset=utf-8, формат=список ссылок, заголовок=Мой VPN, "
                                "routing=есть"));

        vpnLogBuffer().clear();
        // The null content type leaves the header out, and the log shows a dash for it and for the
        // missing title. The 20 bytes are counted on the Base64 text as received.
        QVERIFY(fetchRoute(ok("dmxlc3M6Ly9hQGg6MQ==", QByteArray())).result);
        QCOMPARE(vpnLogBuffer().entries().back().message(),
                 QStringLiteral("ℹ Подписка получена: 20 байт, content-type=–, формат=base64, "
                                "заголовок=–, routing=нет"));
    }

    void unrepresentableExpiryFailsTheFetch() {
        Response response = ok("vless://a@h:1");
        // An expiry that can't be represented as a date makes the whole fetch fail, even though
        // the body holds a good link. The empty log afterwards shows that the entry for a received
        // subscription is written only once the metadata has been read.
        response.headers.append(
            qMakePair(QByteArray("subscription-userinfo"), QByteArray("expire=99999999999999")));
        const Outcome outcome = fetchRoute(response);
        QVERIFY(!outcome.result);
        QVERIFY2(outcome.failure.startsWith(wrap) &&
                     outcome.failure.contains(QStringLiteral("expire")),
                 qPrintable(outcome.failure));
        QVERIFY(vpnLogBuffer().entries().empty());
    }

    void resolverMayGoFirst() {
        // The caller's resolver is gone long before the answer; the fetch still ends cleanly.
        Response late = ok("vless://a@h:1");
        late.delayMs = 200;
        _server->route("/sub", late);
        auto resolver = std::make_unique<KeyResolver>(*_store, 2000ms);
        // A QCoro task runs at once up to its first suspension, so the request is under way before
        // the next line destroys the resolver. From there on the coroutine may not touch the
        // resolver's members; the store stays alive throughout.
        QCoro::Task<Outcome> task = outcomeOf(resolver.get(), _server->url(QStringLiteral("/sub")));
        resolver.reset();
        const Outcome outcome = TestSupport::await(std::move(task));
        QVERIFY2(outcome.result, qPrintable(outcome.failure));
    }

    void deviceId_data() {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<bool>("kept");
        // A null string means that nothing is written, while the empty string of the next row
        // really is stored. Both must lead to a new id.
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("empty") << "" << false;
        // Length is the only criterion: 15 characters are replaced and 16 are kept, whatever the
        // characters are, so ids in another form survive.
        QTest::newRow("15 characters") << "0123456789abcde" << false;
        QTest::newRow("16 characters") << "0123456789abcdef" << true;
        QTest::newRow("longer, any characters") << "device-from-an-older-version" << true;
    }

    void deviceId() {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        if (!stored.isNull()) {
            _store->setString(QString::fromLatin1(DeviceId::storeKey), stored);
        }
        DeviceId id(*_store);
        const QString value = id.value();
        if (kept) {
            QCOMPARE(value, stored);
        } else {
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(value).hasMatch(),
                     qPrintable(value));
            // A new id has to be written back, or it would change with every start.
            QCOMPARE(_store->getString(QString::fromLatin1(DeviceId::storeKey)), value);
        }
        // A second object on the same store must give the same id, whether it was kept or just
        // made.
        QCOMPARE(DeviceId(*_store).value(), value);
        const auto headers = id.headers();
        QCOMPARE(headers.size(), 3);
        QCOMPARE(headers[0], qMakePair(QByteArray("x-hwid"), value.toUtf8()));
    }

    // Rows are arranged to show which test wins when a body fits several labels. The labels are in
    // Russian whatever the app's language is, and describeImportFailure() translates them for its
    // message.
    void describeSubscriptionBody_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << ""
                               << "пусто";
        QTest::newRow("only whitespace") << " \n\t"
                                         << "пусто";
        QTest::newRow("blanks then a link") << "   vless://a@h:1"
                                            << "список ссылок";
        // The body is also valid JSON, but a scheme followed by :// is looked for first, and any
        // scheme counts, not just those of supported servers.
        QTest::newRow("a link anywhere wins over JSON") << "{\"url\":\"https://x\"}"
                                                        << "список ссылок";
        QTest::newRow("JSON object") << "\n{\"outbounds\":[]}"
                                     << "JSON";
        QTest::newRow("JSON array") << "[1,2]"
                                    << "JSON";
        QTest::newRow("HTML") << "<!DOCTYPE html><p>Blocked</p>"
                              << "HTML";
        QTest::newRow("YAML proxies") << "proxies:\n  - name: a"
                                      << "YAML";
        QTest::newRow("YAML port") << "port: 7890\nmode: rule"
                                   << "YAML";
        QTest::newRow("Base64 with line breaks") << "dmxlc3M6Ly9h\r\nQGg6MQ==\n"
                                                 << "base64";
        // The characters - and _ belong to the URL-safe alphabet. The 14 characters aren't a
        // multiple of four and have no padding, which must not matter.
        QTest::newRow("URL-safe Base64") << "dmxlc3M6Ly9h-_"
                                         << "base64";
        QTest::newRow("prose") << "Subscription expired!"
                               << "неизвестный формат";
        // These are letters in Unicode, so a check with QChar::isLetter() would take them for
        // Base64. Only the ASCII ones may count.
        QTest::newRow("non-ASCII letters") << "Подписка"
                                           << "неизвестный формат";
    }

    void describeSubscriptionBody() {
        QFETCH(QString, body);
        QFETCH(QString, label);
        // The leading :: is needed because this test function has the same name and would hide the
        // free function.
        QCOMPARE(::describeSubscriptionBody(body), label);
    }

    // Two kinds of message are expected. Links and Base64 are formats the app reads, so the
    // trouble is that no server was supported; for any other label the message names the format
    // instead.
    void describeImportFailure_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("The subscription has no supported servers.");
        const QString noneRu = QStringLiteral("В подписке нет ни одного поддерживаемого сервера.");
        const auto unreadable = [](const char* label) {
            return QStringLiteral("The server returned the subscription as %1 – the app can't read "
                                  "this format. "
                                  "See Settings → Logs for details.")
                .arg(QString::fromUtf8(label));
        };
        const auto unreadableRu = [](const char* label) {
            return QStringLiteral(
                       "Сервер вернул подписку как %1 – такой формат приложение не читает. "
                       "Подробности в «Настройки → Логи».")
                .arg(QString::fromUtf8(label));
        };
        QTest::newRow("links, English") << "ftp://x"
                                        << "en" << none;
        QTest::newRow("links, Russian") << "ftp://x"
                                        << "ru" << noneRu;
        QTest::newRow("base64, Russian") << "YWJj"
                                         << "ru" << noneRu;
        QTest::newRow("HTML, English") << "<html>"
                                       << "en" << unreadable("HTML");
        QTest::newRow("HTML, Russian") << "<html>"
                                       << "ru" << unreadableRu("HTML");
        QTest::newRow("YAML, English") << "proxies: []"
                                       << "en" << unreadable("YAML");
        QTest::newRow("JSON, Russian") << "{}"
                                       << "ru" << unreadableRu("JSON");
        // The label made from the body is the Russian one, so the English message has to translate
        // it to "empty". Names such as HTML are the same in both languages.
        QTest::newRow("empty, English") << ""
                                        << "en" << unreadable("empty");
        QTest::newRow("empty, Russian") << ""
                                        << "ru" << unreadableRu("пусто");
        QTest::newRow("unknown, English") << "?!"
                                          << "en" << unreadable("unknown format");
        QTest::newRow("unknown, Russian") << "?!"
                                          << "ru" << unreadableRu("неизвестный формат");
    }

    void describeImportFailure() {
        QFETCH(QString, body);
        QFETCH(QString, locale);
        QFETCH(QString, message);
        // The result is put together by hand, with its format taken from the labelling function,
        // so no server is needed and both functions are tested as a pair.
        const ResolvedKey result{body, SubscriptionMeta(), ::describeSubscriptionBody(body)};
        QCOMPARE(::describeImportFailure(result, AppLocalizations::forLocale(locale)), message);
    }
};

// Creates a QCoreApplication without a GUI, which gives the network code and the awaited
// coroutines their event loop.
QTEST_GUILESS_MAIN(TestKeyResolver)
#include "tst_key_resolver.moc"
