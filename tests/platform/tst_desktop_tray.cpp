// The tray: what it shows per connection state and language, the toggle, closing and the
// one orderly exit (the tunnel stopped within its limit, quitting once) — offscreen, where
// there is no notification area — and, under an X server with a tray host
// (TEKO_TEST_X11=1, started by CTest under xvfb-run), the real icon docking and following
// state and language.
#include "tray_fixture.h"

#include "core_fixture.h"
#include "l10n/l10n.h"
#include "platform/qt/qt_window_manager.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "storage/kv_store.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace TrayFixture;
using namespace std::chrono_literals;
using CoreFixture::logMessages;

// QTest::addColumn and QFETCH need the types known to the meta-type system. The macro has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(ConnectionStatus)
Q_DECLARE_METATYPE(TrayFixture::Outcome)

namespace {

// Counts the error lines for a message, with or without details after it. For the text "stop",
// both "✗ stop" and "✗ stop: no answer" count, while "✗ stopped" does not, because a longer line
// must go on with a colon and a space.
int errorCount(const QString& text) {
    int count = 0;
    const QString plain = QStringLiteral("✗ ") + text;
    for (const QString& line : logMessages()) {
        count += line == plain || line.startsWith(plain + QStringLiteral(": "));
    }
    return count;
}

// The menu's texts in order, with "|" for a separator, so one comparison covers texts, order and
// grouping.
QStringList menuTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return out;
}

// Finds an item by its object name, which works in whatever language the menu is shown; null when
// there is none.
QAction* menuAction(const QMenu* menu, const QString& key) {
    for (QAction* action : menu->actions()) {
        if (action->objectName() == key) {
            return action;
        }
    }
    return nullptr;
}

// Looks at whether the variable is set, not at its value, so an empty value or 0 also selects the
// X run.
bool x11Run() {
    return qEnvironmentVariableIsSet("TEKO_TEST_X11");
}

} // namespace

// Most tests drive a DesktopTray through the Recorder's hooks and read its counters;
// onTheApplication uses the real service, state and window manager instead. Work started by the
// tray may finish later in the event loop, hence the waiting QTRY checks, often followed by a
// short pause that would expose a surplus call.
class TestDesktopTray : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // The variable is set first, so it is already in place when the store is initialised.
    void initTestCase() {
        qputenv("TEKO_DATA_DIR", _dir.path().toLocal8Bit());
        KvStore::init();
    }

    // Language and log buffer are shared by the whole process. Resetting them before each row
    // keeps errorCount to the current row and undoes a language left behind by a test that stopped
    // early.
    void init() {
        L10n::instance().setLanguage(AppLanguage::en);
        vpnLogBuffer().clear();
    }

    // Three states in two languages. Connecting offers "Disconnect" just as connected does, so an
    // attempt under way can be broken off.
    void presentation_data() {
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QStringList>("menu");
        const auto on = ConnectionStatus::connected;
        const auto busy = ConnectionStatus::connecting;
        const auto off = ConnectionStatus::disconnected;
        const QString ru = QStringLiteral("ru");
        const QString en = QStringLiteral("en");
        QTest::newRow("on, en") << on << en << "on"
                                << "tray_on"
                                << "Teko VPN – connected"
                                << QStringList{"Open Teko VPN", "Disconnect", "Quit"};
        QTest::newRow("busy, en") << busy << en << "busy"
                                  << "tray_busy"
                                  << "Teko VPN – connecting…"
                                  << QStringList{"Open Teko VPN", "Disconnect", "Quit"};
        QTest::newRow("off, en") << off << en << "off"
                                 << "tray"
                                 << "Teko VPN – disconnected"
                                 << QStringList{"Open Teko VPN", "Connect", "Quit"};
        QTest::newRow("on, ru") << on << ru << "on"
                                << "tray_on" << QString::fromUtf8("Teko VPN – подключено")
                                << QStringList{QString::fromUtf8("Открыть Teko VPN"),
                                               QString::fromUtf8("Отключить"),
                                               QString::fromUtf8("Выход")};
        QTest::newRow("busy, ru") << busy << ru << "busy"
                                  << "tray_busy" << QString::fromUtf8("Teko VPN – подключение…")
                                  << QStringList{QString::fromUtf8("Открыть Teko VPN"),
                                                 QString::fromUtf8("Отключить"),
                                                 QString::fromUtf8("Выход")};
        QTest::newRow("off, ru") << off << ru << "off"
                                 << "tray" << QString::fromUtf8("Teko VPN – отключено")
                                 << QStringList{QString::fromUtf8("Открыть Teko VPN"),
                                                QString::fromUtf8("Подключить"),
                                                QString::fromUtf8("Выход")};
    }

    void presentation() {
        QFETCH(ConnectionStatus, status);
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, icon);
        QFETCH(QString, tip);
        QFETCH(QStringList, menu);
        // The texts come from the localizations passed in, so the row's language applies although
        // the application's language stays English.
        const TrayPresentation shown =
            trayPresentation(status, AppLocalizations::forLocale(language));
        QCOMPARE(shown.stateKey, key);
        QCOMPARE(shown.iconName, icon);
        QCOMPARE(shown.toolTip, tip);
        // These are the bare texts; the separators between them belong to the real menu, which
        // dockedTray checks.
        QCOMPARE(QStringList({shown.openText, shown.toggleText, shown.quitText}), menu);
    }

    // The three pictures are in the resources, load, and differ from one another.
    void iconPictures() {
        QList<QImage> images;
        for (const char* name : {"tray", "tray_busy", "tray_on"}) {
            const QIcon icon(trayIconPath(QString::fromLatin1(name)));
            QVERIFY2(!icon.isNull(), name);
            // QIcon may return a smaller picture than asked for but does not enlarge one, so the
            // size check fails for a picture below 32 pixels.
            const QImage image = icon.pixmap(32, 32).toImage();
            QCOMPARE(image.size(), QSize(32, 32));
            // Each picture is compared with those before it: none, then one, then two, which
            // covers all three pairs.
            for (const QImage& other : std::as_const(images)) {
                QVERIFY(image != other);
            }
            images << image;
        }
    }

    // The reveals column also serves as the expected number of logged errors, since a failure must
    // do both.
    void toggle_data() {
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("connects");
        QTest::addColumn<int>("disconnects");
        QTest::addColumn<int>("reveals");
        QTest::newRow("off connects")
            << ConnectionStatus::disconnected << Outcome::finishes << 1 << 0 << 0;
        QTest::newRow("connecting disconnects")
            << ConnectionStatus::connecting << Outcome::finishes << 0 << 1 << 0;
        QTest::newRow("on disconnects")
            << ConnectionStatus::connected << Outcome::finishes << 0 << 1 << 0;
        QTest::newRow("failed connect shows the window")
            << ConnectionStatus::disconnected << Outcome::fails << 1 << 0 << 1;
        QTest::newRow("failed disconnect shows the window")
            << ConnectionStatus::connected << Outcome::fails << 0 << 1 << 1;
    }

    // The hotkey's and the menu's toggle, with or without a notification area.
    void toggle() {
        QFETCH(ConnectionStatus, status);
        QFETCH(Outcome, outcome);
        QFETCH(int, connects);
        QFETCH(int, disconnects);
        QFETCH(int, reveals);
        Recorder recorder;
        recorder.status = status;
        // Both tasks get the same outcome; the status alone decides which of them runs.
        recorder.connectOutcome = outcome;
        recorder.disconnectOutcome = outcome;
        DesktopTray tray(recorder.hooks());
        tray.start();
        tray.toggle();
        // The sum reaches 1 as soon as either task has been called. The pause after it gives a
        // failure time to show the window, and a wrong second call time to be counted.
        QTRY_COMPARE(recorder.connects + recorder.disconnects, 1);
        QTest::qWait(20);
        QCOMPARE(recorder.connects, connects);
        QCOMPARE(recorder.disconnects, disconnects);
        QCOMPARE(recorder.reveals, reveals);
        // The same message is expected for a failed disconnect, so one count fits every row.
        QCOMPARE(errorCount(QStringLiteral("Трей: подключение")), reveals);
    }

    // A tunnel that fails to stop and one that hangs must each leave one error in the log, yet
    // neither may prevent the exit.
    void exitOnce_data() {
        QTest::addColumn<Outcome>("stop");
        QTest::addColumn<bool>("logged");
        QTest::newRow("tunnel stops") << Outcome::finishes << false;
        QTest::newRow("stopping fails") << Outcome::fails << true;
        QTest::newRow("tunnel does not stop in time") << Outcome::hangs << true;
    }

    // Exit stops the tunnel once and quits once, also when asked again while stopping; a
    // tunnel that does not stop holds the exit up only for the limit.
    void exitOnce() {
        QFETCH(Outcome, stop);
        QFETCH(bool, logged);
        Recorder recorder;
        recorder.stopOutcome = stop;
        DesktopTray tray(recorder.hooks());
        const auto limit = 400ms;
        // Has to be set before exit(), whose wait it bounds; 400 ms keeps the hanging row short.
        tray.setStopLimit(limit);
        tray.start();
        QElapsedTimer clock;
        clock.start();
        tray.exit();
        QVERIFY(tray.exiting());
        // Asking again and closing the window must both join the exit under way, without a second
        // stop and without hiding the window.
        tray.exit();
        tray.onWindowClose();
        QTRY_COMPARE(recorder.quits, 1);
        const qint64 took = clock.elapsed();
        if (stop == Outcome::hangs) {
            // The 20 ms leave room for a timer that fires slightly early: Qt's coarse timers may
            // be off by 5 %, which is 20 of 400, so 380 ms still passes.
            QVERIFY2(took >= limit.count() - 20, qPrintable(QString::number(took)));
        } else {
            // A stop that finishes or fails must lead to the exit at once, not after the limit has
            // run out.
            QVERIFY2(took < limit.count(), qPrintable(QString::number(took)));
        }
        // Past the limit nothing quits a second time.
        QTest::qWait(int(limit.count()) + 100);
        // The wait above lasts 500 ms, longer than the limit, so a timer left over from the exit
        // would have fired by now. A request after the quit must have no effect either.
        tray.exit();
        QCOMPARE(recorder.quits, 1);
        QCOMPARE(recorder.stops, 1);
        QCOMPARE(recorder.hides, 0);
        QCOMPARE(errorCount(QStringLiteral("stopVpn при выходе")), logged ? 1 : 0);
    }

    // Without a notification area closing the window quits (the tunnel stopped first), and
    // that is logged once.
    void noTrayCloseQuits() {
        if (x11Run()) {
            QSKIP("the X run has a tray host");
        }
        Recorder recorder;
        DesktopTray tray(recorder.hooks());
        // Attached before start(), so a signal sent from within it would be seen.
        QSignalSpy ready(&tray, &DesktopTray::readyChanged);
        tray.start();
        // The second start must not log the missing tray again; the count below stays at 1.
        tray.start();
        QVERIFY(!tray.ready());
        QVERIFY(ready.isEmpty());
        QCOMPARE(errorCount(QStringLiteral("Трей недоступен, крестик закрывает приложение")), 1);
        // With no icon to bring the window back, hiding it would leave the program running out of
        // reach, so closing takes the same path as exit().
        tray.onWindowClose();
        QTRY_COMPARE(recorder.quits, 1);
        QCOMPARE(recorder.stops, 1);
        QCOMPARE(recorder.hides, 0);
    }

    // On the application's own objects: reveal shows the window; a toggle with nothing to
    // connect to fails, is logged and brings the window back; closing without a tray stops
    // the tunnel through the service, destroys the window and quits, once.
    void onTheApplication() {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QSKIP("needs a desktop without a tray host");
        }
        VpnService vpn;
        AppState state(vpn);
        QtWindowManager windows;
        windows.ensureInitialized();
        int quits = 0;
        // Declared last and therefore destroyed first, while the objects and the counter handed to
        // it still exist.
        const std::unique_ptr<DesktopTray> tray =
            DesktopTray::forApp(state, vpn, windows, [&quits] { ++quits; });
        tray->start();
        QVERIFY(!tray->ready());
        QVERIFY(!windows.isVisible());
        tray->reveal();
        QVERIFY(windows.isVisible());
        // Hidden again, so that the window being visible further down can come from nothing but
        // the failed toggle.
        windows.hide();

        // Makes sure that the toggle will try to connect rather than disconnect.
        QCOMPARE(state.status(), ConnectionStatus::disconnected);
        tray->toggle();
        QTRY_COMPARE(errorCount(QStringLiteral("Трей: подключение")), 1);
        QVERIFY(windows.isVisible());

        tray->onWindowClose();
        tray->onWindowClose();
        QTRY_COMPARE(quits, 1);
        // No view is left: the window has been destroyed, not merely hidden.
        QCOMPARE(windows.view(), nullptr);
        // Two closes, yet the service was asked to stop a single time.
        QCOMPARE(logMessages().count(QStringLiteral("ℹ stopVpn called")), 1);
        QTest::qWait(50);
        QCOMPARE(quits, 1);
    }

    // The real thing: under Xvfb with a tray host the icon docks, follows state and
    // language, hides the window on close, reveals on a left click, and quits from its menu.
    void dockedTray() {
        if (!x11Run()) {
            QSKIP("needs the X run (TEKO_TEST_X11)");
        }
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        QVERIFY2(!trayer.isEmpty(), "trayer is not installed");
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedChannels);
        // The panel is 200 pixels wide at the right edge. On a screen 1280 pixels wide, for
        // example, it begins at 1080, well to the right of the 640 checked below.
        host.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                            "200", "--height", "30"});
        QVERIFY(host.waitForStarted(5000));
        // A failed check returns from the function straight away, so the guard ends the host on
        // every way out. Recorder and tray are declared later and are thus destroyed while the
        // host still runs.
        auto stopHost = qScopeGuard([&] {
            host.kill();
            host.waitForFinished(3000);
        });
        // A started process is not yet a tray host. Waiting here matters because start() is
        // expected to find the tray available immediately.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

        Recorder recorder;
        DesktopTray tray(recorder.hooks());
        QSignalSpy ready(&tray, &DesktopTray::readyChanged);
        tray.start();
        QVERIFY(tray.ready());
        QCOMPARE(ready.size(), 1);
        // Docking takes place between the X server and the host after start() has returned; until
        // then the icon has no geometry.
        QTRY_VERIFY_WITH_TIMEOUT(!tray.icon()->geometry().isEmpty(), 10000);
        // Docked: inside the tray host's panel at the top right of the screen.
        QTRY_VERIFY_WITH_TIMEOUT(tray.icon()->geometry().left() > 640, 10000);
        QVERIFY(tray.icon()->isVisible());
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Teko VPN – disconnected"));
        QCOMPARE(tray.iconName(), QStringLiteral("tray"));
        QCOMPARE(menuTexts(tray.menu()),
                 QStringList({"Open Teko VPN", "|", "Connect", "|", "Quit"}));

        // The recorder's status is a plain field that announces nothing, so sync() has to make the
        // tray read it again through the hook.
        recorder.status = ConnectionStatus::connecting;
        tray.sync();
        QCOMPARE(tray.iconName(), QStringLiteral("tray_busy"));
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Teko VPN – connecting…"));
        recorder.status = ConnectionStatus::connected;
        tray.sync();
        QCOMPARE(tray.iconName(), QStringLiteral("tray_on"));
        QCOMPARE(menuTexts(tray.menu()),
                 QStringList({"Open Teko VPN", "|", "Disconnect", "|", "Quit"}));

        // The language alone changes the texts.
        L10n::instance().setLanguage(AppLanguage::ru);
        // No sync() and no waiting here: the tray must follow the language change by itself,
        // before setLanguage returns.
        QCOMPARE(tray.icon()->toolTip(), QString::fromUtf8("Teko VPN – подключено"));
        QCOMPARE(menuTexts(tray.menu()),
                 QStringList({QString::fromUtf8("Открыть Teko VPN"), "|",
                              QString::fromUtf8("Отключить"), "|", QString::fromUtf8("Выход")}));

        // Closing hides; the menu's items act by key.
        tray.onWindowClose();
        // The opposite of noTrayCloseQuits: with a docked icon the window can be brought back, so
        // closing must not quit.
        QCOMPARE(recorder.hides, 1);
        QCOMPARE(recorder.quits, 0);
        menuAction(tray.menu(), QStringLiteral("show"))->trigger();
        QCOMPARE(recorder.reveals, 1);
        menuAction(tray.menu(), QStringLiteral("toggle"))->trigger();
        // The status is still connected, so the toggle disconnects; it may do so only after a turn
        // of the event loop.
        QTRY_COMPARE(recorder.disconnects, 1);

        // A real left click on the docked icon.
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        // Without xdotool the click is left out and the remaining checks still run.
        if (!xdotool.isEmpty()) {
            const QPoint centre = tray.icon()->geometry().center();
            // --sync waits until the pointer has moved, and the pause comes before the click.
            // execute() blocks this process meanwhile, so the tray handles the click during the
            // wait below. The expected 2 is one reveal from the menu and one from the click.
            QProcess::execute(xdotool, {"mousemove", "--sync", QString::number(centre.x()),
                                        QString::number(centre.y()), "sleep", "0.3", "click", "1"});
            QTRY_COMPARE_WITH_TIMEOUT(recorder.reveals, 2, 5000);
        }

        menuAction(tray.menu(), QStringLiteral("exit"))->trigger();
        QTRY_COMPARE(recorder.quits, 1);
        QCOMPARE(recorder.stops, 1);
        // The icon must be gone once the exit is done, although the tray object still exists.
        QVERIFY(!tray.icon()->isVisible());
        L10n::instance().setLanguage(AppLanguage::en);
    }
};

// The tray's icon and menu are widget classes and need a QApplication, which this macro creates
// when the test is built with Qt Widgets.
QTEST_MAIN(TestDesktopTray)
#include "tst_desktop_tray.moc"
