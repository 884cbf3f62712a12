// The shells of the real window: which one a width gives, what crossing the threshold does,
// page switching with its latency probes, the nested settings navigator, back requests on
// the narrow shell, a language change that keeps the page, and the core status card.
#include "window_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace WindowFixture;

namespace {

// The ways a test can ask to go back; send() turns each one into real input on the window.
enum class Input { escape, backKey, mouseBack };

// The port goes into the label as well as the address, so different ports give servers that differ
// in both: 6101 is labelled "Server 6101".
QString link(int port) {
    return StateFixture::link(QStringLiteral("Server %1").arg(port), port);
}

} // namespace

// Lets a test data column hold an Input. The macro has to stand at global scope, so it comes after
// the anonymous namespace closes and before the class that uses it.
Q_DECLARE_METATYPE(Input)

class TestShellNavigation : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Replaced for each test and each data row by init() and destroyed by cleanup(), so no page,
    // shell or probe state carries over from one row to the next.
    std::unique_ptr<Window> _window;

    Window& window() { return *_window; }

    // Opens the window on the given shell's Settings page with Logs pushed when asked.
    void openSettings(bool desktop, bool withLogs) {
        // The two widths lie well on either side of the 900 threshold, so the flag alone decides
        // the shell.
        window().open(desktop ? 1280 : 420);
        QVERIFY(window().click(desktop ? QStringLiteral("navSettings")
                                       : QStringLiteral("tabSettings")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));
        if (withLogs) {
            QVERIFY(window().click(QStringLiteral("settingsLogsRow")));
            QTRY_VERIFY(window().isShown(QStringLiteral("logsScreen")));
            // Waiting until Settings is hidden matters to callers: when settingsScreen shows up
            // later, it must have come back and cannot be left over from before Logs opened.
            QTRY_VERIFY(!window().isShown(QStringLiteral("settingsScreen")));
        }
    }

    void send(Input input) {
        switch (input) {
        case Input::escape:
            window().key(Qt::Key_Escape);
            break;
        case Input::backKey:
            window().key(Qt::Key_Back);
            break;
        case Input::mouseBack:
            // Lands at half the width and a third of the height, whatever item is there, so the
            // back button has to work without a particular target.
            window().clickWindow(Qt::BackButton);
            break;
        }
    }

private slots:
    void initTestCase() {
        // The data folder is named before the store is initialised, which keeps the store inside
        // the temporary folder.
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
    }

    void init() {
        // Runs before every data row. The Window built next only prepares engine settings; nothing
        // is loaded until a test calls open(), so a test can still arrange files or choose a width
        // first.
        resetStore();
        _window = std::make_unique<Window>(_dir.path());
    }

    void cleanup() { _window.reset(); }

    void shellFollowsTheWidth_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("900 → desktop") << 900.0 << true;
        // Window::resize() gives the root item 899.9 but rounds the view up to 900, so this row
        // tells apart a shell that follows the item's width from one that follows the whole-pixel
        // window.
        QTest::newRow("899.9 → narrow") << 899.9 << false;
        QTest::newRow("the first size, 420 → narrow") << 420.0 << false;
        QTest::newRow("1280 → desktop") << 1280.0 << true;
    }
    void shellFollowsTheWidth() {
        QFETCH(qreal, width);
        QFETCH(bool, desktop);
        window().open(width);
        // isShown() is true only when exactly one visible item has the name, so a shell that
        // appeared twice would also fail here.
        QCOMPARE(window().isShown(QStringLiteral("desktopShell")), desktop);
        QCOMPARE(window().isShown(QStringLiteral("mobileShell")), !desktop);
        QVERIFY(
            window().isShown(desktop ? QStringLiteral("vpnPage") : QStringLiteral("homeScreen")));
    }

    void crossingTheThresholdStartsTheOtherShellOnItsFirstPage() {
        window().open(1280);
        QVERIFY(window().click(QStringLiteral("navSettings")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));

        window().resize(899.9);
        QTRY_VERIFY(window().isShown(QStringLiteral("mobileShell")));
        // Checked without waiting: once the narrow shell is visible, the desktop one must already
        // be gone.
        QVERIFY(!window().isShown(QStringLiteral("desktopShell")));
        QVERIFY(window().isShown(QStringLiteral("homeScreen")));
        QVERIFY(window().click(QStringLiteral("tabServers")));
        QTRY_VERIFY(window().isShown(QStringLiteral("serversScreen")));

        // Exactly 900 belongs to the desktop side. The shell starts again on its connection page,
        // neither on the Settings page left at 1280 nor on the Servers page just opened.
        window().resize(900);
        QTRY_VERIFY(window().isShown(QStringLiteral("desktopShell")));
        QVERIFY(window().isShown(QStringLiteral("vpnPage")));
        QVERIFY(!window().isShown(QStringLiteral("settingsScreen")));
    }

    void desktopProbesOnFirstShowAndOnEnteringConnection() {
        window().open(1280);
        window().addServers({link(6101), link(6102)});
        const QString first = window().state().profiles().first().id();
        // The probe of the first show ran before the servers existed: it did nothing.
        ProbeCounter probes(window().state(), first);
        const auto idle = [&] { return !window().state().isProbing(first); };

        // `runs` is the total since the counter was attached, not the number for that step. The
        // window starts on Connection, so the first navConnection after navRouting raises it to 1,
        // the repeated click leaves it at 1, and the return from Account makes it 2.
        const struct {
            const char* item;
            int runs;
        } steps[] = {
            {"navRouting", 0},  {"navConnection", 1}, {"navConnection", 1}, // already there
            {"navSettings", 1}, {"navAccount", 1},    {"navConnection", 2},
        };
        for (const auto& step : steps) {
            QVERIFY2(window().click(QString::fromLatin1(step.item)), step.item);
            // Reaches the expected total first, then lets the run end and looks again after a
            // pause. The counter sees only the change from idle to probing, so the next step must
            // begin idle for its run to count, and the second comparison catches a late extra run,
            // above all in steps that expect none.
            QTRY_COMPARE(probes.runs(), step.runs);
            QTRY_VERIFY(idle());
            QTest::qWait(30);
            QCOMPARE(probes.runs(), step.runs);
        }
    }

    void desktopFirstShowProbesOnce() {
        resetStore();
        Window first(_dir.path());
        // The narrow shell serves to store the server because opening it starts no probe; the
        // class's own window stays unopened in this test.
        first.open(420);
        first.addServers({link(6111)});
        // Closed before the second window opens, so only one application at a time works on the
        // process-wide store.
        first.close();
        // A new window over the stored server: the desktop shell's first show measures it.
        Window second(_dir.path());
        second.open(1280);
        const QString id = second.state().profiles().first().id();
        // Looks for a stored result instead of counting runs, because a ProbeCounter could be
        // attached only after open() returned, when the run might already have started.
        QTRY_VERIFY(second.state().latencyMs().contains(id));
    }

    void narrowProbesOnEnteringServersOnly() {
        window().open(420);
        window().addServers({link(6121)});
        const QString id = window().state().profiles().first().id();
        ProbeCounter probes(window().state(), id);
        // An absence cannot be polled for, so the test allows a fixed time in which an unwanted
        // probe would show itself.
        QTest::qWait(100);
        QCOMPARE(probes.runs(), 0);
        QVERIFY(window().click(QStringLiteral("tabServers")));
        QTRY_COMPARE(probes.runs(), 1);
        QTRY_VERIFY(!window().state().isProbing(id));
        // Neither clicking the tab that is already open nor leaving it for Connection may add to
        // the count.
        QVERIFY(window().click(QStringLiteral("tabServers")));
        QVERIFY(window().click(QStringLiteral("tabConnection")));
        QTest::qWait(100);
        QCOMPARE(probes.runs(), 1);
    }

    void activatingSettingsAgainReturnsToTheSettingsScreen_data() {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("narrow") << false;
    }
    void activatingSettingsAgainReturnsToTheSettingsScreen() {
        QFETCH(bool, desktop);
        openSettings(desktop, true);
        // Clicks the entry of the page that is already open; this has to take Logs off and reveal
        // Settings beneath it.
        QVERIFY(window().click(desktop ? QStringLiteral("navSettings")
                                       : QStringLiteral("tabSettings")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));
        QTRY_VERIFY(!window().isShown(QStringLiteral("logsScreen")));
        if (desktop) {
            // Logs opened inside the settings page: the sidebar stayed.
            QVERIFY(window().isShown(QStringLiteral("sidebar")));
        }
    }

    void narrowBackRequests_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("withLogs");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Servers, Escape → Connection")
            << "tabServers" << false << Input::escape << "homeScreen";
        QTest::newRow("Servers, mouse back → Connection")
            << "tabServers" << false << Input::mouseBack << "homeScreen";
        // With Logs pushed, one back request removes one level only: it ends on Settings, not on
        // Connection.
        QTest::newRow("Settings with Logs, Back key → Settings")
            << "tabSettings" << true << Input::backKey << "settingsScreen";
        QTest::newRow("Settings with Logs, mouse back → Settings")
            << "tabSettings" << true << Input::mouseBack << "settingsScreen";
        QTest::newRow("Settings alone, Escape → Connection")
            << "tabSettings" << false << Input::escape << "homeScreen";
        // Connection is the bottom of the narrow shell, so the same page must still be there
        // afterwards.
        QTest::newRow("Connection, Escape → not taken")
            << "tabConnection" << false << Input::escape << "homeScreen";
    }
    void narrowBackRequests() {
        QFETCH(QString, page);
        QFETCH(bool, withLogs);
        QFETCH(Input, input);
        QFETCH(QString, shown);
        window().open(420);
        QVERIFY(window().click(page));
        if (withLogs) {
            QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));
            QVERIFY(window().click(QStringLiteral("settingsLogsRow")));
            QTRY_VERIFY(window().isShown(QStringLiteral("logsScreen")));
        }
        QTest::qWait(50);
        send(input);
        QTRY_VERIFY(window().isShown(shown));
        QTest::qWait(50);
        // The second look after a pause catches a request handled twice: from Logs, a second step
        // back would leave Settings for Connection.
        QVERIFY(window().isShown(shown));
        QVERIFY(!window().isShown(QStringLiteral("logsScreen")));
        QVERIFY(window().isShown(QStringLiteral("mobileShell")));
    }

    void languageChangeRedrawsAndKeepsThePage_data() {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("item");
        QTest::newRow("desktop sidebar") << true << "navSettings";
        QTest::newRow("narrow tab bar") << false << "tabSettings";
    }
    void languageChangeRedrawsAndKeepsThePage() {
        QFETCH(bool, desktop);
        QFETCH(QString, item);
        openSettings(desktop, false);
        QCOMPARE(window().text(item), QStringLiteral("Settings"));
        QVERIFY(window().click(QStringLiteral("settingsLanguageRow")));
        QTRY_VERIFY(window().isShown(QStringLiteral("languageChoice1")));
        // click() works out the item's centre once, so it must wait until the choice has stopped
        // moving or the press could miss it.
        QTest::qWait(300); // the sheet's opening
        QVERIFY(window().click(QStringLiteral("languageChoice1")));
        // The same window must show the new text; it is neither reopened nor moved to another
        // page.
        QTRY_COMPARE(window().text(item), QStringLiteral("Настройки"));
        QTRY_VERIFY(!window().isShown(QStringLiteral("languageChoice1")));
        QCOMPARE(L10n::instance().locale(), QStringLiteral("ru"));
        QVERIFY(window().isShown(QStringLiteral("settingsScreen")));
        QCOMPARE(window().text(desktop ? QStringLiteral("navConnection")
                                       : QStringLiteral("tabConnection")),
                 QStringLiteral("Подключение"));
        // The hidden connection page was redrawn too.
        QVERIFY(window().click(desktop ? QStringLiteral("navConnection")
                                       : QStringLiteral("tabConnection")));
        // text() reads visible items only, hence the click first. The store was emptied in init(),
        // so the title is the one that asks for a server.
        QTRY_COMPARE(window().text(QStringLiteral("heroTitle")), QStringLiteral("Добавьте сервер"));
    }

    void navigationIsAccessible_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");
        QTest::newRow("Connection, selected") << "navConnection"
                                              << "Connection" << true;
        QTest::newRow("Routing") << "navRouting"
                                 << "Routing" << false;
        QTest::newRow("Settings") << "navSettings"
                                  << "Settings" << false;
        QTest::newRow("Account, never selected") << "navAccount"
                                                 << "Account" << false;
    }
    void navigationIsAccessible() {
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(bool, selected);
        window().open(1280);
        QCOMPARE(window().accessibleRole(item), QAccessible::Button);
        QCOMPARE(window().accessibleName(item), name);
        QCOMPARE(window().accessibleSelected(item), selected);
        // Every row also clicks Account, which must neither become selected nor replace the
        // connection page.
        QVERIFY(window().click(QStringLiteral("navAccount")));
        QTest::qWait(50);
        QCOMPARE(window().accessibleSelected(QStringLiteral("navAccount")), false);
        QVERIFY(window().isShown(QStringLiteral("vpnPage")));
    }

    void serverListBuildsOnlyTheRowsOnScreen() {
        QStringList links;
        for (int i = 0; i < 10000; ++i) {
            links << link(20000 + i);
        }
        window().open(1280);
        // All links go in as one text of 10,000 lines, so there is a single import to wait for.
        // Their ports run from 20000 to 29999, within the valid range.
        window().addServers({links.join(QLatin1Char('\n'))});
        QCOMPARE(window().state().profiles().size(), 10000);
        QQuickItem* list = window().find(QStringLiteral("serverList"));
        QVERIFY(list);
        // countNamed() matches by prefix and includes hidden items, so it counts the rows that
        // were built, not just those in view. Waiting for more than 5 makes sure the list has
        // filled before the baseline is taken.
        QTRY_VERIFY(window().countNamed(QStringLiteral("serverRow")) > 5);
        const int onScreen = window().countNamed(QStringLiteral("serverRow"));
        QVERIFY2(onScreen < 40, qPrintable(QString::number(onScreen)));
        // Scrolling through thousands of rows reuses the rows it has.
        for (int step = 1; step <= 20; ++step) {
            // The steps end at 520,000 pixels, and the short wait after each lets the list build
            // rows at the new position.
            list->setProperty("contentY", step * 26000.0);
            QTest::qWait(10);
        }
        // The list is held as a plain QQuickItem, so its QML method is called by name.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(window().isShown(QStringLiteral("serverRow9999")));
        const int afterScrolling = window().countNamed(QStringLiteral("serverRow"));
        // Leaves room for spare rows while ruling out growth with the distance scrolled: 20 rows
        // at the start allow at most 49 here.
        QVERIFY2(afterScrolling < 2 * onScreen + 10, qPrintable(QString::number(afterScrolling)));
    }

    void coreStatusCardFollowsThePresenceCheck_data() {
        QTest::addColumn<bool>("withCore");
        QTest::newRow("core present → no card") << true;
        QTest::newRow("core folder without the core → the card") << false;
    }
    void coreStatusCardFollowsThePresenceCheck() {
        QFETCH(bool, withCore);
        // Without a core beside the program, the window looks in the data folder's core
        // folder, where the program's own engine would find it.
        const QString coreDir =
            QDir(_dir.filePath(QStringLiteral("data"))).filePath(QStringLiteral("xray"));
        // Emptied and made again for each row, so a core installed for one row cannot affect the
        // next.
        QDir(coreDir).removeRecursively();
        QDir().mkpath(coreDir);
        if (withCore) {
            CoreFixture::installCore(coreDir);
        }
        window().open(1280);
        const QString expected = withCore ? QStringLiteral("present") : QStringLiteral("missing");
        // Waits for the check's result before looking at the card, whose visibility is then
        // compared at once.
        QTRY_COMPARE(window().app().stateView()->property("coreFiles").toString(), expected);
        QCOMPARE(window().isShown(QStringLiteral("coreStatus")), !withCore);
        if (!withCore) {
            QCOMPARE(window().text(QStringLiteral("coreStatusTitle")),
                     QStringLiteral("xray.exe not found"));
        }
        QDir(coreDir).removeRecursively();
    }
};

QTEST_MAIN(TestShellNavigation)
#include "tst_shell_navigation.moc"
