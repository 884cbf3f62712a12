// The root's life around the real window: the start-up steps that follow the first frame
// (or run without one when the window stays hidden), the refresh of the due subscriptions
// when the program becomes active again and on its period, and a change of the system's
// languages while the program runs.
#include "window_fixture.h"

#include "features/subscriptions/subscription_repository.h"
#include "http_test_server.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

class TestRootLifecycle : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    HttpTestServer _http;
    std::unique_ptr<Window> _window;
    // The due subscription's path, one of its own for every test.
    QByteArray _duePath;
    int _tests = 0;

    Window& window() { return *_window; }

    // A stored subscription that is due at every refresh: its server answers 500, so it is
    // never marked as updated. Each refresh of the due subscriptions is one request.
    void storeDueSubscription() {
        HttpTestServer::Response failing;
        failing.status = 500;
        failing.body = "unavailable";
        _duePath = "/due" + QByteArray::number(++_tests);
        _http.route(_duePath, failing);
        const QString url = _http.url(QString::fromLatin1(_duePath));
        SubscriptionRepository().upsert(Subscription(
            Subscription::idForUrl(url), url, SubscriptionMeta(), QDateTime::currentDateTime()));
    }
    int refreshes() const { return _http.requestCount(_duePath); }
    QString dueId() const {
        return Subscription::idForUrl(_http.url(QString::fromLatin1(_duePath)));
    }

    // The application's state as the platform announces a change of it.
    static void announce(Qt::ApplicationState state) {
        QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                                  Q_ARG(Qt::ApplicationState, state));
    }

private slots:
    void initTestCase() {
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
    }

    void init() {
        resetStore();
        _window = std::make_unique<Window>(_dir.path());
    }

    void cleanup() {
        _window.reset();
        L10n::setSystemLanguagesSource({});
    }

    // Steps 3–9 (here: the observers, the first refresh and the timer) wait for the first
    // frame; a window that is never shown gets them after the wait for a frame.
    void laterStepsFollowTheFirstFrame_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown: after its first frame") << true;
        QTest::newRow("never shown: after the wait") << false;
    }
    void laterStepsFollowTheFirstFrame() {
        QFETCH(bool, shown);
        storeDueSubscription();
        QQuickView view;
        view.resize(420, 760);
        App root(view, ServiceFixture::engineSettings(_dir.path()));
        QSignalSpy frames(&view, &QQuickWindow::frameSwapped);
        // How many frames had been drawn when the later steps ran.
        int framesAtStart = -1;
        connect(&root, &App::started, this, [&] { framesAtStart = int(frames.count()); });
        QSignalSpy started(&root, &App::started);
        root.start();
        QCOMPARE(view.status(), QQuickView::Ready);
        // Nothing of the later steps runs while the interface is being built.
        QVERIFY(!root.isStarted());
        QVERIFY(!root.refreshTimer().isActive());
        QCOMPARE(refreshes(), 0);
        if (shown) {
            view.show();
        }
        QVERIFY(started.wait(5000));
        QCOMPARE(framesAtStart, shown ? 1 : 0);
        QCOMPARE(started.count(), 1);
        QVERIFY(root.isStarted());
        QVERIFY(root.refreshTimer().isActive());
        QCOMPARE(root.refreshTimer().interval(),
                 int(std::chrono::milliseconds(App::refreshInterval).count()));
        QTRY_COMPARE(refreshes(), 1);
        // Neither a later frame nor the end of the wait runs the steps again.
        view.show();
        view.update();
        QTest::qWait(int(App::continueWithoutFrame.count()) + 100);
        QCOMPARE(started.count(), 1);
        QCOMPARE(refreshes(), 1);
    }

    // A sheet asked for before the window-wide sheets are read (they are read after the
    // first frame) reaches them once they are, and once; later requests go straight there.
    void sheetAskedForEarlyReachesTheSheets() {
        static QStringList reached;
        reached.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (message.contains(QLatin1String("RootSheets: no sheet named"))) {
                    reached << message.section(QLatin1Char(' '), -1);
                    return;
                }
                previous(type, context, message);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        QQuickView view;
        view.resize(420, 760);
        App root(view, ServiceFixture::engineSettings(_dir.path()));
        root.start();
        // No sheet of that name exists: RootSheets says so, which shows the request got there.
        root.openSheet(QStringLiteral("first"), {});
        root.openSheet(QStringLiteral("second"), {});
        view.show();
        QTRY_COMPARE(reached, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        root.openSheet(QStringLiteral("third"), {});
        QTest::qWait(100);
        QCOMPARE(reached, (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                       QStringLiteral("third")}));
    }

    // Becoming active again, from whichever state, refreshes the due subscriptions; every
    // other change does not.
    void resumeRefreshesTheDueSubscriptions_data() {
        QTest::addColumn<QList<Qt::ApplicationState>>("states");
        QTest::addColumn<int>("refreshed");
        using S = QList<Qt::ApplicationState>;
        QTest::newRow("inactive → active")
            << S{Qt::ApplicationInactive, Qt::ApplicationActive} << 1;
        QTest::newRow("suspended → active")
            << S{Qt::ApplicationSuspended, Qt::ApplicationActive} << 1;
        QTest::newRow("hidden → active") << S{Qt::ApplicationHidden, Qt::ApplicationActive} << 1;
        QTest::newRow("going inactive, hidden, suspended")
            << S{Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended} << 0;
        QTest::newRow("active while active") << S{Qt::ApplicationActive} << 0;
        QTest::newRow("two resumes")
            << S{Qt::ApplicationInactive,  Qt::ApplicationActive,   Qt::ApplicationActive,
                 Qt::ApplicationSuspended, Qt::ApplicationInactive, Qt::ApplicationActive}
            << 2;
    }
    void resumeRefreshesTheDueSubscriptions() {
        QFETCH(QList<Qt::ApplicationState>, states);
        QFETCH(int, refreshed);
        storeDueSubscription();
        window().open(420);
        QTRY_VERIFY(window().app().isStarted());
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        // The start-up refresh (and the window's first activation, when it came after it).
        QTRY_VERIFY(refreshes() >= 1);
        QTest::qWait(200);
        const int before = refreshes();
        // The application is active from here on.
        announce(Qt::ApplicationActive);
        for (Qt::ApplicationState state : states) {
            announce(state);
            // A refresh is one request at a time: the next resume finds the last one done.
            QTRY_VERIFY(!window().state().isRefreshing(dueId()));
            QTest::qWait(50);
        }
        QTRY_COMPARE(refreshes(), before + refreshed);
        QTest::qWait(200);
        QCOMPARE(refreshes(), before + refreshed);
    }

    // The period's every tick refreshes the due subscriptions again.
    void refreshTimerRepeats() {
        storeDueSubscription();
        window().refreshInterval = std::chrono::milliseconds(150);
        window().open(420);
        QTRY_VERIFY(window().app().isStarted());
        QCOMPARE(window().app().refreshTimer().interval(), 150);
        // Beyond the start-up refresh (and a first activation), at least three ticks.
        QTRY_VERIFY_WITH_TIMEOUT(refreshes() >= 5, 5000);
    }

    // A change of the system's languages reaches the window while the language follows
    // the system; the page shown stays.
    void localeChangeRedrawsWithTheSystemsLanguage_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("servers");
        QTest::newRow("to Russian") << QStringList{QStringLiteral("ru-RU"), QStringLiteral("en")}
                                    << QStringLiteral("Серверы");
        QTest::newRow("Kazakh comes before English")
            << QStringList{QStringLiteral("kk-KZ"), QStringLiteral("en-US")}
            << QStringLiteral("Серверы");
        QTest::newRow("English stays English")
            << QStringList{QStringLiteral("en-GB"), QStringLiteral("ru-RU")}
            << QStringLiteral("Servers");
    }
    void localeChangeRedrawsWithTheSystemsLanguage() {
        QFETCH(QStringList, languages);
        QFETCH(QString, servers);
        QStringList system{QStringLiteral("en-US")};
        L10n::setSystemLanguagesSource([&system] { return system; });
        L10n::instance().setLanguage(AppLanguage::system);
        window().open(420);
        QTRY_VERIFY(window().app().isStarted());
        QCOMPARE(window().text(QStringLiteral("tabServers")), QStringLiteral("Servers"));
        QVERIFY(window().click(QStringLiteral("tabSettings")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));

        system = languages;
        // What the platform sends when the system's locale settings change.
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QTRY_COMPARE(window().text(QStringLiteral("tabServers")), servers);
        QCOMPARE(L10n::instance().locale(),
                 servers == QLatin1String("Servers") ? QStringLiteral("en") : QStringLiteral("ru"));
        QVERIFY(window().isShown(QStringLiteral("settingsScreen")));
        QVERIFY(window().accessibleSelected(QStringLiteral("tabSettings")));
    }

    // A chosen language is kept whatever the system's languages become.
    void localeChangeKeepsAChosenLanguage() {
        QStringList system{QStringLiteral("en-US")};
        L10n::setSystemLanguagesSource([&system] { return system; });
        L10n::instance().setLanguage(AppLanguage::en);
        window().open(420);
        QTRY_VERIFY(window().app().isStarted());
        system = QStringList{QStringLiteral("ru-RU")};
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QTest::qWait(100);
        QCOMPARE(L10n::instance().locale(), QStringLiteral("en"));
        QCOMPARE(window().text(QStringLiteral("tabServers")), QStringLiteral("Servers"));
    }
};

QTEST_MAIN(TestRootLifecycle)
#include "tst_root_lifecycle.moc"
