// The geo data files: downloads from the mirrors against a real local HTTP server (fallback,
// short, broken and silent answers, no half-written file left behind), files already in
// place, seeding from the core folder, and geo entries taken out of a configuration.
#include "http_test_server.h"
#include "services/xray/geo_assets.h"
#include "task_wait.h"
#include "test_support.h"
#include "utils/logger.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Declared ahead of the JSON tables: moc cannot read raw string literals.
class TestGeoAssets : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondMirrorAfterNotFound();
    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills the table
    // once, then the test runs for each row.
    void failedDownloadsLeaveNothing_data();
    void failedDownloadsLeaveNothing();
    void sizeLimit_data();
    void sizeLimit();
    void usableFilesAreNotDownloaded();
    void concurrentEnsureDownloadsOnce();
    void seeding_data();
    void seeding();
    void stripGeoRules_data();
    void stripGeoRules();

private:
    // Replaced by init(), and destroying the old QTemporaryDir deletes its folder, so no row sees
    // files of the row before.
    std::unique_ptr<QTemporaryDir> _dir;
    // Only a path: init() does not create the folder, so a test that needs files there beforehand
    // makes it itself.
    QString _assets;
};

namespace {

using Response = HttpTestServer::Response;
using namespace std::chrono_literals;

// Distinct content per file, so a mix-up between files or mirrors shows.
QByteArray body(char fill, qsizetype size) {
    // Every 997th byte carries a running number, so lost, shifted or repeated pieces show as well
    // as a wrong fill letter. 150000 bytes get 151 marks, 0 to 150; in bodies longer than 256
    // marks the number wraps. Size 0 skips the loop and gives an empty body.
    QByteArray bytes(size, fill);
    for (qsizetype i = 0; i < size; i += 997) {
        bytes[i] = char(i / 997);
    }
    return bytes;
}

// Returns the messages gathered since the last clear(), in buffer order. Tests compare the whole
// list, so an extra log line fails them just as a lost one does.
QStringList infoAndErrorLines() {
    QStringList lines;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        lines.append(entry.message());
    }
    return lines;
}

// Folders and hidden entries are listed too, so a leftover of any such kind fails a comparison.
// Names come sorted, which puts geoip.dat before geosite.dat, and a folder that does not exist
// gives an empty list.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Qt Test calls this before every test function and again before every data row, which gives each
// its own empty folder and log.
void TestGeoAssets::init() {
    // The usual umask, which would leave new files readable by everyone.
    ::umask(022);
    // The log buffer is shared by the whole process; lines of an earlier row would otherwise turn
    // up in this row's exact comparison.
    vpnLogBuffer().clear();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    // Nested, so that the folder has to be created with its parents.
    _assets = _dir->filePath(QStringLiteral("xray/assets"));
}

// Only paths under /b/ are routed, so the first mirror answers 404 to everything and each file has
// to come from the second one.
void TestGeoAssets::secondMirrorAfterNotFound() {
    HttpTestServer server;
    const QByteArray geoip = body('i', 150000);
    const QByteArray geosite = body('s', 200000);
    server.route("/b/geoip.dat", {200, {}, geoip});
    server.route("/b/geosite.dat", {200, {}, geosite});
    // A too small geosite.dat is replaced; a stale temporary file from an earlier run is not
    // taken for anything.
    QVERIFY(QDir().mkpath(_assets));
    // 51200 bytes, under the limit of 102400 that a usable file has to exceed, so its mere
    // presence must not stop the download.
    TestSupport::writeFile(_assets + QStringLiteral("/geosite.dat"), body('o', 50 * 1024));
    // Large enough to pass the size check, so taking it for a finished download would show as 'x'
    // content. The folder listing below proves that it is gone afterwards.
    TestSupport::writeFile(_assets + QStringLiteral("/geoip.dat.part"), body('x', 300000));

    const QString first = server.url(QStringLiteral("/a/"));
    const QString second = server.url(QStringLiteral("/b/"));
    const GeoAssets geo(_assets, {first, second});
    // Neither file counts yet: geoip.dat does not exist and geosite.dat is too small.
    QVERIFY(!geo.isReady());
    QVERIFY(TestSupport::await(geo.ensure()));

    QVERIFY(geo.isReady());
    // The fill letters differ from those of the old files ('o' and 'x'), so equality proves that
    // the content came from the server.
    QCOMPARE(TestSupport::readAll(geo.filePath(QStringLiteral("geoip.dat"))), geoip);
    QCOMPARE(TestSupport::readAll(geo.filePath(QStringLiteral("geosite.dat"))), geosite);
    QCOMPARE(filesIn(_assets),
             QStringList({QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")}));
    // One file is finished before the next begins, and each file starts again at the first mirror,
    // even though that mirror has just failed for the file before.
    QStringList order;
    for (const auto& request : server.requests()) {
        order.append(QString::fromLatin1(request.target));
    }
    QCOMPARE(order,
             QStringList({"/a/geoip.dat", "/b/geoip.dat", "/a/geosite.dat", "/b/geosite.dat"}));
    // A failed attempt is only an information line while another mirror is left; the size in the
    // success line is that of the body received.
    QCOMPARE(infoAndErrorLines(), QStringList({"ℹ Гео: " + first + "geoip.dat → HTTP 404",
                                               "ℹ Гео: geoip.dat скачан, 150000 байт",
                                               "ℹ Гео: " + first + "geosite.dat → HTTP 404",
                                               "ℹ Гео: geosite.dat скачан, 200000 байт"}));
}

void TestGeoAssets::failedDownloadsLeaveNothing_data() {
    QTest::addColumn<Response>("response");
    // What each mirror attempt logs after "ℹ Гео: " + URL; empty: nothing.
    QTest::addColumn<QString>("attemptLine");

    // The lower limit is exclusive: 102400 bytes are refused here, while 102401 are accepted in
    // usableFilesAreNotDownloaded(). Such a refusal logs nothing for the attempt, only the final
    // line for the file.
    QTest::newRow("body of exactly 100 KiB")
        << Response{200, {}, body('a', 100 * 1024)} << QString();
    QTest::newRow("empty body") << Response{200, {}, {}} << QString();
    Response dropped{200, {}, body('a', 300000)};
    // 120000 bytes are already over the minimum size, so only noticing the broken transfer keeps
    // this body out.
    dropped.dropAfter = 120000;
    // The closing ": " tells the test that the transport's own wording follows, which it then cuts
    // off before comparing.
    QTest::newRow("connection lost mid-body") << dropped << " не скачался: ";
    Response silent;
    silent.neverAnswer = true;
    QTest::newRow("mirror never answers") << silent << " не скачался: no data for 300 ms";
    Response stalled{200, {}, body('a', 300000)};
    // The first chunk alone is over the minimum size, and the pause after it is ten times the 300
    // ms of silence the test allows. A part of a file must not pass for the whole.
    stalled.chunkSize = 150000;
    stalled.chunkDelayMs = 3000;
    QTest::newRow("body stalls after a part") << stalled << " не скачался: no data for 300 ms";
    // The error page is big enough to be a geo file, so the status code has to decide, not the
    // size.
    QTest::newRow("server error") << Response{500, {}, body('e', 200000)} << " → HTTP 500";
}

// Gives both mirrors the same bad answer, so that ensure() runs out of choices for both files,
// then checks the folder, the log and the requests.
void TestGeoAssets::failedDownloadsLeaveNothing() {
    QFETCH(Response, response);
    QFETCH(QString, attemptLine);
    HttpTestServer server;
    for (const char* path : {"/a/geoip.dat", "/a/geosite.dat", "/b/geoip.dat", "/b/geosite.dat"}) {
        server.route(path, response);
    }
    const QStringList mirrors{server.url(QStringLiteral("/a/")), server.url(QStringLiteral("/b/"))};
    // The short silence limit keeps the waiting rows quick: two files from two mirrors at 300 ms
    // each make about 1.2 s.
    const GeoAssets geo(_assets, mirrors, 300ms);

    QVERIFY(!TestSupport::await(geo.ensure()));

    QCOMPARE(filesIn(_assets), QStringList());
    QStringList expected;
    for (const QString& name : GeoAssets::fileNames()) {
        // Rows without an attempt line expect two log lines in all, one for each file; the others
        // expect six, two attempts and a final line for each file.
        if (!attemptLine.isEmpty()) {
            for (const QString& mirror : mirrors) {
                expected.append("ℹ Гео: " + mirror + name + attemptLine);
            }
        }
        expected.append("✗ Гео-файл " + name + " не скачан ни с одного зеркала");
    }
    QStringList lines = infoAndErrorLines();
    // Of the rows above, only the lost connection ends this way; the other texts are compared in
    // full.
    if (attemptLine.endsWith(QLatin1String(": "))) {
        // The transport's own error text follows; only its presence is ours to check.
        for (QString& line : lines) {
            // Everything after the known part is dropped, so the line becomes equal to the
            // expected one built from mirror, name and attemptLine.
            const qsizetype at = line.indexOf(attemptLine);
            if (at >= 0 && line.size() > at + attemptLine.size()) {
                line.truncate(at + attemptLine.size());
            }
        }
    }
    QCOMPARE(lines, expected);
    // Both mirrors were tried for each file, in order. (Qt may send a request again on a fresh
    // connection when the server closed a kept-alive one, so repeats are not counted.)
    QStringList tried;
    for (const auto& request : server.requests()) {
        if (!tried.contains(QString::fromLatin1(request.target))) {
            tried.append(QString::fromLatin1(request.target));
        }
    }
    QCOMPARE(tried,
             QStringList({"/a/geoip.dat", "/b/geoip.dat", "/a/geosite.dat", "/b/geosite.dat"}));
}

void TestGeoAssets::sizeLimit_data() {
    QTest::addColumn<Response>("response");
    QTest::addColumn<bool>("taken");
    constexpr qsizetype limit = 300000;
    // The upper limit is inclusive, unlike the lower one: 300000 bytes pass and 300001 do not.
    QTest::newRow("exactly the limit: taken") << Response{200, {}, body('a', limit)} << true;
    QTest::newRow("announced over the limit") << Response{200, {}, body('a', limit + 1)} << false;
    // Without a Content-Length nothing warns of the 900000 bytes to come, so the size has to be
    // watched while data arrives.
    Response unannounced{200, {}, body('a', 3 * limit)};
    unannounced.sendContentLength = false;
    QTest::newRow("no length, grows past the limit") << unannounced << false;
    Response endless{200, {}, body('a', 4096)};
    // Here the transfer never finishes and never falls silent, so neither a check at the end nor
    // the silence limit could stop it.
    endless.endless = true;
    QTest::newRow("a body that never ends") << endless << false;
}

void TestGeoAssets::sizeLimit() {
    QFETCH(Response, response);
    QFETCH(bool, taken);
    HttpTestServer server;
    server.route("/m/geoip.dat", response);
    server.route("/m/geosite.dat", response);
    const QString mirror = server.url(QStringLiteral("/m/"));
    // The 10 s of silence allowed are twice the 5 s checked below, so a refused row cannot pass
    // just because the download timed out.
    const GeoAssets geo(_assets, {mirror}, 10s, 300000);
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(TestSupport::await(geo.ensure()), taken);

    if (taken) {
        QCOMPARE(filesIn(_assets),
                 QStringList({QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")}));
        // Written for the owner alone, whatever the umask.
        for (const QString& name : GeoAssets::fileNames()) {
            // Under the umask 022 set in init(), an ordinary new file would be 0644 and a new
            // folder 0755, so these modes must have been asked for.
            QCOMPARE(TestSupport::unixMode(geo.filePath(name)), 0600);
        }
        QCOMPARE(TestSupport::unixMode(_assets), 0700);
        return;
    }
    // Cut off where the limit was crossed: no file, no part file, and no waiting for the end.
    QCOMPARE(filesIn(_assets), QStringList());
    // Covers both files, since the clock started before ensure() and the second file is tried
    // after the first was refused.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(infoAndErrorLines().contains("ℹ Гео: " + mirror +
                                         "geoip.dat не скачался: larger than 300000 bytes"));
}

void TestGeoAssets::usableFilesAreNotDownloaded() {
    HttpTestServer server;
    QVERIFY(QDir().mkpath(_assets));
    // One byte over 100 KiB, the smallest size that counts as usable.
    const QByteArray geoip = body('i', 102401);
    TestSupport::writeFile(_assets + QStringLiteral("/geoip.dat"), geoip);
    TestSupport::writeFile(_assets + QStringLiteral("/geosite.dat"), body('s', 102400));
    // geoip.dat has no route on purpose: a needless request for it would still be counted by the
    // server and fail the check for 0.
    server.route("/m/geosite.dat", {200, {}, body('n', 120000)});
    const GeoAssets geo(_assets, {server.url(QStringLiteral("/m/"))});
    QVERIFY(geo.isUsable(QStringLiteral("geoip.dat")));
    QVERIFY(!geo.isUsable(QStringLiteral("geosite.dat"))); // exactly 100 KiB is not enough

    QVERIFY(TestSupport::await(geo.ensure()));
    QCOMPARE(server.requestCount("/m/geoip.dat"), 0);
    // Usability is judged file by file: the good one is kept and only the small one is fetched
    // again.
    QCOMPARE(server.requestCount("/m/geosite.dat"), 1);
    QCOMPARE(TestSupport::readAll(geo.filePath(QStringLiteral("geoip.dat"))), geoip);

    // Cleared so that the second call is judged alone: with both files usable it must add neither
    // a request to the earlier one nor a log line.
    vpnLogBuffer().clear();
    QVERIFY(TestSupport::await(geo.ensure()));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(infoAndErrorLines(), QStringList());
}

void TestGeoAssets::concurrentEnsureDownloadsOnce() {
    HttpTestServer server;
    // Four chunks of 50000 bytes with 50 ms pauses keep the first download going long enough for
    // the second call to meet it.
    Response slow{200, {}, body('c', 200000)};
    slow.chunkSize = 50000;
    slow.chunkDelayMs = 50;
    server.route("/m/geoip.dat", slow);
    server.route("/m/geosite.dat", slow);
    const GeoAssets geo(_assets, {server.url(QStringLiteral("/m/"))});
    // The second call starts while the first is still receiving; both write the same
    // temporary file names, so only one may download.
    QCoro::Task<bool> first = geo.ensure();
    // A separate object, so the sharing must work between instances for the same folder. This
    // temporary is destroyed at the end of the statement while its task goes on, so ensure() must
    // not depend on the object living until then.
    QCoro::Task<bool> second = GeoAssets(_assets, {server.url(QStringLiteral("/m/"))}).ensure();
    // The later call is awaited first: it too must end with true although it sent no request of
    // its own. The event loop that runs meanwhile drives both tasks.
    QVERIFY(TestSupport::await(std::move(second)));
    QVERIFY(TestSupport::await(std::move(first)));
    QCOMPARE(server.requestCount("/m/geoip.dat"), 1);
    QCOMPARE(server.requestCount("/m/geosite.dat"), 1);
    // Intact content shows that the two calls did not write into each other's temporary file.
    QCOMPARE(TestSupport::readAll(geo.filePath(QStringLiteral("geosite.dat"))), slow.body);
}

void TestGeoAssets::seeding_data() {
    // Each file as "<content letter><size in KiB>", "dir" for a folder, "" for nothing.
    QTest::addColumn<QStringList>("core");     // geoip.dat, geosite.dat in the core folder
    QTest::addColumn<QStringList>("assets");   // the same in the assets folder before
    QTest::addColumn<QStringList>("expected"); // the assets folder after
    QTest::addColumn<QStringList>("log");

    // a50 is too small to be usable, yet seeding looks only at whether a file exists; replacing a
    // small one is left to ensure().
    QTest::newRow("copies what is missing, keeps a small file whatever its size")
        << QStringList{"c200", "c200"} << QStringList{"", "a50"} << QStringList{"c200", "a50"}
        << QStringList();
    QTest::newRow("ready folder left alone")
        << QStringList{"c200", "c200"} << QStringList{"a150", "a150"} << QStringList{"a150", "a150"}
        << QStringList();
    QTest::newRow("file missing from the core folder is skipped")
        << QStringList{"", "c200"} << QStringList{"", ""} << QStringList{"", "c200"}
        << QStringList();
    // A folder named geoip.dat exists, so it is not skipped as absent, but it cannot be copied as
    // a file. The expected text is only the start of the line, because the system's reason follows
    // it.
    QTest::newRow("failed copy is logged and the next file still copied")
        << QStringList{"dir", "c200"} << QStringList{"", ""} << QStringList{"", "c200"}
        << QStringList{"✗ Гео: не скопирован geoip.dat из установки: "};
}

void TestGeoAssets::seeding() {
    QFETCH(QStringList, core);
    QFETCH(QStringList, assets);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, log);
    const QString coreDir = _dir->filePath(QStringLiteral("core"));
    // Turns a cell into a file: "c200" becomes 204800 bytes filled with 'c'. A QVERIFY in here
    // leaves only the lambda; the test is marked as failed but runs on.
    auto place = [](const QString& dir, const QString& name, const QString& content) {
        const QString path = dir + QLatin1Char('/') + name;
        if (content == QLatin1String("dir")) {
            QVERIFY(QDir().mkpath(path));
        } else if (!content.isEmpty()) {
            QVERIFY(QDir().mkpath(dir));
            TestSupport::writeFile(path,
                                   body(content.at(0).toLatin1(), content.mid(1).toInt() * 1024));
        }
    };
    // The lists in the table follow the order of fileNames(), geoip.dat and then geosite.dat;
    // another order there would swap the cells.
    for (int i = 0; i < 2; ++i) {
        place(coreDir, GeoAssets::fileNames().at(i), core.at(i));
        place(_assets, GeoAssets::fileNames().at(i), assets.at(i));
    }

    // The temporary GeoAssets lives until the end of the full expression, so until the await has
    // returned.
    TestSupport::await(GeoAssets(_assets).seedFromCoreDir(coreDir));

    for (int i = 0; i < 2; ++i) {
        const QString path = _assets + QLatin1Char('/') + GeoAssets::fileNames().at(i);
        const QString want = expected.at(i);
        if (want.isEmpty()) {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        } else {
            QCOMPARE(TestSupport::readAll(path),
                     body(want.at(0).toLatin1(), want.mid(1).toInt() * 1024));
            // A copy does not keep the installation's everyone-may-read mode.
            if (want.startsWith(QLatin1Char('c'))) {
                // The letter 'c' is used for core files only, so it marks a copy; files with 'a'
                // were put there by the test and keep the mode they had.
                QCOMPARE(TestSupport::unixMode(path), 0600);
            }
        }
    }
    QStringList lines = infoAndErrorLines();
    // The sizes are compared first, so that lines.at(i) below cannot run past the end.
    QCOMPARE(lines.size(), log.size());
    for (int i = 0; i < log.size(); ++i) {
        // The line must also be longer than its prefix, which proves that a reason was given
        // without fixing its wording.
        QVERIFY2(lines.at(i).startsWith(log.at(i)) && lines.at(i).size() > log.at(i).size(),
                 qPrintable(lines.at(i)));
    }
}

void TestGeoAssets::stripGeoRules_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("expected");

    // The rules and DNS servers the configuration builder writes for the Runet-direct
    // profile with LAN bypass and ad blocking.
    QTest::newRow("Runet-direct configuration")
        << QByteArray(
               R"({"log":{"loglevel":"warning"},"dns":{"servers":["1.1.1.1",)"
               R"({"address":"77.88.8.8","domains":["geosite:category-ru","geosite:yandex",)"
               R"("geosite:vk","domain:ru","domain:su"],"skipFallback":true}],)"
               R"("queryStrategy":"UseIPv4"},"routing":{"domainStrategy":"IPIfNonMatch","rules":[)"
               R"({"inboundTag":["probe-0"],"outboundTag":"k1"},)"
               R"({"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"},)"
               R"({"ip":["77.88.8.8"],"outboundTag":"direct"},)"
               R"({"ip":["geoip:private"],"outboundTag":"direct"},)"
               R"({"domain":["domain:local","domain:lan","domain:home.arpa","full:localhost"],"outboundTag":"direct"},)"
               R"({"domain":["geosite:category-ads-all"],"outboundTag":"block"},)"
               R"({"domain":["geosite:category-ru","geosite:yandex","geosite:vk","domain:ru","domain:su"],"outboundTag":"direct"},)"
               R"({"ip":["geoip:ru"],"outboundTag":"direct"},)"
               R"({"network":"tcp,udp","outboundTag":"k1"}]}})")
        << QByteArray(
               R"({"log":{"loglevel":"warning"},"dns":{"servers":["1.1.1.1",)"
               R"({"address":"77.88.8.8","domains":["domain:ru","domain:su"],"skipFallback":true}],)"
               R"("queryStrategy":"UseIPv4"},"routing":{"domainStrategy":"IPIfNonMatch","rules":[)"
               R"({"inboundTag":["probe-0"],"outboundTag":"k1"},)"
               R"({"inboundTag":["tun-in"],"port":"53","outboundTag":"dns-out"},)"
               R"({"ip":["77.88.8.8"],"outboundTag":"direct"},)"
               R"({"domain":["domain:local","domain:lan","domain:home.arpa","full:localhost"],"outboundTag":"direct"},)"
               R"({"domain":["domain:ru","domain:su"],"outboundTag":"direct"},)"
               R"({"network":"tcp,udp","outboundTag":"k1"}]}})");
    // The rule keeps its remaining entries, and 7, which has no prefix to look at, stays where it
    // was.
    QTest::newRow("prefixes in any case, ext: entries, non-text entries kept")
        << QByteArray(
               R"({"routing":{"rules":[{"domain":["GeoSite:x","EXT:f.dat:y","a.com",7],"outboundTag":"p"},)"
               R"({"ip":["GEOIP:ru","1.2.3.4"],"outboundTag":"d"}]}})")
        << QByteArray(R"({"routing":{"rules":[{"domain":["a.com",7],"outboundTag":"p"},)"
                      R"({"ip":["1.2.3.4"],"outboundTag":"d"}]}})");
    // The conditions of a rule must all hold, so taking out only the ip list would widen it: a.com
    // would go to "d" at whatever address, not just those in geoip:ru. Dropping the rule avoids
    // that.
    QTest::newRow("rule loses all entries of one list: dropped even when the other remains")
        << QByteArray(
               R"({"routing":{"rules":[{"domain":["a.com"],"ip":["geoip:ru"],"outboundTag":"d"}]}})")
        << QByteArray(R"({"routing":{"rules":[]}})");
    // A rule goes only when stripping emptied a list; one that was empty before is left as it is,
    // as are a domain given as plain text and a rule that is no object.
    QTest::newRow("empty lists and other keys stay")
        << QByteArray(
               R"({"routing":{"rules":[{"domain":[],"outboundTag":"d"},{"domain":"geosite:x","outboundTag":"b"},"odd"]}})")
        << QByteArray(
               R"({"routing":{"rules":[{"domain":[],"outboundTag":"d"},{"domain":"geosite:x","outboundTag":"b"},"odd"]}})");
    // Here an empty list goes too, unlike in rules. Server "c" never had a list and stays; "d" has
    // text instead of a list and is not touched.
    QTest::newRow("DNS servers: all-geo and empty domain lists go, others stay")
        << QByteArray(
               R"({"dns":{"servers":["8.8.8.8",{"address":"a","domains":["geosite:ru"]},)"
               R"({"address":"b","domains":[]},{"address":"c"},{"address":"d","domains":"geosite:x"}]}})")
        << QByteArray(
               R"({"dns":{"servers":["8.8.8.8",{"address":"c"},{"address":"d","domains":"geosite:x"}]}})");
    QTest::newRow("sections that are not lists are left alone")
        << QByteArray(
               R"({"routing":{"rules":{"domain":["geosite:x"]}},"dns":{"servers":"geosite:x"}})")
        << QByteArray(
               R"({"routing":{"rules":{"domain":["geosite:x"]}},"dns":{"servers":"geosite:x"}})");
}

void TestGeoAssets::stripGeoRules() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, expected);
    Json json = Json::parse(config);
    // The function edits its argument and returns a reference to it; equal addresses prove that no
    // copy is handed back.
    Json& result = GeoAssets::stripGeoRules(json);
    QCOMPARE(&result, &json);
    // Both sides go through dump(), so the layout of the table's text does not matter, but the
    // order of keys and entries does.
    QCOMPARE(QString::fromStdString(json.dump()),
             QString::fromStdString(Json::parse(expected).dump()));
}

// Runs the tests under a QCoreApplication, whose event loop the downloads and the local server
// need, without a display.
QTEST_GUILESS_MAIN(TestGeoAssets)
#include "tst_geo_assets.moc"
