// The desktop engine against the stand-in core: real child processes, the real metrics and
// API ports, real files. Runs serially with the other users of the core's fixed ports.
#include "engine_fixture.h"

#include "http_test_server.h"
#include "l10n/l10n.h"
#include "services/xray/geo_assets.h"
#include "storage/kv_store.h"
#include "utils/json.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineFixture;
using namespace std::chrono_literals;

namespace {

// Closes the start-up failure messages in English. Tests compare it letter by letter, so they rely
// on init() having set the language to en.
const QString hintEn = QStringLiteral("Make sure Teko VPN is running as administrator.");

// Another program on the metrics port: answers GET /debug/vars from inside the test, with
// counters, before the core has even been started.
class MetricsAnswerer : public QObject {
public:
    // Complete requests answered so far. A test checks it to prove that the engine's polls reached
    // this server and not just a closed port.
    int answered = 0;

    // The handlers run on the test's own thread, so requests are answered only while the test
    // spins the event loop. Returns false if something else already holds the port.
    bool listen() {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // peek() leaves the bytes in the buffer, so a request that arrives in pieces
                    // is looked at again as a whole on the next readyRead. Until the blank line
                    // that ends the headers is there, nothing is answered or counted.
                    if (!socket->peek(4096).contains("\r\n\r\n")) {
                        return;
                    }
                    // Takes the request out of the buffer; otherwise a later readyRead would find
                    // the same headers and count them again.
                    socket->readAll();
                    ++answered;
                    const QByteArray body =
                        R"({"stats":{"inbound":{"tun-in":{"uplink":1,"downlink":2}}}})";
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the reply is not cut
                    // short. The disconnected signal then frees the socket.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return _server.listen(QHostAddress::LocalHost, 10813);
    }

private:
    QTcpServer _server;
};

// The stand-in's own view of the balancer pins, from its metrics document.
QJsonObject fakeState() {
    // Goes without a proxy so that a system proxy setting cannot divert the loopback request. The
    // reply is declared after the client and so is destroyed before it, which matters because the
    // client is the reply's parent.
    QNetworkAccessManager client;
    client.setProxy(QNetworkProxy::NoProxy);
    std::unique_ptr<QNetworkReply> reply(
        client.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:10813/debug/vars")))));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 3000)) {
        // qFail() records the failure but does not leave the function, so an empty object is
        // returned. A caller that checks for an absent key would pass on it, but the test is
        // already marked as failed.
        QTest::qFail("the stand-in core's metrics did not answer within 3 s", __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(reply->readAll())
        .object()
        .value(QStringLiteral("fake"))
        .toObject();
}

// A listening socket on the metrics port that child processes inherit (no close-on-exec):
// connections queue on it from the moment it exists, and the core started next serves them.
class InheritedMetricsSocket {
public:
    // Any failing step leaves _fd at -1, which isListening() reports. A failed socket() needs no
    // check of its own: bind() then fails on the bad descriptor and close() has nothing to do.
    InheritedMetricsSocket() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(10813);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_fd, 16) != 0) {
            close();
        }
    }
    ~InheritedMetricsSocket() { close(); }
    bool isListening() const { return _fd >= 0; }
    int fd() const { return _fd; }
    // May be called more than once: the test closes the socket itself and the destructor calls
    // this again. Only this process's descriptor goes; a child that inherited the socket keeps its
    // own.
    void close() {
        if (_fd >= 0) {
            ::close(_fd);
            // Marks the socket as closed, so a second call cannot close an unrelated file that has
            // been given the same number since.
            _fd = -1;
        }
    }

private:
    int _fd = -1;
};

// Text that is not a number gives 0, which is why callers that need a real process check for a
// value above 0.
qint64 pidFromFile(const QString& path) {
    return TestSupport::readAll(path).trimmed().toLongLong();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a
// data-driven one, so every run gets its own folder, default settings and engine. A test adjusts
// _settings and the environment first, then calls engine(), which builds the engine from them,
// then connects its spies, then calls initWith() and start(). Status and traffic reach the spies
// through the event loop, so they are mostly checked with the QTRY macros, while results of
// start() and stop() are awaited through failureOf(), where std::nullopt means success.
class TestXrayDesktopEngine : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    // Taken in initTestCase() and held until the test object is destroyed, so it covers every test
    // here.
    std::unique_ptr<FixedPortsLock> _portsLock;
    std::unique_ptr<QTemporaryDir> _dir;
    // Read when engine() constructs the engine, so a change has to come before the first engine()
    // call of a test, or after _engine.reset().
    XrayEngineSettings _settings;
    std::unique_ptr<XrayDesktopEngine> _engine;

    QString coreDir() const { return _dir->filePath(QStringLiteral("core")); }

    // Builds the engine on first use, so that a test can change _settings first, and waits until
    // it is prepared. Later calls return the same object. If the 5 s run out, the test is marked
    // as failed, but the reference is still returned.
    XrayDesktopEngine& engine() {
        if (!_engine) {
            _engine = std::make_unique<XrayDesktopEngine>(_settings);
            if (!QTest::qWaitFor([this] { return _engine->isPrepared(); }, 5000)) {
                QTest::qFail("the engine was not prepared within 5 s", __FILE__, __LINE__);
            }
        }
        return *_engine;
    }

    void initWith(const QByteArray& text) {
        EngineFixture::await(engine().init(QString::fromUtf8(text)));
    }

private slots:
    void initTestCase() {
        _portsLock = std::make_unique<FixedPortsLock>();
        keepGeoMirrorsLocal();
        // Set before KvStore::init(), so that the temporary folder is already named when the store
        // is set up.
        qputenv("TEKO_DATA_DIR", _data.path().toLocal8Bit());
        KvStore::init();
        L10n::instance().setLanguage(AppLanguage::en);
    }

    void init() {
        // Emptied so that logMessages() covers one run only; exitDuringStart() counts lines and
        // would also see those of earlier rows.
        vpnLogBuffer().clear();
        _dir = std::make_unique<QTemporaryDir>();
        _settings = XrayEngineSettings{};
        _settings.appSupportDir = _dir->filePath(QStringLiteral("support"));
        _settings.coreDir = coreDir();
        // Short limits keep the failing cases quick. With a poll every 50 ms, 3000 ms leave room
        // for up to about 60 polls before start() gives up.
        _settings.readyLimit = 3000ms;
        _settings.readyPollInterval = 50ms;
        _settings.stopLimit = 2000ms;
        _settings.apiLimit = 2000ms;
        _settings.trafficInterval = 200ms;
        installCore(coreDir());
        // missingCoreFiles() may leave Russian behind, and most messages are compared in English.
        L10n::instance().setLanguage(AppLanguage::en);
    }

    // Also runs after a failed check, so a core that a test left running is stopped here and frees
    // the fixed ports for the next one. The order matters: the engine stops and goes first, and
    // only then the folder that holds its files.
    void cleanup() {
        if (_engine) {
            EngineFixture::await(_engine->stop());
        }
        _engine.reset();
        _dir.reset();
    }

    // ---- configuration ----

    void initWritesTheConfiguration_data() {
        QTest::addColumn<bool>("geoReady");
        QTest::newRow("geo files missing: geo rules stripped") << false;
        QTest::newRow("geo files ready: rules kept") << true;
    }
    void initWritesTheConfiguration() {
        QFETCH(bool, geoReady);
        XrayDesktopEngine& e = engine();
        // The files have to be in place after the engine exists, since it names the folder, but
        // before init(), which decides about the rules. One byte above the minimum size is enough
        // for them to count as ready.
        if (geoReady) {
            for (const QString& name : GeoAssets::fileNames()) {
                TestSupport::writeFile(QDir(e.assetsDir()).filePath(name),
                                       QByteArray(GeoAssets::minimumFileSize + 1, 'g'));
            }
        }
        const QString geoRule =
            QStringLiteral(R"({"domain":["geosite:category-ads-all"],"outboundTag":"block"})");
        initWith(config({}, false, 10813, geoRule));

        // The text the engine reports and the file the core will read must be the same.
        QCOMPARE(QString::fromUtf8(TestSupport::readAll(e.configPath())), e.configJson());
        const Json written = Json::parse(e.configJson().toStdString());
        // Our own log settings; the level the builder chose stays, and stays first.
        QCOMPARE(QString::fromStdString(written["log"].dump()),
                 QString::fromStdString(Json{
                     {"loglevel", "warning"},
                     {"error", QDir::toNativeSeparators(e.errorLogPath()).toStdString()},
                     {"access", "none"}}.dump()));
        // The log section also keeps its place as the first key of the document.
        QCOMPARE(written.begin().key(), std::string("log"));
        const bool hasGeoRule = e.configJson().contains(QStringLiteral("geosite:category-ads-all"));
        QCOMPARE(hasGeoRule, geoReady);
        const QString stripLine = QStringLiteral(
            "ℹ Гео-файлов нет: подключаемся без geosite/geoip-правил, докачаем в фоне");
        // The log line has to appear exactly when the rule was removed: present without the files,
        // absent with them.
        QCOMPARE(logMessages().contains(stripLine), !geoReady);
        QVERIFY(logMessages().contains(
            QStringLiteral("ℹ XrayDesktopEngine.init: конфиг записан, %1 байт")
                .arg(e.configJson().size())));
    }

    // A log value that is not an object is replaced by one. The engine sets its own access entry
    // but invents no loglevel, since the input had none to keep.
    void initWithoutLogSectionAddsOne() {
        initWith(R"({"inbounds":[],"log":"odd"})");
        const Json written = Json::parse(engine().configJson().toStdString());
        QVERIFY(written["log"]["access"] == Json("none"));
        QVERIFY(!written["log"].contains("loglevel"));
    }

    // The first text is valid JSON but an array, the second an object that breaks off. Both must
    // come back as a failure of init().
    void initRejectsTextThatIsNotAnObject() {
        QVERIFY(failureOf(engine().init(QStringLiteral("[1,2]"))).has_value());
        QVERIFY(failureOf(engine().init(QStringLiteral("{\"a\":"))).has_value());
    }

    // ---- a normal run ----

    void normalRun() {
        // Three lines, the middle one only spaces, to show that blank output is not passed on to
        // the log.
        ScopedEnv env{{"FAKE_XRAY_STDOUT", "core says hello\n   \nsecond line"}};
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        QSignalSpy errors(&e, &VpnEngine::errorStream);
        initWith(config());

        QCOMPARE(failureOf(e.start()), std::nullopt);
        QVERIFY(e.isRunning());
        QVERIFY(e.connectedAt().has_value());
        const qint64 pid = pidFromFile(e.pidFilePath());
        QVERIFY(pid > 0);
        QVERIFY(processAlive(pid));
        QTRY_COMPARE(statusNames(status), (QStringList{"starting", "started"}));
        QVERIFY(logMessages().contains(QStringLiteral("ℹ Xray запущен, pid %1").arg(pid)));
        // The core's output comes through a pipe at its own pace, so these lines may arrive after
        // start() has finished.
        QTRY_VERIFY(logMessages().contains(QStringLiteral("ядро: core says hello")));
        QTRY_VERIFY(logMessages().contains(QStringLiteral("ядро: second line")));
        // Checked only after the second line has been seen: output is read in order, so a logged
        // blank line would be there by now. The text is the prefix with its one space plus the
        // three spaces of the blank line.
        QVERIFY(!logMessages().contains(QStringLiteral("ядро:    ")));
        // The core was told where its data files and its log are.
        QTRY_VERIFY(QFileInfo::exists(e.errorLogPath()));

        QCOMPARE(failureOf(e.stop()), std::nullopt);
        QTRY_COMPARE(statusNames(status),
                     (QStringList{"starting", "started", "stopping", "stopped"}));
        // A pid file left behind would make the next engine look for a leftover core, see
        // stalePidFile().
        QVERIFY(!QFileInfo::exists(e.pidFilePath()));
        QTRY_VERIFY(!processAlive(pid));
        QVERIFY(!e.isRunning());
        QVERIFY(!e.connectedAt().has_value());
        // Gives a late error time to arrive. An exit that stop() asked for must not be reported as
        // an error.
        QTest::qWait(100);
        QCOMPARE(errors.size(), 0);
    }

    void readyOnTheFirstPollWaitsForNothing() {
        // The core's metrics socket exists before the core runs, so the very first poll is
        // answered (by the core, once it is up); a wait before it would show as 5 s.
        InheritedMetricsSocket metrics;
        QVERIFY(metrics.isListening());
        ScopedEnv env{{"FAKE_XRAY_METRICS_FD", QByteArray::number(metrics.fd())}};
        _settings.readyPollInterval = 5000ms;
        // Longer than one poll interval, so an engine that waited before its first poll would
        // still connect after 5 s and fail on the time check below, not with a start error.
        _settings.readyLimit = 10000ms;
        XrayDesktopEngine& e = engine();
        initWith(config());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // The core goes on with its inherited copy. Were a check above to fail, the destructor
        // would do this instead.
        metrics.close();
    }

    void anotherProgramOnTheMetricsPortIsNotOurCore_data() {
        QTest::addColumn<QByteArray>("metricsMode");
        QTest::addColumn<QByteArray>("exitSpec");
        QTest::addColumn<QString>("message"); // "^" prefix: the message starts with the rest
        QTest::newRow("core refuses the taken port")
            << QByteArray() << QByteArray()
            << "^Failed to start: app/metrics: failed to listen TCP on 127.0.0.1:10813";
        // The exit code is the number before the colon: 1 comes back in the message.
        QTest::newRow("core without metrics exits")
            << QByteArray("never") << QByteArray("1:400") << "Xray exited with code 1. " + hintEn;
        // The limit is shown in whole seconds: the 1500 ms set below read as 2 s, as the 700 ms in
        // noReadinessWithinTheLimit() read as 1 s.
        QTest::newRow("core without metrics stays")
            << QByteArray("never") << QByteArray()
            << "Xray didn't bring up the tunnel within 2 s. " + hintEn;
    }
    void anotherProgramOnTheMetricsPortIsNotOurCore() {
        QFETCH(QByteArray, metricsMode);
        QFETCH(QByteArray, exitSpec);
        QFETCH(QString, message);
        MetricsAnswerer other;
        // Has to listen before start(), so that the port is already taken when the core comes up
        // and the first poll lands here.
        QVERIFY(other.listen());
        ScopedEnv env;
        if (!metricsMode.isEmpty()) {
            env.set("FAKE_XRAY_METRICS", metricsMode);
        }
        if (!exitSpec.isEmpty()) {
            env.set("FAKE_XRAY_EXIT", exitSpec);
        }
        _settings.readyLimit = 1500ms;
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        initWith(config());
        const std::optional<QString> got = failureOf(e.start());
        QVERIFY2(got.has_value(), "reported connected");
        // With "^" only the beginning and the closing hint are fixed; what the core prints between
        // them, such as the system's own error text, is left open.
        if (message.startsWith(QLatin1Char('^'))) {
            QVERIFY2(got->startsWith(message.mid(1)), qPrintable(*got));
            QVERIFY(got->endsWith(hintEn));
        } else {
            QCOMPARE(*got, message);
        }
        // The other program did answer; its counters just do not make our tunnel.
        QVERIFY(other.answered > 0);
        QVERIFY(!e.isRunning());
        QTRY_VERIFY(statusNames(status).endsWith(QStringLiteral("stopped")));
        // The whole list is searched, so even a brief "started" before the failure would be
        // caught.
        QVERIFY(!statusNames(status).contains(QStringLiteral("started")));
    }

    void countersWithoutTunInboundStillMeanUp() {
        // The core counts uplink traffic but lists no tun inbound. start() must still succeed, and
        // the missing counters read as zero, hence the 0, 0 below despite the rate of 5000.
        ScopedEnv env{{"FAKE_XRAY_METRICS_NO_TUN", "1"}, {"FAKE_XRAY_UPLINK_RATE", "5000"}};
        XrayDesktopEngine& e = engine();
        QSignalSpy traffic(&e, &VpnEngine::trafficStream);
        initWith(config());
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(traffic.size() >= 1, 3000);
        QCOMPARE(traffic.first().at(0).value<VpnTraffic>(), VpnTraffic(0, 0));
    }

    void trafficRatesFromTwoSamples() {
        ScopedEnv env{{"FAKE_XRAY_UPLINK_RATE", "200000"}, {"FAKE_XRAY_DOWNLINK_RATE", "1000000"}};
        _settings.trafficInterval = 300ms;
        XrayDesktopEngine& e = engine();
        QSignalSpy traffic(&e, &VpnEngine::trafficStream);
        initWith(config());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(e.start()), std::nullopt);
        // The first tick only takes a sample; the second gives the first rate.
        QTRY_VERIFY_WITH_TIMEOUT(traffic.size() >= 2, 4000);
        // A rate needs two samples, so none can come before two intervals have passed: 2 × 300 =
        // 600 ms.
        QVERIFY(clock.elapsed() >= 2 * 300);
        for (const QList<QVariant>& args : traffic) {
            const auto sample = args.at(0).value<VpnTraffic>();
            // A quarter either way is allowed, since timers never fire exactly on time: up has to
            // lie between 150000 and 250000, down between 750000 and 1250000.
            QVERIFY2(qAbs(sample.up() - 200000) < 50000, qPrintable(QString::number(sample.up())));
            QVERIFY2(qAbs(sample.down() - 1000000) < 250000,
                     qPrintable(QString::number(sample.down())));
        }
        EngineFixture::await(e.stop());
        const qsizetype afterStop = traffic.size();
        // Longer than two intervals of 300 ms, so a traffic timer that survived stop() would have
        // added at least one sample by then.
        QTest::qWait(700);
        QCOMPARE(traffic.size(), afterStop);
    }

    // ---- failed starts ----

    void missingCoreFiles_data() {
        QTest::addColumn<bool>("removeExecutable");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString exe = CorePlatform::coreExecutableName();
        QTest::newRow("no executable")
            << true << QString() << "en" << exe + " not found. Reinstall Teko VPN.";
        QTest::newRow("no executable, Russian")
            << true << QString() << "ru" << exe + " не найден. Переустановите Teko VPN.";
        QTest::newRow("no driver library")
            << false << "wintun.dll"
            << "en"
            << "wintun.dll not found next to " + exe + ". Reinstall Teko VPN.";
        QTest::newRow("no driver library, Russian")
            << false << "wintun.dll"
            << "ru"
            << "wintun.dll не найден рядом с " + exe + ". Переустановите Teko VPN.";
    }
    void missingCoreFiles() {
        QFETCH(bool, removeExecutable);
        QFETCH(QString, library);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // Any warning that mentions a translation fails the test, so a message without a text in
        // the chosen language cannot slip through. It has to be in force before the language is
        // switched.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("translation")));
        L10n::instance().setLanguage(language == QLatin1String("ru") ? AppLanguage::ru
                                                                     : AppLanguage::en);
        if (removeExecutable) {
            QFile::remove(QDir(coreDir()).filePath(CorePlatform::coreExecutableName()));
        }
        // std::nullopt means no library is required. Naming one through the settings lets the
        // Windows case run on any platform; the file is never put there, so it is missing.
        _settings.libraryName = library.isEmpty() ? std::nullopt : std::optional<QString>(library);
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        initWith(config());
        QCOMPARE(failureOf(e.start()), message);
        // Time for queued status events. The list must stay empty: missing files are found before
        // "starting" is reported.
        QTest::qWait(50);
        QCOMPARE(statusNames(status), QStringList());
    }

    void coreThatCannotBeStarted() {
        const QString exe = QDir(coreDir()).filePath(CorePlatform::coreExecutableName());
        // The file exists, so the missing-file check passes, but without the execute bit the
        // system refuses to run it. That failure comes after "starting", so "stopped" has to
        // follow.
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        initWith(config());
        const std::optional<QString> message = failureOf(e.start());
        QVERIFY(message.has_value());
        QVERIFY2(message->startsWith(QStringLiteral("Couldn't start xray: ")),
                 qPrintable(*message));
        QTRY_COMPARE(statusNames(status), (QStringList{"starting", "stopped"}));
        QVERIFY(!QFileInfo::exists(e.pidFilePath()));
    }

    void exitDuringStart_data() {
        QTest::addColumn<QByteArray>("stdoutLines");
        QTest::addColumn<QByteArray>("exitSpec");
        QTest::addColumn<bool>("takeProbePort");
        QTest::addColumn<QString>("message"); // "^" prefix: the message starts with the rest
        // The two spaces at the end of the printed reason are trimmed and a single one joins it to
        // the hint: "boom  " becomes "boom " plus the hint.
        QTest::newRow("reason printed, code 1")
            << QByteArray("Failed to start: main: failed to load config files > boom  ")
            << QByteArray("1:100") << false
            << "Failed to start: main: failed to load config files > boom " + hintEn;
        QTest::newRow("no reason, code 1")
            << QByteArray() << QByteArray("1:100") << false << "Xray exited with code 1. " + hintEn;
        // The row cannot know the port number, which the system picks at run time, so the expected
        // text ends at the colon.
        QTest::newRow("core refuses a port that is taken")
            << QByteArray() << QByteArray() << true
            << "^Failed to start: app/proxyman/inbound: failed to listen TCP on 127.0.0.1:";
    }
    void exitDuringStart() {
        QFETCH(QByteArray, stdoutLines);
        QFETCH(QByteArray, exitSpec);
        QFETCH(bool, takeProbePort);
        QFETCH(QString, message);
        // Without metrics the start can never succeed, so the core's exit is always what ends it.
        ScopedEnv env{{"FAKE_XRAY_METRICS", "never"}};
        if (!stdoutLines.isEmpty()) {
            env.set("FAKE_XRAY_STDOUT", stdoutLines);
        }
        if (!exitSpec.isEmpty()) {
            env.set("FAKE_XRAY_EXIT", exitSpec);
        }
        QTcpServer taken;
        QList<Probe> probes;
        if (takeProbePort) {
            // Port 0 lets the system pick a free one. The server holds it until the test ends, so
            // the core, told to use the same port for its probe, cannot listen on it.
            QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
            probes << Probe{QStringLiteral("a"), taken.serverPort()};
        }
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        QSignalSpy errors(&e, &VpnEngine::errorStream);
        initWith(config(probes));
        const std::optional<QString> got = failureOf(e.start());
        QVERIFY(got.has_value());
        if (message.startsWith(QLatin1Char('^'))) {
            QVERIFY2(got->startsWith(message.mid(1)), qPrintable(*got));
        } else {
            QCOMPARE(*got, message);
        }
        // The hint is added in one place only; a second layer adding it again would show here.
        QCOMPARE(got->count(hintEn), 1);
        QVERIFY(got->endsWith(hintEn));
        // No "stopping": the core went by itself. The caller of start() gets the reason as its
        // result, so errorStream stays silent.
        QTRY_COMPARE(statusNames(status), (QStringList{"starting", "stopped"}));
        QCOMPARE(errors.size(), 0);
        QVERIFY(!QFileInfo::exists(e.pidFilePath()));
        // The exit is logged once with the reason the caller then sees (before its hint).
        const QString prefix = QStringLiteral("✗ Xray завершился: ");
        const QStringList exitLines = logMessages().filter(prefix);
        QCOMPARE(exitLines.size(), 1);
        QVERIFY(exitLines.first().startsWith(prefix));
        // What follows the prefix must be the beginning of the caller's message, so log and user
        // see the same reason.
        QVERIFY2(got->startsWith(exitLines.first().mid(prefix.size())),
                 qPrintable(exitLines.first()));
    }

    void noReadinessWithinTheLimit() {
        ScopedEnv env{{"FAKE_XRAY_METRICS", "never"}};
        _settings.readyLimit = 700ms;
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        initWith(config());
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> got = failureOf(e.start());
        QVERIFY(clock.elapsed() >= 700);
        QCOMPARE(got, "Xray didn't bring up the tunnel within 1 s. " + hintEn);
        // Unlike a core that exits by itself, this one is still running when the limit passes, so
        // the engine has to stop it, and "stopping" appears.
        QTRY_COMPARE(statusNames(status), (QStringList{"starting", "stopping", "stopped"}));
        QVERIFY(!QFileInfo::exists(e.pidFilePath()));
    }

    void metricsThatHangAreNotUp() {
        ScopedEnv env{{"FAKE_XRAY_METRICS", "hang"}};
        _settings.readyLimit = 500ms;
        XrayDesktopEngine& e = engine();
        initWith(config());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failureOf(e.start()).value_or(QString()).startsWith(
            QStringLiteral("Xray didn't bring up")));
        // One silent request may run over the limit, but not for ever.
        QVERIFY(clock.elapsed() < 8000);
    }

    void slowCoreComesUpLater() {
        // Well below the 3000 ms limit from init(): polls that fail early on must be repeated, and
        // start() must not succeed before the 600 ms are over.
        ScopedEnv env{{"FAKE_XRAY_METRICS_DELAY_MS", "600"}};
        XrayDesktopEngine& e = engine();
        initWith(config());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QVERIFY(clock.elapsed() >= 600);
    }

    // ---- while up ----

    void unexpectedExitWhileUp() {
        // Here start() has already succeeded when the core exits with code 3, so nobody awaits a
        // result and the reason goes out on errorStream, once. No "stopping" is reported, since
        // nothing asked for the stop.
        ScopedEnv env{{"FAKE_XRAY_EXIT", "3:600"}};
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        QSignalSpy errors(&e, &VpnEngine::errorStream);
        initWith(config());
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 3000);
        QCOMPARE(errors.first().at(0).toString(), "Xray exited with code 3. " + hintEn);
        QTRY_COMPARE(statusNames(status), (QStringList{"starting", "started", "stopped"}));
        QVERIFY(!e.isRunning());
        QVERIFY(!e.connectedAt().has_value());
        QVERIFY(!QFileInfo::exists(e.pidFilePath()));
        QVERIFY(logMessages().contains("✗ Xray завершился: Xray exited with code 3. " + hintEn));
    }

    // stop() may be called at any time and succeeds each time. Every call reports "stopped" again,
    // so a listener always learns the final state, but "stopping" only comes when there is a
    // process to end.
    void stopWithoutProcess() {
        XrayDesktopEngine& e = engine();
        QSignalSpy status(&e, &VpnEngine::statusStream);
        QCOMPARE(failureOf(e.stop()), std::nullopt);
        QCOMPARE(failureOf(e.stop()), std::nullopt);
        QTRY_COMPARE(statusNames(status), (QStringList{"stopped", "stopped"}));
    }

    void lateExitOfAnOldProcessLeavesTheNewOneAlone() {
        // With no time to wait, stop lets go of the old process before its exit is seen; the
        // exit then arrives while the next process is current.
        _settings.stopLimit = 0ms;
        XrayDesktopEngine& e = engine();
        initWith(config());
        QCOMPARE(failureOf(e.start()), std::nullopt);
        // Read now, because stop() removes the file.
        const qint64 oldPid = pidFromFile(e.pidFilePath());
        QCOMPARE(failureOf(e.stop()), std::nullopt);
        QTest::qWait(20); // the first run's events are delivered before the spies listen

        QSignalSpy status(&e, &VpnEngine::statusStream);
        QSignalSpy errors(&e, &VpnEngine::errorStream);
        QCOMPARE(failureOf(e.start()), std::nullopt);
        const qint64 newPid = pidFromFile(e.pidFilePath());
        QVERIFY(newPid != oldPid);
        // The old process has been collected, so its exit handling has run by now.
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(oldPid)));
        QTest::qWait(200);
        QVERIFY(e.isRunning());
        QVERIFY(processAlive(newPid));
        // The old exit must not clean up for the new process: neither its pid file, nor its
        // running state, nor a "stopped" or an error on the streams.
        QCOMPARE(pidFromFile(e.pidFilePath()), newPid);
        QCOMPARE(statusNames(status), (QStringList{"starting", "started"}));
        QCOMPARE(errors.size(), 0);
    }

    void startWhileRunningStopsTheOldCoreFirst() {
        XrayDesktopEngine& e = engine();
        initWith(config());
        QCOMPARE(failureOf(e.start()), std::nullopt);
        const qint64 first = pidFromFile(e.pidFilePath());
        // Lets the events of the first start pass, so the spy below records only those of the
        // second.
        QTest::qWait(20);
        QSignalSpy status(&e, &VpnEngine::statusStream);
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QTRY_COMPARE(statusNames(status),
                     (QStringList{"stopping", "stopped", "starting", "started"}));
        // No retry is needed: the second start() goes ahead only after the stop, so the first core
        // is gone by the time it returns.
        QVERIFY(!processAlive(first));
    }

    // ---- the core's files ----

    void filesAreOwnerOnly_data() {
        QTest::addColumn<bool>("earlierVersion");
        QTest::newRow("fresh data folder") << false;
        // An earlier version left everything readable by every local user.
        QTest::newRow("left open by an earlier version") << true;
    }
    void filesAreOwnerOnly() {
        QFETCH(bool, earlierVersion);
        ::umask(022);
        const QString work = QDir(_settings.appSupportDir).filePath(QStringLiteral("xray"));
        if (earlierVersion) {
            QVERIFY(QDir().mkpath(work));
            // Set outright, so the row starts from an open folder; the engine has to tighten what
            // already exists, not only what it creates.
            QVERIFY(::chmod(QFile::encodeName(_settings.appSupportDir).constData(), 0755) == 0);
            TestSupport::writeFile(QDir(work).filePath(QStringLiteral("config.json")), "{}");
            TestSupport::writeFile(QDir(work).filePath(QStringLiteral("xray-error.log")), "old\n");
        }
        // Seeded from the installation, where it is readable by everyone.
        TestSupport::writeFile(QDir(coreDir()).filePath(QStringLiteral("geoip.dat")),
                               QByteArray(200000, 'g'));
        XrayDesktopEngine& e = engine();
        initWith(config());
        QCOMPARE(failureOf(e.start()), std::nullopt);
        // The core writes this file, so it may appear a little after start() has finished.
        QTRY_VERIFY(QFileInfo::exists(e.errorLogPath()));

        const QList<std::pair<QString, int>> expected{
            {_settings.appSupportDir, 0700},
            {e.workDir(), 0700},
            {e.assetsDir(), 0700},
            {e.configPath(), 0600},
            {e.pidFilePath(), 0600},
            {e.errorLogPath(), 0600},
            {QDir(e.assetsDir()).filePath(QStringLiteral("geoip.dat")), 0600},
        };
        for (const auto& [path, mode] : expected) {
            QVERIFY2(TestSupport::unixMode(path) == mode,
                     qPrintable(QStringLiteral("%1: %2").arg(path).arg(TestSupport::unixMode(path),
                                                                       0, 8)));
        }
        // The store's folder, made by the store itself.
        const QString storeDir = _dir->filePath(QStringLiteral("store/nested"));
        // Neither level of the path exists yet, so both folders are made here, and the outer one
        // must be as closed as the inner.
        std::unique_ptr<KvStore> store =
            KvStore::open(QDir(storeDir).filePath(QStringLiteral("teko_store.json")), {});
        store->setString(QStringLiteral("k"), QStringLiteral("v"));
        QCOMPARE(TestSupport::unixMode(storeDir), 0700);
        QCOMPARE(TestSupport::unixMode(_dir->filePath(QStringLiteral("store"))), 0700);
    }

    // ---- where the core comes from ----

    void coreFolderChoice_data() {
        QTest::addColumn<bool>("inProgramFolder");
        QTest::addColumn<int>("search");
        QTest::addColumn<QString>("expected"); // "program" or "work"
        using CorePlatform::CoreSearch;
        QTest::newRow("beside the program")
            << true << int(CoreSearch::programFolderThenWorkFolder) << "program";
        QTest::newRow("beside the program, installation only")
            << true << int(CoreSearch::programFolderOnly) << "program";
        QTest::newRow("only in the work folder")
            << false << int(CoreSearch::programFolderThenWorkFolder) << "work";
        // The elevated program never runs a core that any user process could have put there.
        QTest::newRow("only in the work folder, installation only")
            << false << int(CoreSearch::programFolderOnly) << "program";
    }
    void coreFolderChoice() {
        QFETCH(bool, inProgramFolder);
        QFETCH(int, search);
        QFETCH(QString, expected);
        const QString program = _dir->filePath(QStringLiteral("program"));
        const QString work = _dir->filePath(QStringLiteral("work"));
        // The work folder has a core in every row, so a result of "program" is never just the lack
        // of an alternative.
        installCore(work);
        QVERIFY(QDir().mkpath(program));
        if (inProgramFolder) {
            installCore(program);
        }
        const QString chosen = XrayDesktopEngine::chooseCoreDir(
            program, work, CorePlatform::coreExecutableName(), CorePlatform::CoreSearch(search));
        QCOMPARE(chosen, expected == QLatin1String("program") ? program : work);
    }

    void startTakesNoCoreFromTheWorkFolderWhenInstallationOnly() {
        // No core folder named: the program's folder (the test's) has no core, the work folder has
        // one.
        _settings.coreDir.clear();
        _settings.coreSearch = CorePlatform::CoreSearch::programFolderOnly;
        XrayDesktopEngine& e = engine();
        // The engine names its work folder, so the core can only be put there after construction,
        // but before start().
        installCore(e.workDir());
        QSignalSpy status(&e, &VpnEngine::statusStream);
        initWith(config());
        QCOMPARE(failureOf(e.start()), CorePlatform::coreExecutableName() +
                                           QStringLiteral(" not found. Reinstall Teko VPN."));
        QCOMPARE(statusNames(status), QStringList());
        // Where the platform allows the work folder, the same core starts.
        _engine.reset();
        _settings.coreSearch = CorePlatform::CoreSearch::programFolderThenWorkFolder;
        XrayDesktopEngine& again = engine();
        initWith(config());
        QCOMPARE(failureOf(again.start()), std::nullopt);
    }

    // ---- a core left behind by an earlier run ----

    void stalePidFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("killed");
        QTest::newRow("foreign process: left alone") << "foreign" << false;
        QTest::newRow("stand-in core: ended") << "core" << true;
        QTest::newRow("not a number") << "garbage" << false;
        // Sending a signal to pid 0 reaches the caller's whole process group, here the test
        // itself, so 0 must never be taken for a process.
        QTest::newRow("zero (a process group)") << "zero" << false;
    }
    void stalePidFile() {
        QFETCH(QString, kind);
        QFETCH(bool, killed);
        const QString workDir = QDir(_settings.appSupportDir).filePath(QStringLiteral("xray"));
        const QString pidFile = QDir(workDir).filePath(QStringLiteral("xray.pid"));
        QProcess other;
        QByteArray content;
        qint64 otherPid = 0;
        if (kind == QLatin1String("foreign") || kind == QLatin1String("core")) {
            if (kind == QLatin1String("foreign")) {
                // Alive, but not a core: its pid could have been reused after the real core ended,
                // so being alive is not enough to end it.
                other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            } else {
                const QString file = _dir->filePath(QStringLiteral("left.json"));
                TestSupport::writeFile(file, config({}, false, 0));
                other.start(QDir(coreDir()).filePath(CorePlatform::coreExecutableName()),
                            {QStringLiteral("run"), QStringLiteral("-c"), file});
            }
            QVERIFY(other.waitForStarted());
            otherPid = other.processId();
            // The line ending must not keep the number from being read.
            content = QByteArray::number(otherPid) + "\r\n";
        } else {
            // "xray 12" contains digits but is not a number as a whole, so it must not be read as
            // pid 12.
            content = kind == QLatin1String("zero") ? QByteArray("0") : QByteArray("xray 12");
        }
        TestSupport::writeFile(pidFile, content);

        engine(); // construction runs the check
        // The file is removed in every row, whether or not a process was ended, so the check does
        // not repeat at the next construction.
        QVERIFY(!QFileInfo::exists(pidFile));
        if (other.state() != QProcess::NotRunning) {
            // A process to be ended gets up to 3000 ms to do so; one to be left alone must still
            // be running after 300 ms. Rows without a process skip this, as does a core whose end
            // was already noticed while engine() waited.
            QCOMPARE(other.waitForFinished(killed ? 3000 : 300), killed);
        }
        const QString line = QStringLiteral("ℹ Завершаем оставшийся Xray, pid %1").arg(otherPid);
        // The rows without a process look for pid 0, which must not be in the log either.
        QCOMPARE(logMessages().contains(line), killed);
        if (other.state() != QProcess::NotRunning) {
            // Ends the foreign process, which would otherwise sleep on for up to 30 s.
            other.kill();
            other.waitForFinished();
        }
    }

    // ---- the balancer command ----

    void selectOutboundPinsAndUnpins() {
        XrayDesktopEngine& e = engine();
        initWith(config({{QStringLiteral("sA"), 10900}, {QStringLiteral("sB"), 10901}}, true));
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QCOMPARE(failureOf(e.selectOutbound(QStringLiteral("sB"))), std::nullopt);
        // Asks the core itself, so the test shows that the command took effect there and not only
        // that the engine reported success.
        QCOMPARE(fakeState()
                     .value(QStringLiteral("overrides"))
                     .toObject()
                     .value(QStringLiteral("auto"))
                     .toString(),
                 QStringLiteral("sB"));
        // "auto" names the balancer, and choosing it removes the pin: the entry has to be gone,
        // not set to "auto".
        QCOMPARE(failureOf(e.selectOutbound(QStringLiteral("auto"))), std::nullopt);
        QVERIFY(!fakeState()
                     .value(QStringLiteral("overrides"))
                     .toObject()
                     .contains(QStringLiteral("auto")));
    }

    void selectOutboundFailures_data() {
        QTest::addColumn<bool>("startCore");
        QTest::addColumn<bool>("balancer");
        QTest::addColumn<QByteArray>("apiDelay");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::newRow("no core running") << false << true << QByteArray() << "sA"
                                         << "Ядро не запущено";
        QTest::newRow("core without a balancer") << true << false << QByteArray() << "sA"
                                                 << "xray api bo: failed to dial 127.0.0.1:10815";
        QTest::newRow("command takes too long") << true << true << QByteArray("3000") << "sA"
                                                << "xray api bo: нет ответа за 500 мс";
        // A tag that begins with a dash would be read as an option by the command, so it is
        // refused with a message of its own, although a core with a balancer is running.
        QTest::newRow("a tag that reads as an option") << true << true << QByteArray() << "-r"
                                                       << "Недопустимый тег: -r";
    }
    void selectOutboundFailures() {
        QFETCH(bool, startCore);
        QFETCH(bool, balancer);
        QFETCH(QByteArray, apiDelay);
        QFETCH(QString, tag);
        QFETCH(QString, message);
        ScopedEnv env;
        if (!apiDelay.isEmpty()) {
            env.set("FAKE_XRAY_API_DELAY_MS", apiDelay);
        }
        // The delay of 3000 ms in one row is far above this, and the limit appears in that row's
        // message as 500.
        _settings.apiLimit = 500ms;
        XrayDesktopEngine& e = engine();
        initWith(config({{QStringLiteral("sA"), 10900}}, balancer));
        if (startCore) {
            QCOMPARE(failureOf(e.start()), std::nullopt);
        }
        QCOMPARE(failureOf(e.selectOutbound(tag)), message);
    }

    // ---- delays through the core ----

    void urlTestReportsEveryServer() {
        HttpTestServer upstream;
        HttpTestServer::Response noContent;
        noContent.status = 204;
        upstream.route("/generate_204", noContent);
        // Sends the connectivity check to the local server, so no test depends on the internet,
        // and makes the probe through sB fail.
        ScopedEnv env{
            {"TEKO_CONNECTIVITY_CHECK", upstream.url(QStringLiteral("/generate_204")).toUtf8()},
            {"FAKE_XRAY_PROBE_FAIL", "sB"}};
        XrayDesktopEngine& e = engine();
        QSignalSpy delays(&e, &VpnEngine::delayStream);
        initWith(config({{QStringLiteral("sA"), 10900}, {QStringLiteral("sB"), 10901}}, true));
        QCOMPARE(failureOf(e.start()), std::nullopt);
        QCOMPARE(failureOf(e.urlTest()), std::nullopt);
        QTRY_COMPARE(delays.size(), 2);
        VpnDelays all;
        for (const QList<QVariant>& args : delays) {
            const auto one = args.at(0).value<VpnDelays>();
            // Each event carries one server, so results can be shown as they come; the loop puts
            // them together.
            QCOMPARE(one.size(), 1);
            all.insert(one);
        }
        // The default of -1 makes a missing sA fail here. For sB, -1 itself is the expected result
        // and stands for a failed probe; a missing entry would read as 0 and fail too.
        QVERIFY(all.value(QStringLiteral("sA"), -1) >= 0);
        QCOMPARE(all.value(QStringLiteral("sB")), -1);
        QCOMPARE(upstream.requestCount("/generate_204"), 2);
    }
};

// Gives the tests a QCoreApplication, whose event loop the processes, sockets and timers need,
// without requiring a display. The include that follows holds the moc output, needed here because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestXrayDesktopEngine)
#include "tst_xray_desktop_engine.moc"
