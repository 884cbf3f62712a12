// Renders the main states of the window into PNG files, for looking at them: empty, off,
// connecting, on with traffic, a failed start, then Settings (also with the hotkey
// unavailable), the language sheet, Routing and Logs, and the update sheet's and version row's
// states. One run draws one window size in the
// theme the environment picks (TEKO_THEME) and one language; the states run one after
// another over a temporary data folder, a local subscription server and the stand-in core.
//
//   shell_screenshots OUT_DIR wide|narrow en|ru [account|servers]
// With "account" or "servers" only that area's states are drawn.
#include "window_fixture.h"

#include "account_shots.h"

#include "http_test_server.h"
#include "update_screenshots.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <list>

using namespace WindowFixture;
using namespace std::chrono_literals;

namespace {

struct Shot {
    QString dir;
    QString size;
    QString language;
    QString theme;

    void take(Window& window, const QString& state) const {
        QCoreApplication::processEvents();
        QTest::qWait(900); // animations settle (colour changes, sheets, the snack's fade)
        const QImage image = window.view().grabWindow();
        const QString file =
            QDir(dir).filePath(QStringLiteral("%1-%2-%3-%4.png").arg(state, size, theme, language));
        if (image.isNull() || !image.save(file)) {
            qFatal("cannot save %s", qPrintable(file));
        }
        std::printf("%s\n", qPrintable(file));
        std::fflush(stdout);
    }
};

// A subscription of three servers that answer on this machine, with a title, traffic and
// an end date a month away.
HttpTestServer::Response subscriptionBody(const QList<quint16>& ports) {
    const QStringList names{QStringLiteral("🇩🇪 Frankfurt"), QStringLiteral("🇳🇱 Amsterdam"),
                            QStringLiteral("🇫🇮 Helsinki")};
    QStringList links;
    for (int i = 0; i < ports.size(); ++i) {
        links << StateFixture::link(names.at(i), ports.at(i));
    }
    HttpTestServer::Response response =
        StateFixture::subscription(StateFixture::body(links), "Teko Cloud");
    const qint64 expire = QDateTime::currentDateTime().addDays(31).toSecsSinceEpoch();
    response.headers.append(
        {"subscription-userinfo",
         QByteArray("upload=1288490188; download=11811160064; total=107374182400; expire=") +
             QByteArray::number(expire)});
    return response;
}

// Waits for `condition`; a state that never comes is reported, and the picture taken anyway.
void waitFor(const std::function<bool()>& condition, int ms) {
    if (!QTest::qWaitFor(condition, ms)) {
        std::fprintf(stderr, "waited %d ms in vain\n", ms);
    }
}

// The servers page (narrow) or the servers panel (wide) with no server, with the
// three-server subscription and a standalone key, its subscription sheet, the add-server
// sheet with a failed import, the question before a key is deleted, and 1,000 servers in
// four subscriptions with the filter in use.
void serversStates(const Shot& shot, bool wide, const QString& root, HttpTestServer& http) {
    StateFixture::clearStore();
    Window window(root);
    window.open(wide ? 1280 : 420, wide ? 800 : 760);
    const auto showServers = [&] {
        if (!wide) {
            window.click(QStringLiteral("tabServers"));
            waitFor([&] { return window.isShown(QStringLiteral("serversScreen")); }, 3000);
        }
    };
    showServers();
    shot.take(window, QStringLiteral("servers0"));

    await(window.state().importSubscription(http.url(QStringLiteral("/sub"))));
    window.addServers({QStringLiteral("vless://11111111-2222-3333-4444-555555555555@"
                                      "127.0.0.1:1?security=none#%F0%9F%87%B8%F0%9F%87%AA%20My%20"
                                      "own%20key")});
    await(window.state().switchToProfile(window.state().profiles().at(1)));
    await(window.state().probeLatencies(window.state().profiles()));
    shot.take(window, QStringLiteral("servers3"));

    const QString subId = window.state().subscriptions().first().id();
    window.click(QStringLiteral("groupActions_") + subId);
    waitFor([&] { return window.isShown(QStringLiteral("subscriptionBody")); }, 3000);
    shot.take(window, QStringLiteral("subscription"));
    window.key(Qt::Key_Escape);
    waitFor([&] { return !window.isShown(QStringLiteral("subscriptionBody")); }, 3000);

    if (!wide) {
        window.click(QStringLiteral("serversAdd"));
    } else {
        QMetaObject::invokeMethod(&window.app(), "openSheet",
                                  Q_ARG(QString, QStringLiteral("addServer")),
                                  Q_ARG(QVariantMap, {}));
    }
    waitFor([&] { return window.isShown(QStringLiteral("sheetKeyInput")); }, 3000);
    QTest::qWait(300);
    window.click(QStringLiteral("sheetKeyInput"));
    window.type(QStringLiteral("not a key"));
    window.key(Qt::Key_Return);
    waitFor([&] { return window.isShown(QStringLiteral("sheetKeyError")); }, 5000);
    shot.take(window, QStringLiteral("addserver"));
    window.key(Qt::Key_Escape);
    waitFor([&] { return !window.isShown(QStringLiteral("addServerBody")); }, 3000);

    if (!wide) {
        // The standalone key swiped away: the question before it goes.
        QQuickItem* row = window.find(QStringLiteral("serverRow3"));
        if (row) {
            const QPoint start =
                row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
            QTest::mousePress(&window.view(), Qt::LeftButton, {}, start);
            for (int step = 1; step <= 20; ++step) {
                QTest::mouseMove(&window.view(), start - QPoint(int(row->width()) * step / 20, 0),
                                 8);
            }
            QTest::mouseRelease(&window.view(), Qt::LeftButton, {},
                                start - QPoint(int(row->width()), 0), 8);
            waitFor([&] { return window.isShown(QStringLiteral("confirmDialog")); }, 3000);
            shot.take(window, QStringLiteral("deletekey"));
            window.key(Qt::Key_Escape);
        }
    }

    // A thousand servers in four subscriptions, the last refresh of one failed.
    StateFixture::clearStore();
    window.close();
    Window big(root);
    for (int s = 0; s < 4; ++s) {
        QStringList links;
        for (int i = 0; i < 250; ++i) {
            static const char* const cities[] = {"🇳🇱 Amsterdam", "🇩🇪 Frankfurt", "🇫🇮 Helsinki",
                                                 "🇸🇪 Stockholm", "🇬🇧 London"};
            links << StateFixture::link(
                QStringLiteral("%1 %2").arg(QString::fromUtf8(cities[i % 5])).arg(i + 1),
                20000 + s * 250 + i);
        }
        http.route("/big" + QByteArray::number(s),
                   StateFixture::subscription(StateFixture::body(links),
                                              "Provider " + QByteArray::number(s + 1)));
    }
    big.open(wide ? 1280 : 420, wide ? 800 : 760);
    for (int s = 0; s < 4; ++s) {
        await(big.state().importSubscription(http.url(QStringLiteral("/big%1").arg(s)), false));
    }
    HttpTestServer::Response failing;
    failing.status = 503;
    http.route("/big3", failing);
    await(big.state().refreshSubscription(big.state().subscriptions().last().id()));
    if (!wide) {
        big.click(QStringLiteral("tabServers"));
        waitFor([&] { return big.isShown(QStringLiteral("serversScreen")); }, 3000);
    }
    shot.take(big, QStringLiteral("servers1000"));
    big.click(wide ? QStringLiteral("panelFilter") : QStringLiteral("serversFilter"));
    big.type(QStringLiteral("helsinki 1"));
    shot.take(big, QStringLiteral("servers1000-filter"));
    big.close();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR wide|narrow en|ru [account|servers]\n", argv[0]);
        return 2;
    }
    const Shot shot{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                    QString::fromLocal8Bit(argv[3]),
                    qEnvironmentVariable("TEKO_THEME", QStringLiteral("system"))};
    const bool wide = shot.size == QStringLiteral("wide");
    QDir().mkpath(shot.dir);

    ServiceFixture::FixedPortsLock ports;
    QTemporaryDir temp;
    HttpTestServer http;
    prepareCoreEnvironment(temp, http);
    // The core where the window looks for it, so the sidebar shows no missing-core card.
    CoreFixture::installCore(temp.filePath(QStringLiteral("data/xray")));
    L10n::instance().setLanguage(shot.language == QStringLiteral("ru") ? AppLanguage::ru
                                                                       : AppLanguage::en);

    // The servers listen, so the latency probes measure something.
    std::list<QTcpServer> listeners;
    QList<quint16> serverPorts;
    for (int i = 0; i < 3; ++i) {
        listeners.emplace_back();
        listeners.back().listen(QHostAddress::LocalHost);
        serverPorts << listeners.back().serverPort();
    }
    http.route("/sub", subscriptionBody(serverPorts));

    // A fifth argument picks one area's states; without it every state is drawn.
    const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (only.isEmpty() || only == QLatin1String("servers")) {
        serversStates(shot, wide, temp.path(), http);
    }
    if (only == QLatin1String("servers")) {
        return 0;
    }

    StateFixture::clearStore();
    Window window(temp.path());
    window.open(wide ? 1280 : 420, wide ? 800 : 760);
    if (argc > 4 && QByteArray(argv[4]) == "account") {
        AccountShots::run(window, [&](const QString& state) { shot.take(window, state); });
        window.close();
        return 0;
    }
    shot.take(window, QStringLiteral("empty"));

    const ImportResult imported =
        await(window.state().importSubscription(http.url(QStringLiteral("/sub"))));
    if (!imported.ok) {
        qFatal("subscription import failed: %s", qPrintable(imported.message));
    }
    await(window.state().switchToProfile(window.state().profiles().first()));
    await(window.state().probeLatencies(window.state().profiles()));
    shot.take(window, QStringLiteral("off"));

    // Connecting: the core answers only after a while.
    qputenv("FAKE_XRAY_METRICS_DELAY_MS", "4000");
    window.click(QStringLiteral("powerButton"));
    waitFor([&] { return window.state().status() == ConnectionStatus::connecting; }, 3000);
    QTest::qWait(600);
    shot.take(window, QStringLiteral("connecting"));
    waitFor([&] { return window.state().status() != ConnectionStatus::connecting; }, 20000);
    await(window.state().disconnect());
    qunsetenv("FAKE_XRAY_METRICS_DELAY_MS");
    waitFor([&] { return window.state().status() == ConnectionStatus::disconnected; }, 10000);

    // Connected with traffic: a few seconds of samples for the graph.
    qputenv("FAKE_XRAY_DOWNLINK_RATE", "5767168");
    qputenv("FAKE_XRAY_UPLINK_RATE", "917504");
    window.click(QStringLiteral("powerButton"));
    waitFor([&] { return window.state().status() == ConnectionStatus::connected; }, 10000);
    QTest::qWait(7000);
    shot.take(window, QStringLiteral("on"));
    await(window.state().disconnect());
    waitFor([&] { return window.state().status() == ConnectionStatus::disconnected; }, 10000);
    QTest::qWait(4500); // the snack of the earlier step is gone

    // A start that fails: the core quits at once.
    qputenv("FAKE_XRAY_EXIT", "3:0");
    window.click(QStringLiteral("powerButton"));
    waitFor([&] { return !window.text(QStringLiteral("snackBar")).isEmpty(); }, 10000);
    shot.take(window, QStringLiteral("error"));
    qunsetenv("FAKE_XRAY_EXIT");
    QTest::qWait(4500);

    // Settings, with the hotkey as it usually is and when it could not be registered.
    const auto settled = [&] {
        waitFor(
            [&] {
                QQuickItem* navigator = window.find(QStringLiteral("settingsNavigator"));
                return navigator && !navigator->property("busy").toBool();
            },
            3000);
    };
    window.click(wide ? QStringLiteral("navSettings") : QStringLiteral("tabSettings"));
    waitFor([&] { return window.isShown(QStringLiteral("settingsScreen")); }, 3000);
    settled();
    shot.take(window, QStringLiteral("settings"));
    window.app().setHotkeyStatus(false, QStringLiteral("no X11 session"));
    shot.take(window, QStringLiteral("settings-hotkey"));
    window.app().setHotkeyStatus(true);

    // The language sheet over Settings; the chosen language again closes it.
    window.click(QStringLiteral("settingsLanguageRow"));
    waitFor([&] { return window.isShown(QStringLiteral("languageChoice0")); }, 3000);
    shot.take(window, QStringLiteral("language-sheet"));
    window.click(shot.language == QStringLiteral("ru") ? QStringLiteral("languageChoice1")
                                                       : QStringLiteral("languageChoice2"));
    waitFor([&] { return !window.isShown(QStringLiteral("languageChoice0")); }, 3000);

    // Routing with QUIC blocked: the desktop's page, or pushed from the narrow Settings.
    window.click(wide ? QStringLiteral("navRouting") : QStringLiteral("settingsRoutingRow"));
    waitFor([&] { return window.isShown(QStringLiteral("routingBlockQuic")); }, 3000);
    settled();
    window.click(QStringLiteral("routingBlockQuic"));
    waitFor([&] { return window.state().routing().blockQuic(); }, 3000);
    shot.take(window, QStringLiteral("routing"));
    window.click(wide ? QStringLiteral("navSettings") : QStringLiteral("backControl"));
    waitFor([&] { return window.isShown(QStringLiteral("settingsLogsRow")); }, 3000);
    settled();

    // Logs: the event log of this run, then a few lines of the core's own log.
    {
        const QString path = window.app().vpn().engine()->errorLogPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::Append)) {
            file.write("2027/01/03 12:00:01 [Warning] core: DNS answer took 3 s for example.com\n"
                       "2027/01/03 12:00:02 [Error] app/proxyman/outbound: failed to process "
                       "outbound traffic > proxy/vless/outbound: connection ends\n"
                       "2027/01/03 12:00:03 [Info] transport/internet/tcp: listening TCP on "
                       "127.0.0.1:10900\n");
        }
    }
    window.click(QStringLiteral("settingsLogsRow"));
    waitFor([&] { return window.isShown(QStringLiteral("logsList")); }, 3000);
    settled();
    QTest::qWait(300);
    shot.take(window, QStringLiteral("logs"));

    AccountShots::run(window, [&](const QString& state) { shot.take(window, state); });

    window.close();

    UpdateScreenshots::run(
        temp.path(), wide ? 1280 : 420, wide ? 800 : 760,
        [&shot](Window& shown, const QString& state) { shot.take(shown, state); });
    return 0;
}
