// The update prompt in the real window, against a stand-in update endpoint on a local HTTP
// server: the sheet's texts and controls in each state of an update run (announced, mandatory,
// downloading with and without a known size, installing, failed and retried), when the root
// shows it (once at start, not after "Later", again only for a mandatory update), and the
// settings' version row (its states, the forced check and what follows it). The installer is
// a harmless stand-in program that writes down how it was started.
#include "window_fixture.h"

#include "root_updates.h"
#include "test_support.h"
#include "theme/theme.h"
#include "update_fixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WindowFixture;
using namespace std::chrono_literals;
using Response = HttpTestServer::Response;

using namespace UpdateFixture;

// Each test follows one order: configure the endpoint's answer, call open(), then wait with
// settle() or a QTRY macro before asserting. The endpoint comes first because the root checks at
// start, so an answer set after open() could miss that check. Window and Updates are rebuilt for
// every test and every data row, so request counts, recorded events and the fake clock start
// afresh each time.
class TestUpdateSheet : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    // Filled by init() and emptied by cleanup(); the helpers below dereference both pointers
    // without a check, so they may be called only between those two.
    std::unique_ptr<Window> _window;
    std::unique_ptr<Updates> _updates;

    Window& window() { return *_window; }
    Updates& updates() { return *_updates; }
    // Meant for tests that went through this class's open(), which is where the app is given its
    // update controller.
    UpdateController* controller() { return window().app().rootUpdates()->controller(); }

    // Opens the window with the root's update controller on the stand-in endpoint.
    void open(qreal width = 420) {
        // The callback is registered before the window opens, since it has to install the
        // controller before the app starts and makes its first check. It captures this, so it
        // reads whichever fixture is current when it runs.
        window().setBeforeStart([this](App& app) { app.setUpdates(updates().setup(app)); });
        window().open(width);
    }

    // Waits until no check is running any more (and the root has decided on the prompt).
    void settle(int requests) {
        // requests is the total since the fixture was made, not the number of new checks: a test
        // with three checks calls settle(1), settle(2) and settle(3). The count is awaited first
        // because checking() may still be false before a check has begun. Comparing for equality
        // also makes an unexpected extra request fail here.
        QTRY_COMPARE(updates().endpoint.infoRequests(), requests);
        QTRY_VERIFY(!controller()->checking());
        // Many callers assert that no sheet opened, which would hold trivially if read too early.
        // This pause gives the root time to act on the finished check.
        QTest::qWait(100);
    }

    // The program leaves the foreground and comes back, as the platform reports it (the
    // offscreen platform itself never changes the application's state).
    static void resume() {
        // Both signals are sent by hand, so a listener sees a departure followed by a return. Only
        // the signal's argument changes; qGuiApp->applicationState() keeps its own value.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

    QString text(const QString& name) const { return _window->text(name); }
    QString snackText() const {
        // A missing snack bar yields a marker text instead of an empty string, because tests
        // compare with an empty string to mean "no message" and would otherwise pass without any
        // bar.
        QQuickItem* snack = _window->findAny(QStringLiteral("rootSnackBar"));
        return snack ? snack->property("text").toString() : QStringLiteral("<no snack bar>");
    }
    QColor color(const QString& name) const {
        // A missing item gives an invalid colour, which differs from any valid theme colour, so
        // the comparison fails instead of crashing.
        QQuickItem* item = _window->find(name);
        return item ? item->property("color").value<QColor>() : QColor();
    }
    // role is the name of a Theme property. Reading it at run time compares items with the theme
    // in force, so the tests hold no colour values of their own.
    static QColor themeColor(const char* role) {
        return Theme::instance().property(role).value<QColor>();
    }

    // A version row inside the real window, under the update scope, as the settings page
    // holds it.
    QQuickItem* addVersionRow() {
        // The window's own engine and root context are used, so the row is built in the same QML
        // environment as the rest of the window.
        QQmlEngine* engine = window().view().engine();
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Teko\n"
                          "AppList { width: 380; y: 80; x: 20; VersionRow {} }",
                          QUrl(QStringLiteral("qrc:/versionRowHost.qml")));
        QQuickItem* host = window().findAny(QStringLiteral("rootSheets"));
        // Placed before it is complete, so the row finds its scopes as it is built.
        QObject* object = component.beginCreate(engine->rootContext());
        auto* item = qobject_cast<QQuickItem*>(object);
        // beginCreate() returns null when the QML text does not compile, and the cast gives null
        // for a root that is not an item. Callers wrap the result in QVERIFY; the warning tells
        // them why it failed.
        if (!item) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        // Two different parents are needed: the QObject parent owns the item and deletes it with
        // the host, while the parent item places it in the visible scene. An object made from C++
        // has no owner until this is done.
        item->setParent(host);
        item->setParentItem(host);
        component.completeCreate();
        // Runs the events already queued during creation, so the caller can look up and press the
        // row straight away.
        QCoreApplication::processEvents();
        return item;
    }

    // The update sheets the root's sheets hold (a sheet is a popup, not an item), and the
    // one that is open.
    QList<QObject*> sheets() {
        // Only direct children are searched, so an object of the same name deeper in the tree is
        // not counted. Without a host the list is empty, which the callers read as "no sheet".
        QQuickItem* host = window().findAny(QStringLiteral("rootSheets"));
        return host ? host->findChildren<QObject*>(QStringLiteral("updateSheet"),
                                                   Qt::FindDirectChildrenOnly)
                    : QList<QObject*>();
    }
    // Looks at "opened", which for a Qt Quick popup is true only once its opening has finished and
    // before its closing begins. sheetsOpen() looks at "visible" instead, which also covers both
    // transitions. Hence tests use sheetShown() to prove a sheet is ready and sheetsOpen() == 0 to
    // prove it is entirely gone.
    QObject* sheet() {
        for (QObject* candidate : sheets()) {
            if (candidate->property("opened").toBool()) {
                return candidate;
            }
        }
        return nullptr;
    }
    bool sheetShown() { return sheet() != nullptr; }
    int sheetsOpen() {
        int open = 0;
        for (QObject* candidate : sheets()) {
            // The bool adds 1 or 0, so two stacked sheets give 2, a case sheetShown() could not
            // tell from a single one.
            open += candidate->property("visible").toBool();
        }
        return open;
    }

private slots:
    void initTestCase() {
        // Sheets open and close at once, so a test reads and presses them where they stay.
        qputenv("TEKO_REDUCED_MOTION", "1");
        // Set before the store is initialised, so that anything reading the variable from then on
        // gets the temporary directory, which QTemporaryDir deletes along with the test object.
        qputenv("TEKO_DATA_DIR", _dir.filePath(QStringLiteral("data")).toLocal8Bit());
        KvStore::init();
    }

    void init() {
        resetStore();
        // A version postponed by one test, such as "1.6.0", would silence the start prompt of the
        // next one, so the key is removed before each test and data row.
        KvStore::instance().remove(QString::fromLatin1(UpdateController::dismissedKey));
        _window = std::make_unique<Window>(_dir.path());
        _updates = std::make_unique<Updates>();
    }

    void cleanup() {
        // The window goes first because its app works with what setup() built from the Updates
        // fixture; the endpoint and clock must still exist while the app shuts down.
        _window.reset();
        _updates.reset();
        // Environment variables belong to the whole process, so a record path left set would be
        // inherited by programs started in later tests.
        qunsetenv("TEKO_RECORDER_OUT");
    }

    // ---- the sheet's texts ------------------------------------------------------------

    void sheetShowsTheAnnouncement_data() {
        // Values streamed into each row must follow the order and types of these columns, because
        // Qt Test matches them by position.
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<Info>("info");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("mandatory");
        // Whether the root prompts with it at start (else the sheet is opened by name).
        QTest::addColumn<bool>("prompted");

        Info plain;
        plain.notes = QStringLiteral("Faster start\nFixes for the tray");
        QTest::newRow("announced, English")
            << AppLanguage::en << plain << "Version 1.6.0 is available"
            << "You have 1.5.1"
            << "Update" << false << true;
        QTest::newRow("announced, Russian") << AppLanguage::ru << plain << "Доступна версия 1.6.0"
                                            << "У вас 1.5.1"
                                            << "Обновить" << false << true;
        // A null latest version serves two cases at once: the title falls back to one without a
        // number, and the start prompt stays away, so this row is the only one with prompted
        // false.
        Info nameless;
        nameless.latest = QString();
        // Nothing postponed counts as "" postponed: a nameless version never prompts.
        QTest::newRow("no version named") << AppLanguage::en << nameless << "Update available"
                                          << "You have 1.5.1"
                                          << "Update" << false << false;
        Info required;
        required.mandatory = true;
        QTest::newRow("mandatory, English") << AppLanguage::en << required << "Update required"
                                            << "You have 1.5.1"
                                            << "Update" << true << true;
        QTest::newRow("mandatory, Russian")
            << AppLanguage::ru << required << "Нужно обновить приложение"
            << "У вас 1.5.1"
            << "Обновить" << true << true;
    }

    void sheetShowsTheAnnouncement() {
        QFETCH(AppLanguage, language);
        QFETCH(Info, info);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, primary);
        QFETCH(bool, mandatory);
        QFETCH(bool, prompted);
        // The language is chosen before the window opens, so the prompt appears in it from the
        // start.
        L10n::instance().setLanguage(language);
        updates().endpoint.setInfo(info.json());
        open();
        settle(1);
        // Checked before the sheet is opened by name, otherwise a prompt that wrongly appeared
        // could not be told from the one requested below. After that both paths join and the same
        // texts are expected.
        QCOMPARE(sheetShown(), prompted);
        if (!prompted) {
            window().app().openSheet(QStringLiteral("update"));
        }
        QTRY_VERIFY(sheetShown());
        // The local variable hides the method of the same name, hence this->. It is fetched only
        // after sheetShown() held, so it is not null here.
        QObject* sheet = this->sheet();
        QCOMPARE(sheet->property("title").toString(), title);
        QCOMPARE(sheet->property("subtitle").toString(), subtitle);
        QCOMPARE(text(QStringLiteral("updatePrimary")), primary);
        // The accessible name sits on the control inside the button, not on the button item, so it
        // is looked up there. It must equal the visible label, in either language.
        QCOMPARE(window().accessibleNameIn(QStringLiteral("updatePrimary"),
                                           QStringLiteral("buttonControl")),
                 primary);
        QCOMPARE(window().isShown(QStringLiteral("updateNotes")), !info.notes.isEmpty());
        if (!info.notes.isEmpty()) {
            QCOMPARE(text(QStringLiteral("updateNotesText")), info.notes);
        }
        // One flag drives four items: a mandatory update shows the warning and takes away "Later",
        // the close button and the grabber, while an optional one does the reverse.
        QCOMPARE(window().isShown(QStringLiteral("updateWarning")), mandatory);
        QCOMPARE(window().isShown(QStringLiteral("updateLater")), !mandatory);
        QCOMPARE(window().isShown(QStringLiteral("sheetClose")), !mandatory);
        QCOMPARE(window().isShown(QStringLiteral("sheetGrabber")), !mandatory);
        // The state before a run: the note is visible, with neither progress nor error. During a
        // run the note disappears, which updateRunShowsProgressThenInstalls() checks.
        QVERIFY(window().isShown(QStringLiteral("updateCloseNote")));
        QVERIFY(!window().isShown(QStringLiteral("updateProgress")));
        QVERIFY(!window().isShown(QStringLiteral("updateError")));
    }

    void longNotesScrollWithinTheirArea() {
        Info info;
        QStringList lines;
        for (int i = 1; i <= 40; ++i) {
            lines << QStringLiteral("Change number %1").arg(i);
        }
        info.notes = lines.join(QLatin1Char('\n'));
        updates().endpoint.setInfo(info.json());
        open();
        QTRY_VERIFY(window().isShown(QStringLiteral("updateNotes")));
        QQuickItem* notes = window().find(QStringLiteral("updateNotes"));
        // The two checks belong together: the area is capped at 260, and the 40 lines are taller
        // than the area, so the text really has to scroll. With short notes the cap alone would
        // prove nothing.
        QVERIFY(notes->height() <= 260);
        QVERIFY(notes->property("contentHeight").toReal() > notes->height());
        // The buttons stay on the screen below the notes.
        QQuickItem* primary = window().find(QStringLiteral("updatePrimary"));
        // Maps the button's lower left corner to window coordinates, since its own y is relative
        // to its parent. The measured value is printed if the button ends below the window's edge.
        const QPointF bottom = primary->mapToScene(QPointF(0, primary->height()));
        QVERIFY2(bottom.y() <= window().view().height(), qPrintable(QString::number(bottom.y())));
    }

    // ---- dismissing -------------------------------------------------------------------

    void laterPostponesThisVersionAndCloses() {
        updates().endpoint.setInfo(Info().json());
        open();
        QTRY_VERIFY(sheetShown());
        QVERIFY(window().click(QStringLiteral("updateLater")));
        QTRY_COMPARE(sheetsOpen(), 0);
        // Comparing with an optional tells a stored "1.6.0" from a key that was not written at
        // all. This is the value that keeps the prompt away at the next start.
        QCOMPARE(KvStore::instance().getString(QString::fromLatin1(UpdateController::dismissedKey)),
                 std::optional<QString>(QStringLiteral("1.6.0")));
    }

    void closingWithoutLaterPostponesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("press outside") << "outside";
    }

    void closingWithoutLaterPostponesNothing() {
        QFETCH(QString, how);
        updates().endpoint.setInfo(Info().json());
        open();
        QTRY_VERIFY(sheetShown());
        if (how == QLatin1String("close")) {
            QVERIFY(window().click(QStringLiteral("sheetClose")));
        } else if (how == QLatin1String("escape")) {
            window().key(Qt::Key_Escape);
        } else {
            // A point near the top of the window, which the test relies on lying above the sheet.
            // mandatorySheetCannotBeDismissed() presses the same spot, so this row also shows that
            // such a press does close an optional sheet.
            QTest::mouseClick(&window().view(), Qt::LeftButton, {}, QPoint(200, 40));
        }
        QTRY_COMPARE(sheetsOpen(), 0);
        // The key has to be absent, not just empty: closing the sheet in these ways leaves no
        // trace, so the next start may prompt again.
        QVERIFY(!KvStore::instance()
                     .getString(QString::fromLatin1(UpdateController::dismissedKey))
                     .has_value());
    }

    void mandatorySheetCannotBeDismissed() {
        Info info;
        info.mandatory = true;
        updates().endpoint.setInfo(info.json());
        open();
        QTRY_VERIFY(sheetShown());
        window().key(Qt::Key_Escape);
        QTest::mouseClick(&window().view(), Qt::LeftButton, {}, QPoint(200, 40));
        window().clickWindow(Qt::BackButton);
        // The expected outcome is that nothing happens, so a QTRY check would succeed at once. The
        // fixed wait gives a mistaken close time to take effect before the sheet is examined.
        QTest::qWait(400);
        QVERIFY(sheetShown());
        QVERIFY(!window().isShown(QStringLiteral("updateLater")));
    }

    // ---- when the root prompts --------------------------------------------------------

    void promptAtStart_data() {
        QTest::addColumn<Info>("info");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("dismissed");
        QTest::addColumn<bool>("shown");
        Info available;
        Info current;
        current.available = false;
        current.latest = QStringLiteral("1.5.1");
        Info required;
        required.mandatory = true;
        // A null dismissed value means that the key is not written. Postponing silences only the
        // version it names: "1.6.0" stops the prompt for 1.6.0, whereas "1.5.9" does not.
        QTest::newRow("announced") << available << 200 << QString() << true;
        QTest::newRow("this version postponed") << available << 200 << "1.6.0" << false;
        QTest::newRow("an older version postponed") << available << 200 << "1.5.9" << true;
        QTest::newRow("up to date") << current << 200 << QString() << false;
        QTest::newRow("mandatory, though postponed") << required << 200 << "1.6.0" << true;
        // The body still announces an update, so this row shows that the HTTP status alone is
        // enough to discard the answer.
        QTest::newRow("the check fails") << available << 503 << QString() << false;
    }

    void promptAtStart() {
        QFETCH(Info, info);
        QFETCH(int, status);
        QFETCH(QString, dismissed);
        QFETCH(bool, shown);
        // Tests for null rather than empty, so a row without a postponed version leaves the store
        // untouched.
        if (!dismissed.isNull()) {
            KvStore::instance().setString(QString::fromLatin1(UpdateController::dismissedKey),
                                          dismissed);
        }
        updates().endpoint.setInfo(info.json(), status);
        open();
        settle(1);
        // Both forms are checked: sheetShown() for a fully opened prompt, and the count to rule
        // out a second sheet or one still on its way.
        QCOMPARE(sheetShown(), shown);
        QCOMPARE(sheetsOpen(), shown ? 1 : 0);
    }

    void promptOncePerRunUnlessMandatory() {
        updates().endpoint.setInfo(Info().json());
        open();
        settle(1);
        QVERIFY(sheetShown());
        QVERIFY(window().click(QStringLiteral("updateLater")));
        QTRY_COMPARE(sheetsOpen(), 0);

        // Back in the foreground within 12 hours: no check at all.
        resume();
        // No request is expected, so settle() would prove nothing new. The test waits a moment and
        // then confirms that the count is still 1.
        QTest::qWait(200);
        QCOMPARE(updates().endpoint.infoRequests(), 1);

        // Later on the same version announced again: no prompt.
        updates().now = updates().now.addSecs(13 * 3600);
        // The fixture's clock has moved on 13 hours, past the 12-hour limit, so this resume does
        // lead to a check. Each later stage adds another 13 hours, because the limit counts from
        // the latest check: 13, 26, 39 and 52 hours after the start.
        resume();
        settle(2);
        QCOMPARE(sheetsOpen(), 0);

        // A newer version in the same run: the prompt has been shown once already.
        Info newer;
        // The store holds "1.6.0" from the press on "Later", so postponing does not cover 1.7.0.
        // What keeps the prompt away here is the limit of one prompt per run.
        newer.latest = QStringLiteral("1.7.0");
        updates().endpoint.setInfo(newer.json());
        updates().now = updates().now.addSecs(13 * 3600);
        resume();
        settle(3);
        QCOMPARE(sheetsOpen(), 0);

        // Only a mandatory update shows it again.
        newer.mandatory = true;
        updates().endpoint.setInfo(newer.json());
        updates().now = updates().now.addSecs(13 * 3600);
        resume();
        settle(4);
        QVERIFY(sheetShown());
        QVERIFY(!window().isShown(QStringLiteral("updateLater")));

        // While it is open, a later check stacks no second sheet on it.
        updates().now = updates().now.addSecs(13 * 3600);
        resume();
        settle(5);
        // Counts the sheets instead of asking whether one is shown, since the answer to that would
        // be yes with two sheets as well.
        QCOMPARE(sheetsOpen(), 1);
    }

    void resumePromptsForAVersionAnnouncedLater() {
        Info current;
        current.available = false;
        current.latest = QStringLiteral("1.5.1");
        updates().endpoint.setInfo(current.json());
        open();
        // This first check finds nothing and so shows no prompt. The once-per-run limit counts
        // prompts, not checks, which is why the check after the resume may still show one.
        settle(1);
        QCOMPARE(sheetsOpen(), 0);
        updates().endpoint.setInfo(Info().json());
        updates().now = updates().now.addSecs(13 * 3600);
        resume();
        settle(2);
        QVERIFY(sheetShown());
        QCOMPARE(sheet()->property("title").toString(),
                 QStringLiteral("Version 1.6.0 is available"));
    }

    void nextRunPromptsForANewerVersion() {
        // Writing the key before the window opens plays the part of an earlier run in which 1.6.0
        // was postponed.
        KvStore::instance().setString(QString::fromLatin1(UpdateController::dismissedKey),
                                      QStringLiteral("1.6.0"));
        Info newer;
        newer.latest = QStringLiteral("1.7.0");
        updates().endpoint.setInfo(newer.json());
        open();
        settle(1);
        QVERIFY(sheetShown());
        QCOMPARE(sheet()->property("title").toString(),
                 QStringLiteral("Version 1.7.0 is available"));
    }

    void noPromptOverAHiddenWindow() {
        HttpTestServer::Response late;
        late.headers = {{"Content-Type", "application/json"}};
        late.body = Info().json();
        // The 600 ms delay leaves time to hide the window while the check is still under way. The
        // answer would normally prompt, so the hidden window is the only reason for no sheet.
        late.delayMs = 600;
        updates().endpoint.setInfoResponse(late);
        open();
        window().view().hide();
        settle(1);
        QCOMPARE(sheetsOpen(), 0);
    }

    // ---- an update run ----------------------------------------------------------------

    void updateRunShowsProgressThenInstalls_data() {
        QTest::addColumn<bool>("lengthKnown");
        QTest::newRow("size known") << true;
        QTest::newRow("size unknown") << false;
    }

    void updateRunShowsProgressThenInstalls() {
        QFETCH(bool, lengthKnown);
        // Set before the button is pressed, since the started program inherits the environment as
        // it is at that moment.
        qputenv("TEKO_RECORDER_OUT", updates().record().toUtf8());
        Response trickle;
        // Sending 4096 bytes every 15 ms stretches the download, so that many intermediate
        // percentages can be seen. A file delivered in one piece would jump from the first to the
        // last state.
        trickle.chunkSize = 4096;
        trickle.chunkDelayMs = 15;
        trickle.sendContentLength = lengthKnown;
        const Info info = updates().installer(trickle);
        updates().endpoint.setInfo(info.json());
        open();
        QTRY_VERIFY(sheetShown());

        // What the sheet shows at every change of the controller while the run is busy.
        QStringList buttons;
        bool barMatchesButton = true;
        bool barShown = false;
        bool noteShown = false;
        QQuickItem* primary = window().find(QStringLiteral("updatePrimary"));
        QQuickItem* bar = window().findAny(QStringLiteral("updateProgress"));
        QQuickItem* note = window().findAny(QStringLiteral("updateCloseNote"));
        // The observations are collected on each signal because polling could miss short states.
        // Using the button as context ends the connection when the button is destroyed.
        QObject::connect(controller(), &UpdateController::changed, primary, [&] {
            // Changes outside a run are skipped, so the list starts with the first busy text and
            // the idle "Update" label does not enter it.
            if (!controller()->busy()) {
                return;
            }
            const QString text = primary->property("text").toString();
            // Repeated texts are folded into one: 0%, 0%, 1% is kept as 0%, 1%. The strictly
            // growing percentages tested further down depend on this.
            if (buttons.isEmpty() || buttons.last() != text) {
                buttons << text;
            }
            // These flags only turn from false to true, so one sighting is remembered to the end.
            // barMatchesButton works the other way round: a single mismatch leaves it false.
            barShown = barShown || bar->isVisible();
            noteShown = noteShown || note->isVisible();
            if (controller()->phase() == UpdatePhase::downloading) {
                // A determinate bar exactly when a percentage is shown.
                barMatchesButton = barMatchesButton && bar->isVisible() &&
                                   bar->property("known").toBool() ==
                                       text.startsWith(QStringLiteral("Downloading… "));
            }
            barMatchesButton = barMatchesButton && primary->property("busy").toBool();
        });
        QVERIFY(window().click(QStringLiteral("updatePrimary")));
        QTRY_VERIFY(window().isShown(QStringLiteral("updateProgress")));
        QCOMPARE(window().accessibleRole(QStringLiteral("updateProgress")),
                 QAccessible::ProgressBar);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(updates().record()), 15000);
        QCOMPARE(TestSupport::readAll(updates().record()), QByteArray("0\n"));
        // Compares the whole list, so the order counts too: the installer is started before the
        // stop, and quitting comes last. It is retried because the record can appear before the
        // final events.
        QTRY_COMPARE(updates().events,
                     (QStringList{QStringLiteral("started"), QStringLiteral("stop"),
                                  QStringLiteral("quit")}));
        QCOMPARE(updates().quits, QList<int>{0});

        const QString shown = buttons.join(QStringLiteral(" | "));
        QVERIFY2(buttons.size() >= 4, qPrintable(shown));
        QCOMPARE(buttons.first(), QStringLiteral("Starting download…"));
        QCOMPARE(buttons.last(), QStringLiteral("Installing…"));
        // mid(1, size - 2) drops the first and last entries, already checked above. With 12 texts
        // it keeps the 10 at positions 1 to 10, which must all be percentages.
        if (lengthKnown) {
            // Whole percentages that only grow, from 0 up to 100.
            const QStringList downloading = buttons.mid(1, buttons.size() - 2);
            int last = -1;
            for (const QString& button : downloading) {
                QVERIFY2(button.startsWith(QStringLiteral("Downloading… ")) &&
                             button.endsWith(QLatin1Char('%')),
                         qPrintable(shown));
                // The prefix "Downloading… " is 13 characters long, the ellipsis counting as one.
                // "Downloading… 42%" thus becomes "42%", then "42", then 42. Starting last at -1
                // lets the first value be 0.
                const int percent = button.mid(13).chopped(1).toInt();
                QVERIFY2(percent > last, qPrintable(shown));
                last = percent;
            }
            QCOMPARE(downloading.first(), QStringLiteral("Downloading… 0%"));
            QCOMPARE(downloading.last(), QStringLiteral("Downloading… 100%"));
            // At least ten different percentages show that the display follows the download
            // instead of jumping from 0% to 100%.
            QVERIFY2(downloading.size() >= 10, qPrintable(shown));
        } else {
            // No size in the answer: no percentage until the file is complete.
            QCOMPARE(buttons, (QStringList{QStringLiteral("Starting download…"),
                                           QStringLiteral("Downloading… 0%"),
                                           QStringLiteral("Starting download…"),
                                           QStringLiteral("Downloading… 100%"),
                                           QStringLiteral("Installing…")}));
        }
        QVERIFY(barMatchesButton);
        QVERIFY(barShown);
        QVERIFY(!noteShown);
    }

    void failedRunShowsItsErrorAndCanBeRetried_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("digest mismatch")
            << "mismatch"
            << "Failed: the file was corrupted while downloading – please try again";
        QTest::newRow("404") << "404"
                             << "Failed: download: HTTP 404";
        QTest::newRow("connection dropped")
            << "drop"
            << "Failed: can't reach the update server – check your internet connection and tap "
               "“Update” again";
    }

    void failedRunShowsItsErrorAndCanBeRetried() {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        qputenv("TEKO_RECORDER_OUT", updates().record().toUtf8());
        // Info is taken while the whole program is served and is then left alone, so the
        // announcement describes the good file. The branches below replace only what the server
        // delivers under the same name.
        Info info = updates().installer();
        const QByteArray good =
            TestSupport::readAll(TestSupport::helperProgram(QStringLiteral("arg_recorder")));
        Response bad;
        if (fault == QLatin1String("mismatch")) {
            // Half of the file sent as a complete, successful answer: the transfer itself
            // succeeds, and the fault appears only when the content is compared with the
            // announcement.
            updates().endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"),
                                         good.left(good.size() / 2));
        } else if (fault == QLatin1String("404")) {
            bad.status = 404;
            updates().endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), "gone", bad);
        } else {
            // The server announces the whole file but cuts the connection after a third, so this
            // failure arises in the transfer, not in the content.
            bad.dropAfter = good.size() / 3;
            updates().endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), good, bad);
        }
        updates().endpoint.setInfo(info.json());
        open();
        QTRY_VERIFY(sheetShown());
        QVERIFY(window().click(QStringLiteral("updatePrimary")));
        QTRY_VERIFY_WITH_TIMEOUT(window().isShown(QStringLiteral("updateError")), 10000);
        QCOMPARE(text(QStringLiteral("updateError")), error);
        QCOMPARE(color(QStringLiteral("updateError")), themeColor("dangerText"));
        // After a failure the sheet is back in its idle form with the error added: the button
        // offers "Update" again, the bar is gone and the note has returned.
        QCOMPARE(text(QStringLiteral("updatePrimary")), QStringLiteral("Update"));
        QVERIFY(!window().isShown(QStringLiteral("updateProgress")));
        QVERIFY(window().isShown(QStringLiteral("updateCloseNote")));
        // A failed download must have no effects outside the sheet: no installer started, nothing
        // stopped and no quit.
        QVERIFY(updates().events.isEmpty());

        // The same button tries again; now the file is whole.
        updates().endpoint.serveFile(QStringLiteral("TekoVPN-Setup.exe"), good);
        // No new check is made in between, so the retry works from the announcement the sheet
        // already has.
        QVERIFY(window().click(QStringLiteral("updatePrimary")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(updates().record()), 15000);
        QTRY_VERIFY(!window().isShown(QStringLiteral("updateError")));
        QTRY_COMPARE(updates().quits, QList<int>{0});
    }

    void updateWithoutInstallerOpensTheReleasePage() {
        Info info;
        // Without an installer address the button has nothing to download, so it opens the release
        // page and the sheet stays idle: same label, no events.
        info.url = QString();
        updates().endpoint.setInfo(info.json());
        open();
        QTRY_VERIFY(sheetShown());
        QVERIFY(window().click(QStringLiteral("updatePrimary")));
        QTRY_COMPARE(updates().opened,
                     QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:1/release"))});
        QCOMPARE(text(QStringLiteral("updatePrimary")), QStringLiteral("Update"));
        QVERIFY(updates().events.isEmpty());
    }

    // ---- the version row --------------------------------------------------------------

    void versionRowWithoutControllerIsInert() {
        // No update controller: the root of the screen tests without a desktop.
        window().open(420);
        QVERIFY(addVersionRow());
        QCOMPARE(window().find(QStringLiteral("settingsVersionRow"))->property("title").toString(),
                 QStringLiteral("Version 1.5.1"));
        QCOMPARE(
            window().find(QStringLiteral("settingsVersionRow"))->property("subtitle").toString(),
            QString());
        QQuickItem* row = window().find(QStringLiteral("settingsVersionRow"));
        // The row still names the installed version but cannot be pressed. Its inner control is
        // both hidden and disabled, so it takes neither presses nor keyboard focus.
        QVERIFY(!row->property("activatable").toBool());
        auto* control = row->findChild<QQuickItem*>(QStringLiteral("rowControl"));
        QVERIFY(control && !control->isVisible() && !control->isEnabled());
    }

    void versionRowStates_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("accent");

        Info current;
        current.available = false;
        current.latest = QStringLiteral("1.5.1");
        Info available;
        Info nameless;
        nameless.latest = QString();
        QTest::newRow("up to date")
            << AppLanguage::en << current.json() << 200 << "Check for updates" << false;
        QTest::newRow("up to date, Russian")
            << AppLanguage::ru << current.json() << 200 << "Проверить обновления" << false;
        QTest::newRow("available")
            << AppLanguage::en << available.json() << 200 << "1.6.0 available" << true;
        QTest::newRow("available, Russian")
            << AppLanguage::ru << available.json() << 200 << "Доступна 1.6.0" << true;
        QTest::newRow("available, no version named")
            << AppLanguage::en << nameless.json() << 200 << "New version available" << true;
        QTest::newRow("available, no version named, Russian")
            << AppLanguage::ru << nameless.json() << 200 << "Доступна новая версия" << true;
        // A failed check leaves the row with the same text and colour as an up-to-date one. The
        // failure is reported only after a press on the row, as versionRowChecksNowAndAnswers()
        // shows.
        QTest::newRow("check failed")
            << AppLanguage::en << current.json() << 500 << "Check for updates" << false;
    }

    void versionRowStates() {
        QFETCH(AppLanguage, language);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, subtitle);
        QFETCH(bool, accent);
        L10n::instance().setLanguage(language);
        // The prompt at start is out of the way: this version was postponed.
        KvStore::instance().setString(QString::fromLatin1(UpdateController::dismissedKey),
                                      QStringLiteral("1.6.0"));
        updates().endpoint.setInfo(answer, status);
        open();
        settle(1);
        // The row is added after the check has finished, so it has to take its text from the
        // controller's present state; no further change signal will come to correct it.
        QVERIFY(addVersionRow());
        QQuickItem* row = window().find(QStringLiteral("settingsVersionRow"));
        QCOMPARE(row->property("title").toString(), language == AppLanguage::ru
                                                        ? QStringLiteral("Версия 1.5.1")
                                                        : QStringLiteral("Version 1.5.1"));
        QCOMPARE(row->property("subtitle").toString(), subtitle);
        // The accent colour is reserved for an available update; up to date and failed both use
        // the muted one.
        QCOMPARE(row->property("subtitleColor").value<QColor>(),
                 themeColor(accent ? "accentText" : "textMuted"));
        QVERIFY(row->property("activatable").toBool());
        // A screen reader hears a button with the version and the state.
        auto* control = row->findChild<QQuickItem*>(QStringLiteral("rowControl"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), row->property("title").toString());
        QCOMPARE(face->text(QAccessible::Description), subtitle);
    }

    void versionRowWhileCheckingAndDownloading() {
        Response late;
        late.headers = {{"Content-Type", "application/json"}};
        late.body = Info().json();
        // The answer is held back for 1500 ms, which leaves time to build the row and read it
        // while the check is still running.
        late.delayMs = 1500;
        updates().endpoint.setInfoResponse(late);
        open();
        QVERIFY(addVersionRow());
        QQuickItem* row = window().find(QStringLiteral("settingsVersionRow"));
        QTRY_VERIFY(controller()->checking());
        QCOMPARE(row->property("subtitle").toString(), QStringLiteral("Checking…"));
        // While a check runs the row does not react, so a second press cannot start another one.
        QVERIFY(!row->property("activatable").toBool());
        QCOMPARE(updates().endpoint.infoRequests(), 1);

        // The prompt arrives; a slow download under it shows on the row.
        Response slow;
        // 2048 bytes every 60 ms is about 34 KB per second, an eighth of the speed in
        // updateRunShowsProgressThenInstalls(), so the downloading state lasts long enough to be
        // read from the row.
        slow.chunkSize = 2048;
        slow.chunkDelayMs = 60;
        const Info info = updates().installer(slow);
        updates().endpoint.setInfo(info.json());
        // The announcement the prompt shows came from the slow answer without a download;
        // a forced check through the row picks up the installer.
        QTRY_VERIFY_WITH_TIMEOUT(sheetShown(), 5000);
        QVERIFY(window().click(QStringLiteral("updateLater")));
        QTRY_COMPARE(sheetsOpen(), 0);
        QVERIFY(window().click(QStringLiteral("settingsVersionRow")));
        QTRY_VERIFY(sheetShown());
        // "Later" has just postponed this version and hardly any time has passed, yet the press on
        // the row caused a second request and brought the sheet back: a forced check passes over
        // both limits.
        QCOMPARE(updates().endpoint.infoRequests(), 2);
        qputenv("TEKO_RECORDER_OUT", updates().record().toUtf8());
        QVERIFY(window().click(QStringLiteral("updatePrimary")));
        QTRY_COMPARE(row->property("subtitle").toString(), QStringLiteral("Downloading update…"));
        QCOMPARE(row->property("subtitleColor").value<QColor>(), themeColor("textMuted"));
        // Waits for the run to finish, so that neither the download nor the started program is
        // still busy when cleanup() removes the fixture and the environment variable.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(updates().record()), 20000);
    }

    void versionRowChecksNowAndAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("snack");
        Info current;
        current.available = false;
        current.latest = QStringLiteral("1.5.1");
        Info available;
        Info required;
        // available is false on purpose: the mandatory flag alone has to be enough to open the
        // sheet.
        required.available = false;
        required.mandatory = true;
        QTest::newRow("up to date")
            << current.json() << 200 << false << "You have the latest version";
        QTest::newRow("no connection")
            << QByteArray() << 502 << false
            << "Couldn't check for updates – no connection to the server";
        QTest::newRow("available, though postponed") << available.json() << 200 << true << "";
        QTest::newRow("required") << required.json() << 200 << true << "";
    }

    void versionRowChecksNowAndAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, sheet);
        QFETCH(QString, snack);
        Info current;
        current.available = false;
        current.latest = QStringLiteral("1.5.1");
        KvStore::instance().setString(QString::fromLatin1(UpdateController::dismissedKey),
                                      QStringLiteral("1.6.0"));
        // The first check finds nothing, so no sheet or message is left over from the start, and
        // whatever appears later comes from the press on the row.
        updates().endpoint.setInfo(current.json());
        open();
        settle(1);
        QVERIFY(addVersionRow());
        // Within 12 hours of the first check: only the row's forced check asks again.
        updates().endpoint.setInfo(answer, status);
        QVERIFY(window().click(QStringLiteral("settingsVersionRow")));
        QTRY_COMPARE(updates().endpoint.infoRequests(), 2);
        if (sheet) {
            QTRY_VERIFY(sheetShown());
            // The sheet is itself the answer, so no message may accompany it.
            QCOMPARE(snackText(), QString());
        } else {
            QTRY_COMPARE(snackText(), snack);
            QCOMPARE(sheetsOpen(), 0);
            // The message goes after 4 seconds.
            QTest::qWait(3500);
            // Together the two checks bracket the duration: the text is still there 3.5 seconds
            // after it was seen and must be gone within another 1.5, so between about 3.5 and 5
            // seconds.
            QCOMPARE(snackText(), snack);
            QTRY_COMPARE_WITH_TIMEOUT(snackText(), QString(), 1500);
        }
    }
};

// Creates the application object whose signal resume() emits, then runs the private slots as
// tests. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestUpdateSheet)
#include "tst_update_sheet.moc"
