// The update controller against a stand-in update endpoint on a local HTTP server: when it
// asks, what it keeps, when it prompts; the installer downloaded into the updates folder,
// verified, reused, its fallback address, the ways a download fails and what it leaves
// behind; the hostile file names; the start of the installer, the tunnel stop and the exit.
// URLs inside raw string literals are written with JSON's "\/" escape: moc (Qt 6.4) takes
// "//" inside a raw string for a comment and then skips the test class.
#include "features/update/update_controller.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "task_wait.h"
#include "test_support.h"
#include "update_endpoint.h"
#include "utils/json.h"
#include "utils/logger.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Response = HttpTestServer::Response;

// Lets a Response be the type of a test table column and be read back with QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(HttpTestServer::Response)

namespace {

QCoro::Task<> countedStop(int* stops, QStringList* events, std::chrono::milliseconds delay,
                          bool fail) {
    ++*stops;
    if (delay.count() > 0) {
        co_await QCoro::sleepFor(delay);
    }
    // Recorded before the throw, so a failing stop still leaves "stopped" in the event order.
    events->append(QStringLiteral("stopped"));
    if (fail) {
        throw Failure(QStringLiteral("engine did not answer"));
    }
}

// The array starts uninitialised because the loop writes each byte. bounded(256) gives 0 to 255.
// Fresh content per call gives each test its own digest, so a file from elsewhere would not pass
// as this installer.
QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

// Builds an answer that announces an available, optional update. A null `download` leaves the key
// out altogether, which is a different case for the controller from an empty object.
QByteArray infoJson(const Json& download, const QString& latest = QStringLiteral("1.6.0")) {
    Json info = Json::object();
    info["latest"] = latest;
    info["updateAvailable"] = true;
    info["mandatory"] = false;
    info["notes"] = "Новое";
    info["releaseUrl"] = "http://127.0.0.1:1/release/1.6.0";
    if (!download.is_null()) {
        info["download"] = download;
    }
    return QByteArray::fromStdString(info.dump());
}

// An empty `fallbackUrl` leaves the key out, so a test without a mirror sends no such field.
// Nothing is checked here: tests pass wrong digests and hostile names through it unchanged.
Json downloadJson(const QString& url, const QString& name, const QString& sha256,
                  const QString& fallbackUrl = {}) {
    Json download = Json::object();
    download["url"] = url;
    download["name"] = name;
    download["sha256"] = sha256;
    if (!fallbackUrl.isEmpty()) {
        download["fallbackUrl"] = fallbackUrl;
    }
    return download;
}

// The log's messages since `from`.
QStringList logSince(int from) {
    QStringList messages;
    const std::vector<VpnLogEntry> entries = vpnLogBuffer().entries();
    // `from` is the buffer's size taken just before the step under test, which makes it the index
    // of the first entry that step adds. If nothing was logged, the loop does not run and the list
    // is empty.
    for (size_t i = size_t(from); i < entries.size(); ++i) {
        messages.append(entries[i].message());
    }
    return messages;
}

// Every file under a folder, relative to it.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    // Hidden files are listed too, so a leftover with a dot name would also show up in the
    // comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    // QDirIterator promises no order, and callers compare the result with a fixed list.
    files.sort();
    return files;
}

// A loopback port nothing listens on.
quint16 closedPort() {
    QTcpServer server;
    // Listening without a port number lets the system pick a free one. Closing the server gives it
    // up again, so a connection made soon afterwards is refused.
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// One controller with its hooks recorded, its clock in the test's hand, a store and a
// temporary folder of its own.
struct Fixture {
    // The order of the members matters. The store's initialiser uses `dir`, so `dir` comes first.
    // Members are destroyed in reverse, so the controller goes before the store it holds a raw
    // pointer to, before the endpoint it talks to, and before the folder is deleted.
    QTemporaryDir dir;
    UpdateEndpoint endpoint;
    std::unique_ptr<KvStore> store = KvStore::open(dir.filePath("teko_store.json"), {});
    // The controller reads this through the `now` hook, so a test moves time by assigning to it
    // and never has to wait for hours to pass.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    QList<QPair<QString, QStringList>> started;
    bool startSucceeds = true;
    QList<QUrl> opened;
    QList<int> quits;
    int stops = 0;
    std::chrono::milliseconds stopDelay{0};
    bool stopFails = false;
    // The order of start, stop and quit.
    QStringList events;
    std::unique_ptr<UpdateController> controller;
    // Every progress value published, in order (nothing: unknown).
    QList<std::optional<double>> progress;

    // Not created by the fixture; a test that wants files in it beforehand has to make the folder
    // itself.
    QString updatesFolder() const { return dir.filePath("tmp/updates"); }

    // Settings for the Windows channel, with limits short enough for a test to run into. Tests
    // that need other values change the returned copy and hand it to make() before the controller
    // exists. The delays in the response tables are chosen against these limits, so changing one
    // means checking the other.
    UpdateController::Settings settings() {
        UpdateController::Settings settings;
        settings.channel = UpdateChannel::windows;
        settings.apiBase = endpoint.apiBase();
        settings.installPage = QStringLiteral("http://127.0.0.1:1/install");
        settings.updatesFolder = updatesFolder();
        settings.store = store.get();
        settings.checkTimeout = 2000ms;
        settings.stopVpnTimeout = 300ms;
        settings.download.response = 1500ms;
        settings.download.inactivity = 700ms;
        return settings;
    }

    // The hooks record what the controller asks for instead of doing it. Each one captures the
    // fixture's address, so the fixture must neither move nor go away while a controller uses
    // them.
    UpdateController::Hooks hooks() {
        UpdateController::Hooks hooks;
        hooks.now = [this] { return now; };
        hooks.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // The attempt is recorded even when `startSucceeds` is false, so a test of a failed start
        // cannot look at `started` to see whether the installer ran.
        hooks.startDetached = [this](const QString& program, const QStringList& arguments) {
            started.append({program, arguments});
            events.append(QStringLiteral("started"));
            return startSucceeds;
        };
        hooks.stopVpn = [this] { return countedStop(&stops, &events, stopDelay, stopFails); };
        // Quitting is only noted down and the process lives on, which lets a test look at the
        // controller's state after the exit was requested.
        hooks.quit = [this](int code) {
            quits.append(code);
            events.append(QStringLiteral("quit"));
        };
        return hooks;
    }

    UpdateController& make() { return make(settings(), hooks()); }
    // Creates the controller and waits until it is ready. A second call in the same test plays a
    // later run of the program: the old controller is dropped, while the store, the folder, the
    // endpoint's counters and the recorded lists stay as they are.
    UpdateController& make(UpdateController::Settings settings, UpdateController::Hooks hooks) {
        controller =
            TestSupport::await(UpdateController::create(std::move(settings), std::move(hooks)));
        // Connected after create() has finished, so signals sent during creation are not recorded.
        // Using the controller as the context object ends the connection together with it.
        QObject::connect(controller.get(), &UpdateController::changed, controller.get(), [this] {
            // Keeps a value only when it differs from the one before, since `changed` also fires
            // for other reasons. isEmpty() is tested first because last() needs an element; that
            // way the first value goes in even if it is "unknown".
            if (controller->phase() == UpdatePhase::downloading &&
                (progress.isEmpty() || progress.last() != controller->progress())) {
                progress.append(controller->progress());
            }
        });
        return *controller;
    }

    // Waits for the task to end, so a test can check the outcome on the next line. Tests of
    // overlapping calls keep the task themselves instead.
    void check(bool force = false) { TestSupport::await(controller->check(force)); }
    void update() { TestSupport::await(controller->update()); }
};

} // namespace

// Most tests follow one order: prepare the endpoint's answer, make the controller, check, then
// update. The answer has to be set before the check that reads it, and the update works from what
// that check kept. Each test has its own Fixture, but the log buffer is shared by the process, so
// log tests note its size first and look only at what came later.
class TestUpdateController : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this first and skips the other tests if it fails, so a different start language
    // shows up as one clear failure and not as many mismatched texts.
    void initTestCase() {
        // The failure texts are compared in the interface language the program starts with.
        QCOMPARE(L10n::instance().locale(), QStringLiteral("ru"));
    }

    // ---- checks ------------------------------------------------------------------------

    void checkRequestsAndKeepsInfo() {
        Fixture f;
        f.endpoint.setInfo(R"({"latest":"1.6.0","updateAvailable":true,"notes":"n"})");
        UpdateController& c = f.make();
        QCOMPARE(c.phase(), UpdatePhase::idle);
        QVERIFY(!c.hasInfo());
        QSignalSpy changed(&c, &UpdateController::changed);
        QStringList phases;
        // Notes the phase at each signal without folding repeats, so the comparison below also
        // proves that a check sends exactly two signals.
        connect(&c, &UpdateController::changed, this, [&] { phases.append(c.phaseName()); });
        f.check();
        QCOMPARE(f.endpoint.infoRequests(), 1);
        // The fixture leaves `currentVersion` alone, so the version here is the default of the
        // controller's settings and this text has to change along with it.
        QCOMPARE(f.endpoint.lastInfoQuery(), QStringLiteral("platform=windows&version=1.5.1"));
        QCOMPARE(phases, (QStringList{"checking", "idle"}));
        QCOMPARE(c.latest(), QStringLiteral("1.6.0"));
        QVERIFY(c.updateAvailable());
        QCOMPARE(c.notes(), QStringLiteral("n"));
        QCOMPARE(c.lastCheck(), f.now);
        QVERIFY(!c.lastCheckFailed());
    }

    void screensStartRunsWithoutWaiting() {
        Fixture f;
        const QByteArray installer = randomBytes(3000);
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        UpdateController& c = f.make();
        QSignalSpy finished(&c, &UpdateController::checkFinished);
        // startCheck() returns before the answer is there; `checkFinished` tells when the info can
        // be read. startUpdate() below needs that info, so it must not be called earlier.
        c.startCheck(false);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(c.latest(), QStringLiteral("1.6.0"));
        c.startUpdate();
        // The controller is busy as soon as startUpdate() returns, so a screen can disable its
        // button without waiting for a signal.
        QVERIFY(c.busy());
        QTRY_COMPARE(f.quits, QList<int>{0});
        QCOMPARE(f.started.size(), 1);
        // Polled because the quit hook is called from inside the run, and the controller may still
        // be busy at that moment.
        QTRY_VERIFY(!c.busy());
    }

    void checkSendsTheChannel() {
        Fixture f;
        f.endpoint.setInfo("{}");
        UpdateController::Settings settings = f.settings();
        settings.channel = UpdateChannel::linux;
        // The blank in the version has to survive the trip through the query string.
        settings.currentVersion = QStringLiteral("1.5.1-beta 2");
        UpdateController& c = f.make(settings, f.hooks());
        QCOMPARE(c.channelName(), QStringLiteral("linux"));
        f.check();
        QCOMPARE(f.endpoint.lastInfoQuery(), QStringLiteral("platform=linux&version=1.5.1-beta 2"));
    }

    // `requests` is the total over both checks, so 1 means that the second one was skipped. The
    // limit is 12 * 3600 = 43200 seconds: 43199 is still too early, 43200 is late enough. The
    // qint64 casts are needed because a streamed value must have exactly its column's type.
    void twelveHourRule_data() {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<qint64>("laterSeconds");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("requests");
        const qint64 twelveHours = 12 * 3600;
        QTest::newRow("a minute later → nothing") << 200 << qint64(60) << false << 1;
        QTest::newRow("a second short of 12 h → nothing") << 200 << twelveHours - 1 << false << 1;
        QTest::newRow("12 h later → asks") << 200 << twelveHours << false << 2;
        QTest::newRow("forced a minute later → asks") << 200 << qint64(60) << true << 2;
        // The time since the last check is negative here. Without this case a clock set back could
        // silence the checks until it had caught up again.
        QTest::newRow("clock set back a day → asks") << 200 << qint64(-86400) << false << 2;
        // A failed check does not start the 12 hours, so a minute later the controller asks again
        // without being forced.
        QTest::newRow("after a failed check → asks") << 500 << qint64(60) << false << 2;
    }

    void twelveHourRule() {
        QFETCH(int, firstStatus);
        QFETCH(qint64, laterSeconds);
        QFETCH(bool, force);
        QFETCH(int, requests);
        Fixture f;
        f.endpoint.setInfo(R"({"latest":"1.6.0"})", firstStatus);
        UpdateController& c = f.make();
        f.check();
        QCOMPARE(c.lastCheckFailed(), firstStatus != 200);
        // A different version in the second answer shows by `latest` alone which of the two the
        // controller holds.
        f.endpoint.setInfo(R"({"latest":"1.7.0"})");
        f.now = f.now.addSecs(laterSeconds);
        // Created after the first check, so it counts the second one only. The signal comes once
        // even when the check is skipped, so a caller waiting for it is not left hanging.
        QSignalSpy finished(&c, &UpdateController::checkFinished);
        // A check that does ask sends two signals, one on entering `checking` and one on returning
        // to `idle`.
        QSignalSpy changed(&c, &UpdateController::changed);
        f.check(force);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(f.endpoint.infoRequests(), requests);
        // A check that does nothing changes nothing the screens would redraw.
        QCOMPARE(changed.count(), requests == 2 ? 2 : 0);
        QCOMPARE(c.latest(), requests == 2 ? QStringLiteral("1.7.0") : QStringLiteral("1.6.0"));
        QCOMPARE(c.phase(), UpdatePhase::idle);
    }

    // The bad answers that carry a version say 9.9, while the good one before them says 1.6.0. If
    // any part of a rejected answer were kept, `latest` would show it.
    void failedCheck_data() {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("error");
        Response status;
        status.status = 503;
        status.body = R"({"latest":"9.9"})";
        QTest::newRow("HTTP 503") << status << "Exception: HTTP 503";
        Response html;
        html.body = "<html>down</html>";
        QTest::newRow("not JSON") << html << "Exception: update info: not JSON";
        Response array;
        array.body = "[]";
        QTest::newRow("not an object") << array << "Exception: update info: not a JSON object";
        // `latest` is well formed here, yet the wrong type of one other field rejects the whole
        // answer.
        Response minVersion;
        minVersion.body = R"({"latest":"9.9","minVersion":1})";
        QTest::newRow("minVersion a number")
            << minVersion << R"(Exception: update info: "minVersion" is not a string)";
        Response silent;
        silent.neverAnswer = true;
        QTest::newRow("no answer") << silent << "Exception: no answer within 0.5 s";
        // The body is 227 bytes, sent as 23 pieces 50 ms apart, so it takes about 1.1 s against a
        // limit of 0.5 s. No single gap is long, so only a limit on the whole answer catches this;
        // one restarted by each piece would let it through.
        Response trickle;
        trickle.body = QByteArray(R"({"latest":"9.9","notes":")") + QByteArray(200, 'x') + "\"}";
        trickle.chunkSize = 10;
        trickle.chunkDelayMs = 50;
        QTest::newRow("answer slower than the limit")
            << trickle << "Exception: no answer within 0.5 s";
    }

    void failedCheck() {
        QFETCH(Response, response);
        QFETCH(QString, error);
        Fixture f;
        f.endpoint.setInfo(R"({"latest":"1.6.0","updateAvailable":true})");
        UpdateController::Settings settings = f.settings();
        // The error texts in the table name this limit as "0.5 s", so both have to change
        // together.
        settings.checkTimeout = 500ms;
        UpdateController& c = f.make(settings, f.hooks());
        f.check();
        const QDateTime firstCheck = f.now;

        f.endpoint.setInfoResponse(response);
        f.now = f.now.addSecs(60);
        const int logStart = vpnLogBuffer().size();
        // Forced, because one minute after a good check the 12-hour rule would skip it and the bad
        // answer would never be fetched.
        f.check(true);
        QVERIFY(c.lastCheckFailed());
        QCOMPARE(c.lastCheckError(), error);
        QCOMPARE(logSince(logStart),
                 QStringList{QStringLiteral("ℹ Проверка обновлений не удалась: ") + error});
        // What the last good check brought stays.
        QCOMPARE(c.latest(), QStringLiteral("1.6.0"));
        // The time of the last good check stays too, although the clock has moved on by a minute.
        QCOMPARE(c.lastCheck(), firstCheck);
        QCOMPARE(c.phase(), UpdatePhase::idle);
        QVERIFY(c.shouldPrompt());
    }

    // ---- the prompt ----------------------------------------------------------------------

    void shouldPrompt_data() {
        QTest::addColumn<QByteArray>("info"); // empty: no check made
        // An invalid QVariant means that nothing is stored, while QVariant("") stores an empty
        // version. The two have to stay apart for the row without a version.
        QTest::addColumn<QVariant>("dismissed");
        QTest::addColumn<bool>("prompt");
        const QByteArray available = R"({"latest":"1.6.0","updateAvailable":true})";
        QTest::newRow("no info") << QByteArray() << QVariant() << false;
        QTest::newRow("available, nothing dismissed") << available << QVariant() << true;
        QTest::newRow("available, this version dismissed")
            << available << QVariant("1.6.0") << false;
        QTest::newRow("available, an older version dismissed")
            << available << QVariant("1.5.9") << true;
        // A missing version counts as an empty one, which equals the stored empty text, so the
        // prompt stays away.
        QTest::newRow("available without a version, empty dismissed")
            << QByteArray(R"({"updateAvailable":true})") << QVariant("") << false;
        QTest::newRow("not available")
            << QByteArray(R"({"latest":"1.6.0"})") << QVariant() << false;
        // `updateAvailable` is missing and this very version was dismissed, yet the prompt comes:
        // `mandatory` overrides both.
        QTest::newRow("mandatory, dismissed")
            << QByteArray(R"({"latest":"1.6.0","mandatory":true})") << QVariant("1.6.0") << true;
    }

    void shouldPrompt() {
        QFETCH(QByteArray, info);
        QFETCH(QVariant, dismissed);
        Fixture f;
        // Written before make(), as if an earlier run of the program had left it there.
        if (dismissed.isValid()) {
            f.store->setString(QString::fromLatin1(UpdateController::dismissedKey),
                               dismissed.toString());
        }
        UpdateController& c = f.make();
        if (!info.isEmpty()) {
            f.endpoint.setInfo(info);
            f.check();
        }
        // QTEST compares with the value in the current row's "prompt" column, so no QFETCH is
        // needed for it.
        QTEST(c.shouldPrompt(), "prompt");
    }

    void dismissPostponesThatVersion() {
        Fixture f;
        UpdateController& c = f.make();
        QSignalSpy changed(&c, &UpdateController::changed);
        // Dismissing before any check is allowed. It stores an empty version, which does not match
        // 1.6.0, so the prompt still appears after the check below.
        c.dismiss();
        // Without info an empty version is stored.
        QCOMPARE(f.store->getString("update_dismissed"), std::optional<QString>(QString()));
        QCOMPARE(changed.count(), 1);

        f.endpoint.setInfo(R"({"latest":"1.6.0","updateAvailable":true})");
        f.check();
        QVERIFY(c.shouldPrompt());
        c.dismiss();
        QCOMPARE(f.store->getString("update_dismissed"), std::optional<QString>("1.6.0"));
        QVERIFY(!c.shouldPrompt());

        // Another version prompts again; a mandatory one regardless.
        f.endpoint.setInfo(R"({"latest":"1.7.0","updateAvailable":true})");
        // Forced, since the clock has not moved since the check above and the 12-hour rule would
        // skip this one.
        f.check(true);
        QVERIFY(c.shouldPrompt());
        c.dismiss();
        QVERIFY(!c.shouldPrompt());
        f.endpoint.setInfo(R"({"latest":"1.7.0","updateAvailable":true,"mandatory":true})");
        f.check(true);
        QVERIFY(c.shouldPrompt());
    }

    void withoutStoreNothingIsReadOrWritten() {
        // This test process never opens the process-wide store.
        QVERIFY(!KvStore::isInitialized());
        Fixture f;
        // The dismissal is in the fixture's store, but the controller is not given that store. The
        // first prompt below proves that it was not read from there.
        f.store->setString("update_dismissed", "1.6.0");
        UpdateController::Settings settings = f.settings();
        settings.store = nullptr;
        UpdateController& c = f.make(settings, f.hooks());
        f.endpoint.setInfo(R"({"latest":"1.6.0","updateAvailable":true})");
        f.check();
        QVERIFY(c.shouldPrompt());
        c.dismiss();
        // Without a store a dismissal is not remembered in memory either, so the prompt stays.
        QVERIFY(c.shouldPrompt());
    }

    // ---- no verifiable installer: the release page -------------------------------------------

    void releasePageInstead_data() {
        // Each row lacks something that an automatic install needs. The release page is opened if
        // the info names one, otherwise the general install page from the settings.
        QTest::addColumn<QByteArray>("info"); // empty: no check made
        QTest::addColumn<bool>("linux");
        QTest::addColumn<QString>("page");
        const QString release = QStringLiteral("http://127.0.0.1:1/release/1.6.0");
        const QString install = QStringLiteral("http://127.0.0.1:1/install");
        QTest::newRow("no info") << QByteArray() << false << install;
        QTest::newRow("no download")
            << QByteArray(
                   R"({"latest":"1.6.0","releaseUrl":"http:\/\/127.0.0.1:1\/release\/1.6.0"})")
            << false << release;
        QTest::newRow("no download, no release page")
            << QByteArray(R"({"latest":"1.6.0"})") << false << install;
        // Without a digest the file could not be verified, so it is not even fetched. An empty
        // digest in the next row counts as a missing one.
        QTest::newRow("no digest")
            << infoJson(Json{{"url", "/files/x.exe"}, {"name", "x.exe"}}) << false << release;
        QTest::newRow("empty digest")
            << infoJson(Json{{"url", "/files/x.exe"}, {"name", "x.exe"}, {"sha256", ""}}) << false
            << release;
        QTest::newRow("a complete download on the linux channel")
            << QByteArray() /* filled in below */ << true << release;
    }

    void releasePageInstead() {
        QFETCH(QByteArray, info);
        QFETCH(bool, linux);
        QFETCH(QString, page);
        Fixture f;
        const QByteArray installer = randomBytes(2000);
        const QString url = f.endpoint.serveFile("x.exe", installer);
        // The address of the served file exists only once the endpoint runs, so this row's info is
        // built here and not in the table. The download is complete, which leaves the channel as
        // the only reason for opening the page.
        if (linux) {
            info = infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer)));
        }
        UpdateController::Settings settings = f.settings();
        settings.channel = linux ? UpdateChannel::linux : UpdateChannel::windows;
        UpdateController& c = f.make(settings, f.hooks());
        if (!info.isEmpty()) {
            f.endpoint.setInfo(info);
            f.check();
        }
        QStringList phases;
        connect(&c, &UpdateController::changed, this, [&] { phases.append(c.phaseName()); });
        f.update();
        QCOMPARE(f.opened, QList<QUrl>{QUrl(page)});
        QCOMPARE(c.phase(), UpdatePhase::idle);
        // The run passes through `downloading` although nothing is fetched, then goes back to
        // `idle` and not to `failed`: opening the page counts as a normal end.
        QCOMPARE(phases, (QStringList{"downloading", "idle"}));
        QVERIFY(!c.busy());
        QVERIFY(!c.error());
        QCOMPARE(f.endpoint.fileRequests("x.exe"), 0);
        QVERIFY(f.started.isEmpty());
        QVERIFY(f.quits.isEmpty());
    }

    // ---- downloading and installing -----------------------------------------------------

    void installsTheVerifiedInstaller() {
        Fixture f;
        // 100 * 1024 = 102400 bytes make 200 pieces of 512 bytes.
        const QByteArray installer = randomBytes(100 * 1024);
        Response pieces;
        // Pieces of half a percent, apart, so that they arrive one by one.
        pieces.chunkSize = 512;
        pieces.chunkDelayMs = 4;
        const QString url = f.endpoint.serveFile("TekoVPN-Setup.exe", installer, pieces);
        // The digest in upper case: it is compared in either case.
        f.endpoint.setInfo(infoJson(
            downloadJson(url, "TekoVPN-Setup.exe", UpdateEndpoint::sha256(installer).toUpper())));
        UpdateController& c = f.make();
        f.check();
        QStringList phases;
        // Repeats are folded here, because each published progress value sends `changed` again
        // while the phase is still `downloading`.
        connect(&c, &UpdateController::changed, this, [&] {
            if (phases.isEmpty() || phases.last() != c.phaseName()) {
                phases.append(c.phaseName());
            }
        });
        f.update();

        const QString path = QDir(f.updatesFolder()).filePath("TekoVPN-Setup.exe");
        QCOMPARE(phases, (QStringList{"downloading", "installing"}));
        QCOMPARE(TestSupport::readAll(path), installer);
        // Lists the whole folder, so a partial file left beside the finished installer would fail
        // the test.
        QCOMPARE(filesUnder(f.updatesFolder()), QStringList{"TekoVPN-Setup.exe"});
        QCOMPARE(f.started.size(), 1);
        QCOMPARE(f.started.first().first, path);
        QCOMPARE(f.started.first().second, QStringList());
        // The installer is started first and the tunnel stopped after it. In this order a start
        // that fails leaves the tunnel running, as installerThatDoesNotStart() checks.
        QCOMPARE(f.events, (QStringList{"started", "stopped", "quit"}));
        QCOMPARE(f.quits, QList<int>{0});
        // The phase stays at `installing` after the exit was requested, although the run is over
        // and the controller no longer busy.
        QCOMPARE(c.phase(), UpdatePhase::installing);
        QVERIFY(!c.busy());
        QCOMPARE(c.progress(), std::optional<double>(1.0));

        // Progress from 0 to 1 in steps of at least 1 % (the body came in 200 pieces).
        QVERIFY(f.progress.size() >= 3);
        // The most there can be: one "unknown", one 0.0 and a hundred steps of 1 % make 102. The
        // 200 pieces would give about twice as many values if each were published.
        QVERIFY(f.progress.size() <= 102);
        QCOMPARE(f.progress.first(), std::optional<double>()); // unknown before the first fetch
        QCOMPARE(f.progress.at(1), std::optional<double>(0.0));
        QCOMPARE(f.progress.last(), std::optional<double>(1.0));
        // Starts at 2 because entry 0 has no value and entry 1 is the 0.0 that the first step is
        // measured from.
        for (qsizetype i = 2; i < f.progress.size(); ++i) {
            QVERIFY(f.progress.at(i).has_value());
            const double step = *f.progress.at(i) - *f.progress.at(i - 1);
            // The last step may be shorter than 1 %, since 1.0 has to be published however close
            // the value before it was.
            QVERIFY2(step >= 0.01 || (*f.progress.at(i) == 1.0 && step > 0),
                     qPrintable(QString::number(step)));
        }
    }

    // A `size` of 0 means that the key is left out of the info. The total then has to come from
    // the Content-Length header, and without that header as well the progress stays unknown.
    void progressFollowsTheAnnouncedSize_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<bool>("known");
        QTest::newRow("size given") << qint64(40000) << false << true;
        QTest::newRow("content length only") << qint64(0) << true << true;
        QTest::newRow("neither") << qint64(0) << false << false;
    }

    void progressFollowsTheAnnouncedSize() {
        QFETCH(qint64, size);
        QFETCH(bool, sendLength);
        QFETCH(bool, known);
        Fixture f;
        const QByteArray installer = randomBytes(40000);
        Response response;
        // 40000 bytes in pieces of 4000 move the progress by 10 % each, well above the 1 % below
        // which nothing is published.
        response.chunkSize = 4000;
        response.chunkDelayMs = 5;
        response.sendContentLength = sendLength;
        const QString url = f.endpoint.serveFile("x.exe", installer, response);
        Json download = downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer));
        if (size > 0) {
            download["size"] = size;
        }
        f.endpoint.setInfo(infoJson(download));
        f.make();
        f.check();
        f.update();
        QCOMPARE(f.started.size(), 1);
        // Between the fetch's start (0.0) and its end (1.0): shares only when a total is known,
        // else "unknown" once the answer has come, and nothing more.
        const auto between = f.progress.mid(2, f.progress.size() - 3);
        // mid(2, size - 3) drops the first two entries, "unknown" and 0.0, and the last one, 1.0.
        // With no known total the list is unknown, 0.0, unknown, 1.0, so mid(2, 1) leaves a single
        // "unknown".
        if (known) {
            QVERIFY(!between.isEmpty());
            for (const auto& value : between) {
                QVERIFY(value && *value > 0.0 && *value <= 1.0);
            }
        } else {
            QCOMPARE(between, QList<std::optional<double>>{std::nullopt});
        }
    }

    void fallbackAfterTheFirstAddressFails() {
        Fixture f;
        const QByteArray installer = randomBytes(5000);
        Response missing;
        missing.status = 404;
        // The paths differ in their folder so that the endpoint counts the two addresses
        // separately. The name to save under comes from the info and is the same for both.
        const QString first = f.endpoint.serveFile("main/x.exe", "not here", missing);
        const QString fallback = f.endpoint.serveFile("mirror/x.exe", installer);
        f.endpoint.setInfo(
            infoJson(downloadJson(first, "x.exe", UpdateEndpoint::sha256(installer), fallback)));
        UpdateController& c = f.make();
        f.check();
        const int logStart = vpnLogBuffer().size();
        f.update();
        // One request each: the first address is not tried again before the fallback gets its
        // turn.
        QCOMPARE(f.endpoint.fileRequests("main/x.exe"), 1);
        QCOMPARE(f.endpoint.fileRequests("mirror/x.exe"), 1);
        QVERIFY(logSince(logStart).contains(QStringLiteral("✗ Обновление: ") + first +
                                            QStringLiteral(" не отдал файл, пробуем запасной: "
                                                           "Exception: ") +
                                            L10n::instance().s().updateDownloadHttp(404)));
        QCOMPARE(TestSupport::readAll(QDir(f.updatesFolder()).filePath("x.exe")), installer);
        QCOMPARE(f.started.size(), 1);
        QCOMPARE(c.phase(), UpdatePhase::installing);
    }

    // `kind` tells failedDownload() how to bend the setup, `response` how the first address
    // behaves, and `error` is the text the user gets to see.
    void failedDownload_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("error");
        const AppLocalizations& s = L10n::instance().s();
        Response missing;
        missing.status = 404;
        QTest::newRow("404, no fallback") << "plain" << missing << s.updateDownloadHttp(404);
        // The error shown is that of the last address tried, so 500 and not 404.
        QTest::newRow("404, then the fallback answers 500")
            << "fallback500" << missing << s.updateDownloadHttp(500);
        QTest::newRow("digest mismatch") << "corrupt" << Response{} << s.updateFileCorrupted();
        QTest::newRow("digest mismatch on both addresses")
            << "corruptBoth" << Response{} << s.updateFileCorrupted();
        // The connection ends after 12000 of the 50000 bytes.
        Response dropped;
        dropped.chunkSize = 1000;
        dropped.dropAfter = 12000;
        QTest::newRow("connection dropped mid-body")
            << "plain" << dropped << s.updateServerUnreachable();
        // The pieces are 3000 ms apart, while the fixture allows 700 ms without data, so the
        // download is given up after the first piece.
        Response stalled;
        stalled.chunkSize = 10000;
        stalled.chunkDelayMs = 3000;
        QTest::newRow("body stalls") << "plain" << stalled << s.updateServerUnreachable();
        // Ends by the 1500 ms limit for the start of an answer, a different limit from the one
        // that ends the stalled body above.
        Response silent;
        silent.neverAnswer = true;
        QTest::newRow("never answers") << "plain" << silent << s.updateServerUnreachable();
        QTest::newRow("connection refused")
            << "refused" << Response{} << s.updateServerUnreachable();
        QTest::newRow("larger than the limit")
            << "limit" << Response{} << QStringLiteral("download: larger than 20000 bytes");
        QTest::newRow("not an HTTP address")
            << "file" << Response{} << QStringLiteral("download: not an HTTP address");
    }

    void failedDownload() {
        QFETCH(QString, kind);
        QFETCH(Response, response);
        QFETCH(QString, error);
        Fixture f;
        const QByteArray installer = randomBytes(50000);
        QString digest = UpdateEndpoint::sha256(installer);
        QString url = f.endpoint.serveFile("x.exe", installer, response);
        QString fallback;
        if (kind == QLatin1String("fallback500")) {
            Response broken;
            broken.status = 500;
            fallback = f.endpoint.serveFile("mirror/x.exe", installer, broken);
        } else if (kind == QLatin1String("corrupt")) {
            digest = UpdateEndpoint::sha256("something else");
        } else if (kind == QLatin1String("corruptBoth")) {
            digest = UpdateEndpoint::sha256("something else");
            fallback = f.endpoint.serveFile("mirror/x.exe", installer);
        } else if (kind == QLatin1String("refused")) {
            url = QStringLiteral("http://127.0.0.1:%1/x.exe").arg(closedPort());
        } else if (kind == QLatin1String("file")) {
            // The local file exists and its digest matches, so the kind of address is the only
            // thing left to refuse.
            const QString local = f.dir.filePath("local.exe");
            TestSupport::writeFile(local, installer);
            url = QUrl::fromLocalFile(local).toString();
        }
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", digest, fallback)));
        UpdateController::Settings settings = f.settings();
        if (kind == QLatin1String("limit")) {
            // The file has 50000 bytes, and the info built here announces no size. The limit has
            // to act on the download itself.
            settings.download.body = 20000;
        }
        UpdateController& c = f.make(settings, f.hooks());
        f.check();
        const int logStart = vpnLogBuffer().size();
        f.update();

        QCOMPARE(c.phase(), UpdatePhase::failed);
        QCOMPARE(c.error(), std::optional<QString>(error));
        QVERIFY(!c.busy());
        // The progress goes back to "no value", so a failed run does not leave a half-filled bar
        // behind.
        QVERIFY(!c.progress());
        QVERIFY(logSince(logStart).contains(QStringLiteral("✗ Обновление не удалось: Exception: ") +
                                            error));
        // No partial file and no installer survive, and nothing was started.
        QCOMPARE(filesUnder(f.updatesFolder()), QStringList());
        QVERIFY(f.started.isEmpty());
        // A failed download never gets as far as the tunnel, so the user stays connected.
        QCOMPARE(f.stops, 0);
        QVERIFY(f.quits.isEmpty());
        // The fallback is asked once in both kinds that have one, so a wrong digest leads to the
        // second address just as an HTTP error does.
        if (!fallback.isEmpty()) {
            QCOMPARE(f.endpoint.fileRequests("mirror/x.exe"), 1);
        }
    }

    void retryAfterAFailureStartsOver() {
        Fixture f;
        const QByteArray installer = randomBytes(20000);
        Response dropped;
        dropped.chunkSize = 1000;
        dropped.dropAfter = 5000;
        const QString url = f.endpoint.serveFile("x.exe", installer, dropped);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        UpdateController& c = f.make();
        f.check();
        f.update();
        QCOMPARE(c.phase(), UpdatePhase::failed);
        // Serving the same name again replaces the broken response while the address stays the
        // same. The info from the first check is still valid, so no new check is needed before the
        // retry.
        f.endpoint.serveFile("x.exe", installer);
        f.update();
        QCOMPARE(c.phase(), UpdatePhase::installing);
        // The second run must clear the old error, or a screen would show it beside a started
        // installer.
        QVERIFY(!c.error());
        QCOMPARE(f.started.size(), 1);
        QCOMPARE(filesUnder(f.updatesFolder()), QStringList{"x.exe"});
    }

    void verifiedInstallerIsReused() {
        Fixture f;
        const QByteArray installer = randomBytes(20000);
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        f.make();
        f.check();
        f.update();
        QCOMPARE(f.endpoint.fileRequests("x.exe"), 1);

        // A later run of the program finds it and starts it without a second download.
        f.make();
        // The new controller has no info of its own, so it must check again before it can know
        // which file and digest to look for.
        f.check();
        f.update();
        QCOMPARE(f.endpoint.fileRequests("x.exe"), 1);
        // `started` belongs to the fixture, so it counts the starts of both controllers.
        QCOMPARE(f.started.size(), 2);
        QCOMPARE(f.started.at(1).first, QDir(f.updatesFolder()).filePath("x.exe"));
    }

    void installerOnDiskThatDoesNotMatchIsReplaced() {
        Fixture f;
        const QByteArray installer = randomBytes(20000);
        // The fixture does not create this folder, and the two files below could not be written
        // without it.
        QDir().mkpath(f.updatesFolder());
        TestSupport::writeFile(QDir(f.updatesFolder()).filePath("x.exe"), "an older installer");
        // A partial file under the name the download uses, as a broken-off run might leave it. The
        // new download must neither continue from it nor leave it behind.
        TestSupport::writeFile(QDir(f.updatesFolder()).filePath("x.exe.part"), "a stale piece");
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        f.make();
        f.check();
        f.update();
        // One request shows that the name alone is not enough for reuse: the file on disk has the
        // right name but the wrong digest.
        QCOMPARE(f.endpoint.fileRequests("x.exe"), 1);
        QCOMPARE(TestSupport::readAll(QDir(f.updatesFolder()).filePath("x.exe")), installer);
        QCOMPARE(filesUnder(f.updatesFolder()), QStringList{"x.exe"});
        QCOMPARE(f.started.size(), 1);
    }

    // Only the last part of the name is used, and both "/" and "\" separate parts on any platform.
    // "a/b\c.exe" is saved as "c.exe". A name is refused if that last part is empty, "." or "..",
    // as with "a/..".
    void hostileFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved"); // empty: refused
        QTest::newRow("parent folder") << "../x.exe"
                                       << "x.exe";
        QTest::newRow("drive path") << "C:\\x.exe"
                                    << "x.exe";
        QTest::newRow("both separators") << "a/b\\c.exe"
                                         << "c.exe";
        QTest::newRow("absolute path") << QDir::tempPath() + "/x.exe"
                                       << "x.exe";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("parent of a folder") << "a/.."
                                            << "";
    }

    void hostileFileNames() {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        Fixture f;
        const QByteArray installer = randomBytes(3000);
        // The address is the same in each row and only the name in the info is hostile, so the
        // outcome depends on the name alone.
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, name, UpdateEndpoint::sha256(installer))));
        UpdateController& c = f.make();
        f.check();
        f.update();
        if (saved.isEmpty()) {
            QCOMPARE(c.phase(), UpdatePhase::failed);
            QCOMPARE(c.error(), std::optional<QString>(L10n::instance().s().updateBadFileName()));
            // No request at all: the name is judged before the download begins, so a refused name
            // costs no traffic and leaves no partial file.
            QCOMPARE(f.endpoint.fileRequests("x.exe"), 0);
            QVERIFY(f.started.isEmpty());
        } else {
            QCOMPARE(f.started.size(), 1);
            QCOMPARE(f.started.first().first, QDir(f.updatesFolder()).filePath(saved));
        }
        // Nothing is written anywhere but the updates folder, and there only the installer.
        QStringList expected{"teko_store.json"};
        if (!saved.isEmpty()) {
            expected.append("tmp/updates/" + saved);
        }
        QStringList files = filesUnder(f.dir.path());
        // A lock file may lie beside the store and is no concern of this test; removeAll does
        // nothing if it is not there.
        files.removeAll("teko_store.json.lock");
        QCOMPARE(files, expected);
    }

    // ---- the start of the installer ---------------------------------------------------

    void startsTheInstallerDetachedWithoutArguments() {
        // The stand-in installer is a real program that writes down how it was started.
        Fixture f;
        // The helper's own bytes are served as the installer, so the download passes the digest
        // check and the saved file can really run.
        const QByteArray installer =
            TestSupport::readAll(TestSupport::helperProgram(QStringLiteral("arg_recorder")));
        QVERIFY(installer.size() > 0);
        const QString record = f.dir.filePath("record.txt");
        // The started program inherits the environment, so this has to be set before update()
        // starts it.
        qputenv("TEKO_RECORDER_OUT", record.toUtf8());
        const QString url = f.endpoint.serveFile("TekoVPN-Setup.exe", installer);
        f.endpoint.setInfo(
            infoJson(downloadJson(url, "TekoVPN-Setup.exe", UpdateEndpoint::sha256(installer))));
        UpdateController::Hooks hooks = f.hooks();
        // Takes the default hook, which really starts a process, from a freshly built Hooks. The
        // fixture's version would only note the call.
        const auto start = UpdateController::Hooks().startDetached;
        // Captures by reference, so `f`, `start` and the hook's other surroundings must last as
        // long as the controller. They do, as locals of this test.
        hooks.startDetached = [&](const QString& program, const QStringList& arguments) {
            // An installer needs no mode bits on Windows; here the file is made runnable.
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
            f.events.append(QStringLiteral("started"));
            return start(program, arguments);
        };
        f.make(f.settings(), hooks);
        f.check();
        f.update();
        // A detached program runs on its own schedule, and update() does not wait for it, so its
        // file may appear only after the exit was requested.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QCOMPARE(TestSupport::readAll(record), QByteArray("0\n"));
        QCOMPARE(f.events, (QStringList{"started", "stopped", "quit"}));
        QCOMPARE(f.quits, QList<int>{0});
        // Removed so that programs started later in this process do not inherit it.
        qunsetenv("TEKO_RECORDER_OUT");
    }

    void installerThatDoesNotStart() {
        Fixture f;
        // The hook still records the attempt but reports failure, as if the system had refused to
        // run the file.
        f.startSucceeds = false;
        const QByteArray installer = randomBytes(3000);
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        UpdateController& c = f.make();
        f.check();
        f.update();
        QCOMPARE(c.phase(), UpdatePhase::failed);
        QCOMPARE(c.error(),
                 std::optional<QString>(L10n::instance().s().updateInstallerNotStarted()));
        // The tunnel is untouched and the program keeps running, so the user loses nothing but the
        // update.
        QCOMPARE(f.stops, 0);
        QVERIFY(f.quits.isEmpty());
        // The verified installer stays for the next attempt.
        QCOMPARE(filesUnder(f.updatesFolder()), QStringList{"x.exe"});
    }

    // `logged` is the one line about the stop that must appear in the log; empty means none. The
    // exit must come in each row.
    void tunnelStopThatFailsOrHangsDoesNotHoldTheExit_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("logged");
        QTest::newRow("stops in time") << 0 << false << "";
        QTest::newRow("fails") << 0 << true
                               << "✗ stopVpn перед установкой: Exception: engine did not answer";
        // The stop takes 2000 ms and the fixture's limit is 300 ms, which the message gives as 0.3
        // s.
        QTest::newRow("hangs past the limit")
            << 2000 << false << "✗ stopVpn перед установкой: не остановился за 0.3 с";
    }

    void tunnelStopThatFailsOrHangsDoesNotHoldTheExit() {
        QFETCH(int, delayMs);
        QFETCH(bool, fail);
        QFETCH(QString, logged);
        Fixture f;
        f.stopDelay = std::chrono::milliseconds(delayMs);
        f.stopFails = fail;
        const QByteArray installer = randomBytes(3000);
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        f.make();
        f.check();
        const int logStart = vpnLogBuffer().size();
        f.update();
        // Holds for the hanging stop as well, since countedStop() counts before it waits.
        QCOMPARE(f.stops, 1);
        QCOMPARE(f.quits, QList<int>{0});
        // The run logs other things too; filtering by "stopVpn" leaves only the lines about the
        // stop.
        const QStringList errors = logSince(logStart).filter(QStringLiteral("stopVpn"));
        QCOMPARE(errors, logged.isEmpty() ? QStringList() : QStringList{logged});
        // Let a hanging stop finish while the fixture is still there.
        QTest::qWait(delayMs > 0 ? delayMs : 0);
    }

    // ---- overlapping calls --------------------------------------------------------------

    void overlappingRunsAreIgnored() {
        Fixture f;
        const QByteArray installer = randomBytes(20000);
        // Ten pieces 30 ms apart keep the download going for about 0.3 s, long enough for the
        // calls below to fall into it.
        Response slow;
        slow.chunkSize = 2000;
        slow.chunkDelayMs = 30;
        const QString url = f.endpoint.serveFile("x.exe", installer, slow);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        UpdateController& c = f.make();
        f.check();
        // The task is kept and not awaited. Its body has already run up to the first wait, which
        // is why busy() holds on the next line.
        QCoro::Task<> first = c.update();
        QVERIFY(c.busy());
        // A second update and a forced check while busy do nothing.
        TestSupport::await(c.update());
        TestSupport::await(c.check(true));
        // The ignored calls have returned while the first run goes on, and they must not have
        // cleared its busy state.
        QVERIFY(c.busy());
        // A QCoro task can be moved but not copied, so it is handed over for good.
        TestSupport::await(std::move(first));
        QCOMPARE(f.endpoint.fileRequests("x.exe"), 1);
        QCOMPARE(f.endpoint.infoRequests(), 1);
        QCOMPARE(f.started.size(), 1);
        QVERIFY(!c.busy());
    }

    void overlappingChecksAreIgnored() {
        Fixture f;
        Response slow;
        slow.body = R"({"latest":"1.6.0"})";
        // Holds the answer back for 300 ms so that the second check meets the first one still in
        // flight.
        slow.delayMs = 300;
        f.endpoint.setInfoResponse(slow);
        UpdateController& c = f.make();
        QCoro::Task<> first = c.check(true);
        QVERIFY(c.checking());
        // Created after the first check has sent its `checking` signal, so the count of 0 below
        // speaks for the second call alone. Both calls are forced, so it is the running check that
        // stops the second one and not the 12-hour rule.
        QSignalSpy changed(&c, &UpdateController::changed);
        TestSupport::await(c.check(true));
        QCOMPARE(changed.count(), 0);
        TestSupport::await(std::move(first));
        QCOMPARE(f.endpoint.infoRequests(), 1);
        QVERIFY(!c.checking());
        QCOMPARE(c.phase(), UpdatePhase::idle);
    }

    void downloadOnlyNeverStarts() {
        Fixture f;
        const QByteArray installer = randomBytes(3000);
        const QString url = f.endpoint.serveFile("x.exe", installer);
        f.endpoint.setInfo(infoJson(downloadJson(url, "x.exe", UpdateEndpoint::sha256(installer))));
        UpdateController& c = f.make();
        f.check();
        // download() fetches and verifies the file and then stops. The path is offered through
        // installerPath(), and the phase returns to `idle` instead of going on to `installing`.
        TestSupport::await(c.download());
        QCOMPARE(c.installerPath(),
                 std::optional<QString>(QDir(f.updatesFolder()).filePath("x.exe")));
        QCOMPARE(c.phase(), UpdatePhase::idle);
        QVERIFY(f.started.isEmpty());
        QCOMPARE(f.stops, 0);
        QVERIFY(f.quits.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateController)
#include "tst_update_controller.moc"
