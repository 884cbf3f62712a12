// The Settings, Routing and Logs screens of the real window: routing choices stored through
// the application state and applied to a running tunnel of the stand-in core, the language
// redrawing every screen, the logs screen's list with the core's error log, its copy, clear,
// refresh and open actions, and the hotkey row when the hotkey could not be registered.
#include "window_fixture.h"

#include "http_test_server.h"
#include "platform/qt/global_hotkey_linux.h"
#include "utils/logger.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace WindowFixture;
using namespace std::chrono_literals;

namespace {

// Receives what the program asks the system to open, so no viewer is ever started.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Filled in the order the requests arrive. The object lives as long as the whole test class,
    // so init() clears this list before each test, and a size of 1 means one request from the
    // current test.
    QList<QUrl> urls;
public slots:
    // Called by its name, "open", through QDesktopServices, so it has to stay a slot that takes
    // one QUrl. Renaming it means changing the string in initTestCase() too.
    void open(const QUrl& url) { urls << url; }
};

// The message of every event-log entry appended while it lives.
class LogWatch {
public:
    // Counting starts here: entries appended earlier are not seen. The lambda captures `this`
    // while the buffer is both sender and context object, so the connection does not end by itself
    // when the watch goes away.
    LogWatch() {
        _connection =
            QObject::connect(&vpnLogBuffer(), &VpnLogBuffer::appended, &vpnLogBuffer(),
                             [this](const VpnLogEntry& entry) { _messages << entry.message(); });
    }
    // The buffer outlives the watch. Without the disconnect the next appended entry would be
    // written into a destroyed list.
    ~LogWatch() { QObject::disconnect(_connection); }
    // Compares whole messages, not parts, so the caller has to give the leading sign as well, as
    // in "ℹ reloadSession done".
    int count(const QString& message) const { return int(_messages.count(message)); }

private:
    QStringList _messages;
    QMetaObject::Connection _connection;
};

// Every item named `name` inside `item` (the item itself included).
QList<QQuickItem*> itemsIn(QQuickItem* item, const QString& name) {
    // A null item gives an empty list, so the result of a failed find() can be passed straight in
    // and shows up as a wrong count instead of a crash.
    QList<QQuickItem*> found;
    if (item) {
        collect(item, name, found);
    }
    return found;
}

void clickItem(QQuickView& view, QQuickItem* item) {
    // As the window's own click does: a page built by the click before may not be laid out yet.
    if (!QQuickTest::qWaitForPolish(&view)) {
        // Only a warning: the click still goes out, and the check that follows it decides whether
        // the test fails.
        qWarning("the window's layouts did not settle before a click");
    }
    // The centre is taken in the item's own coordinates and then mapped to the scene, because the
    // mouse event is sent to the view. An unscaled 40 by 20 item at scene position (100, 50) is
    // clicked at (120, 60).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

// What a screen reader finds in the window: each shown element's role, name and description,
// and whether it sits inside a control of the same name (announced twice).
struct Spoken {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    // Depends on the ancestors, not on the element alone, so it can only be set during the walk in
    // gatherSpoken().
    bool insideSameNamedControl = false;
};

// The roles a user operates. They must have a name, must not share it without telling
// descriptions, and are what the screen test counts. ScrollBar is left out here, so an unnamed
// scroll bar is no fault; gatherSpoken() adds it for the nesting check alone.
bool actedOn(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Walks depth first and appends a parent before its children. `controlNames` holds the names of
// the controls around `face`; each level extends its own copy, so siblings never see each other's
// names.
void gatherSpoken(QAccessibleInterface* face, const QStringList& controlNames, QList<Spoken>& out) {
    // An invisible element ends the walk for its whole subtree, so hidden pages add nothing. The
    // null check also covers a child() that returns no interface.
    if (!face || !face->isValid() || face->state().invisible) {
        return;
    }
    Spoken spoken;
    spoken.role = face->role();
    spoken.name = face->text(QAccessible::Name).trimmed();
    spoken.description = face->text(QAccessible::Description).trimmed();
    const bool control = actedOn(spoken.role) || spoken.role == QAccessible::ScrollBar;
    // Looked up before the element's own name is added below, or each named control would match
    // itself. For a button "Copy" inside a button "Copy", the outer one sees an empty list and
    // gets false, the inner one sees "Copy" and gets true. A static text "Copy" inside a button is
    // not a control and stays false.
    spoken.insideSameNamedControl =
        control && !spoken.name.isEmpty() && controlNames.contains(spoken.name);
    out << spoken;
    QStringList names = controlNames;
    if (control && !spoken.name.isEmpty()) {
        names << spoken.name;
    }
    for (int i = 0; i < face->childCount(); ++i) {
        gatherSpoken(face->child(i), names, out);
    }
}

// The faults a screen reader user meets in the window as it is now: a control without a
// name, a sheet or dialog without one, a file or type name spoken, a control announced
// twice, and in the Russian window a name or description in English.
QList<Spoken> spokenIn(QQuickWindow& window) {
    // A window without an accessible interface gives an empty list, which has no faults. The
    // caller therefore also checks that enough controls were found.
    QList<Spoken> spoken;
    gatherSpoken(QAccessible::queryAccessibleInterface(&window), {}, spoken);
    return spoken;
}

// Returns one readable sentence per fault, and one element can add several. An empty result means
// the checks below found nothing.
QStringList spokenFaults(const QList<Spoken>& spoken, bool russian) {
    // Three cases, in any letter case: a file ending anywhere in the text, a resource address at
    // its start, or a text that consists of a bare type word. "logs.svg" and "Button" match,
    // "Button colour" does not.
    static const QRegularExpression notSpeech(
        QStringLiteral(R"(\.(svg|png|qml)\b|^qrc:|^(button|item|rectangle|text|icon)$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Product, protocol and key names, the same in both languages.
    static const QRegularExpression english(
        QStringLiteral(R"(\b(?!(?:VPN|QUIC|Xray|Ctrl|Alt|English|VLESS)\b)[A-Za-z]{3,}\b)"));
    QStringList faults;
    // Two controls of one role and name that no description tells apart (a control and its
    // own picture, say). The desktop's sidebar and the settings page both open Routing.
    for (qsizetype i = 0; i < spoken.size(); ++i) {
        // Starting at i + 1 compares each pair once and never an element with itself. Three
        // controls of one name make three pairs and so three faults.
        for (qsizetype j = i + 1; j < spoken.size(); ++j) {
            const Spoken& a = spoken.at(i);
            const Spoken& b = spoken.at(j);
            // A shared name is accepted only if both descriptions are filled in and differ. With
            // "on" and an empty description the pair is still a fault, since the second control
            // gives the listener nothing to tell it by.
            if (actedOn(a.role) && a.role == b.role && !a.name.isEmpty() && a.name == b.name &&
                (a.description.isEmpty() || b.description.isEmpty() ||
                 a.description == b.description) &&
                a.name != QLatin1String("Routing") && a.name != QStringLiteral("Маршрутизация")) {
                faults << QStringLiteral("two controls say '%1'").arg(a.name);
            }
        }
    }
    for (const Spoken& item : spoken) {
        const QString what = QStringLiteral("role %1 '%2'").arg(int(item.role)).arg(item.name);
        if (actedOn(item.role) && item.name.isEmpty()) {
            faults << QStringLiteral("role %1 without a name").arg(int(item.role));
        }
        // Dialog is not among the roles of actedOn(), so the check above does not cover it.
        if (item.role == QAccessible::Dialog && item.name.isEmpty()) {
            faults << QStringLiteral("a sheet or dialog without a name");
        }
        if (item.insideSameNamedControl) {
            faults << what + QStringLiteral(" announced twice");
        }
        // Both texts go through the same checks. An empty description matches neither expression,
        // so leaving it out is not a fault here.
        for (const QString& text : {item.name, item.description}) {
            if (notSpeech.match(text).hasMatch()) {
                faults << what + QStringLiteral(": not speech: ") + text;
            }
            // Static texts may be the user's data (log lines); controls and headings may not.
            if (russian && item.role != QAccessible::StaticText && english.match(text).hasMatch()) {
                // The expression wants a whole word of three or more Latin letters that is not on
                // its list, and it respects case. "Ctrl+Alt+V" passes, because two words are
                // listed and the last is one letter; "Logs" is a fault, and so would "vpn" in
                // small letters be.
                faults << what + QStringLiteral(": English in the Russian window: ") + text;
            }
        }
    }
    return faults;
}
} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row gets its own window on a
// reset store. The private helpers move the window to a screen and wait for it to be ready; the
// slots check what is shown, what is stored and what the tunnel and the log did.
class TestSettingsScreens : public QObject {
    Q_OBJECT
    ServiceFixture::FixedPortsLock _ports;
    // One directory serves all the windows of the run, so a file left in it by one test is visible
    // to the next. That is why cleanup() deletes the core's log.
    QTemporaryDir _dir;
    HttpTestServer _check;
    // Declared after the directory and the check server, so it would be destroyed before them. It
    // is set between init() and the end of cleanup(); window() dereferences it without a check.
    std::unique_ptr<Window> _window;
    OpenedFiles _opened;

    Window& window() { return *_window; }

    // The desktop's Routing page, or Routing pushed from the narrow shell's Settings.
    void openRouting(bool desktop) {
        // The width chooses the layout: at 1280 the tests use the sidebar items named nav…, at 420
        // the tabs named tab…. The helper returns void because QVERIFY leaves a function with a
        // bare return.
        window().open(desktop ? 1280 : 420);
        if (desktop) {
            QVERIFY(window().click(QStringLiteral("navRouting")));
        } else {
            QVERIFY(window().click(QStringLiteral("tabSettings")));
            QTRY_VERIFY(window().isShown(QStringLiteral("settingsRoutingRow")));
            QVERIFY(window().click(QStringLiteral("settingsRoutingRow")));
        }
        // The screen and its first row are awaited separately, and settled() comes last, so a
        // test's first click does not fall into a running transition.
        QTRY_VERIFY(window().isShown(QStringLiteral("routingScreen")));
        QTRY_VERIFY(window().isShown(QStringLiteral("routingMode0")));
        settled();
    }

    // Waits for the settings navigator's transition to end (it takes no input until then).
    void settled() {
        // A missing navigator is not an error: there is then no transition to wait for.
        QQuickItem* navigator = _window->find(QStringLiteral("settingsNavigator"));
        if (navigator) {
            QTRY_VERIFY(!navigator->property("busy").toBool());
        }
    }

    // Opens the window and lets the start-up's own log entries arrive first.
    void openWindow(qreal width) {
        window().open(width);
        // Tests that count log lines clear the buffer right after this call. A start-up entry
        // arriving after that would make their exact counts wrong, hence the pause and the
        // draining of events before returning.
        QTest::qWait(200);
        ServiceFixture::drainEvents();
    }

    // Settings, then Logs, in the open window.
    void openLogs(qreal width = 1280) {
        // `width` has to be the one the window was opened with. It does not resize anything; it
        // only decides which of the two navigation items is clicked, and the wrong one would not
        // be there.
        QVERIFY(window().click(width >= 900 ? QStringLiteral("navSettings")
                                            : QStringLiteral("tabSettings")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsLogsRow")));
        QVERIFY(window().click(QStringLiteral("settingsLogsRow")));
        QTRY_VERIFY(window().isShown(QStringLiteral("logsScreen")));
        settled();
    }

    // Clicks the switch itself inside the row `row` (not the row around it).
    bool clickSwitchOf(const QString& row) {
        // Exactly one switch is expected. A row that is not found gives an empty list, and that or
        // a second switch returns false instead of clicking something arbitrary.
        const QList<QQuickItem*> controls =
            itemsIn(window().find(row), QStringLiteral("switchControl"));
        if (controls.size() != 1) {
            return false;
        }
        clickItem(window().view(), controls.first());
        return true;
    }

    // Takes the model from the QML list itself, so the tests read what the screen is bound to and
    // not the log buffer behind it. With no list or no model the result is null, and both readers
    // below return empty lists.
    QAbstractItemModel* shownLogs() const {
        QQuickItem* list = _window->findAny(QStringLiteral("logsList"));
        return list ? list->property("model").value<QAbstractItemModel*>() : nullptr;
    }
    // The shown log lines in their text form, and the level word of each.
    QStringList shownLines() const {
        QStringList lines;
        if (QAbstractItemModel* model = shownLogs()) {
            for (int row = 0; row < model->rowCount(); ++row) {
                // The model is read instead of the drawn items, because the view creates items
                // only for the lines near the visible part.
                lines << model->index(row, 0).data(Qt::DisplayRole).toString();
            }
        }
        return lines;
    }
    QStringList shownLevels() const {
        // The position in this list is the number the model gives for the level: 0, 1, 2. A number
        // outside that range becomes an empty string through value(), which then fails the
        // comparison.
        static const QStringList words{QStringLiteral("INFO"), QStringLiteral("WARN"),
                                       QStringLiteral("ERROR")};
        QStringList levels;
        if (QAbstractItemModel* model = shownLogs()) {
            // Looked up by the name QML uses, so the test does not depend on the role's number.
            const int role = model->roleNames().key("level");
            for (int row = 0; row < model->rowCount(); ++row) {
                levels << words.value(model->index(row, 0).data(role).toInt());
            }
        }
        return levels;
    }

    // Asks the engine of the current window, so the tests open the window first, and cleanup()
    // uses the path only while the window is open.
    QString coreLogPath() { return window().app().vpn().engine()->errorLogPath(); }
    void writeCoreLog(const QStringList& lines) {
        // No core has to have run yet, so the directory may be missing. mkpath() also succeeds
        // when it is already there.
        QDir().mkpath(QFileInfo(coreLogPath()).absolutePath());
        QFile file(coreLogPath());
        // Truncating makes each call replace the log instead of adding to it. The file is closed
        // when the function returns, so a Refresh clicked afterwards reads the complete text.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    }

    // For a Qt Quick item this is the effective state, so a disabled parent counts too. The item
    // found is used unchecked, so `name` has to exist on the current screen.
    bool enabled(const QString& name) const { return _window->find(name)->isEnabled(); }

private slots:
    void initTestCase() {
        // Runs once, before the first init(), so the environment is in place before any window is
        // built.
        WindowFixture::prepareCoreEnvironment(_dir, _check);
        // Only the "file" scheme is redirected. Without the handler the test that opens the core's
        // log would start a real program on the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &_opened, "open");
    }

    // The handler refers to `_opened` by pointer, so it is removed while that object still exists.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init() {
        // The store is reset before the window is built on it, so choices stored by the previous
        // test are not what the new window starts from.
        resetStore();
        _opened.urls.clear();
        _window = std::make_unique<Window>(_dir.path());
    }

    void cleanup() {
        if (_window && _window->isOpen()) {
            // Qt Test calls cleanup() after a failed test as well, so a tunnel left running by a
            // check that stopped halfway is ended here. The disconnect is awaited before the log
            // is deleted and the window destroyed.
            await(window().state().disconnect());
            ServiceFixture::drainEvents();
            // Left in the shared directory, the file would add lines to the next test's Logs
            // screen and break the tests that expect no file.
            QFile::remove(coreLogPath());
        }
        _window.reset();
    }

    // ---- what a screen reader says ----

    void everyControlHasARoleAndAName_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("russian");
        // Four screens, two layouts and two languages make 16 rows, named like "logs, narrow,
        // Russian".
        for (const char* screen : {"settings", "routing", "logs", "language sheet"}) {
            for (const bool desktop : {false, true}) {
                for (const bool russian : {false, true}) {
                    QTest::addRow("%s, %s, %s", screen, desktop ? "desktop" : "narrow",
                                  russian ? "Russian" : "English")
                        << QString::fromLatin1(screen) << desktop << russian;
                }
            }
        }
    }
    void everyControlHasARoleAndAName() {
        QFETCH(QString, screen);
        QFETCH(bool, desktop);
        QFETCH(bool, russian);
        if (russian) {
            // Set before the window is opened, so the screens are built in Russian from the start.
            // Redrawing an open window is tested in languageSwitchRedrawsEveryScreen().
            L10n::instance().setLanguage(AppLanguage::ru);
        }
        if (screen == QLatin1String("routing")) {
            openRouting(desktop);
        } else if (screen == QLatin1String("logs")) {
            openWindow(desktop ? 1280 : 420);
            openLogs(desktop ? 1280 : 420);
        } else {
            // The settings page and the language sheet share this path, as the sheet is opened
            // from a row of that page.
            window().open(desktop ? 1280 : 420);
            QVERIFY(window().click(desktop ? QStringLiteral("navSettings")
                                           : QStringLiteral("tabSettings")));
            QTRY_VERIFY(window().isShown(QStringLiteral("settingsLanguageRow")));
            settled();
            if (screen == QLatin1String("language sheet")) {
                QVERIFY(window().click(QStringLiteral("settingsLanguageRow")));
                QTRY_VERIFY(window().isShown(QStringLiteral("languageChoice2")));
                // Gives the sheet time to come to rest before the accessible tree is read.
                QTest::qWait(300);
            }
        }
        const QList<Spoken> spoken = spokenIn(window().view());
        // Guards against an empty pass: a tree that could not be read has no faults either. Each
        // of the screens has at least four controls to operate.
        QVERIFY(std::count_if(spoken.cbegin(), spoken.cend(),
                              [](const Spoken& item) { return actedOn(item.role); }) >= 4);
        const QStringList faults = spokenFaults(spoken, russian);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

        // Reads one accessible text of a named item. A row may carry its accessible part on an
        // inner "rowControl", which is preferred when present. An item that was not found yields
        // "<name not shown>", so the failed comparison says why.
        const auto said = [&](const QString& name, QAccessible::Text text) {
            QQuickItem* item = window().find(name);
            QList<QQuickItem*> inner;
            if (item) {
                WindowFixture::collect(item, QStringLiteral("rowControl"), inner);
            }
            QAccessibleInterface* face =
                QAccessible::queryAccessibleInterface(inner.isEmpty() ? item : inner.first());
            return face ? face->text(text) : QStringLiteral("<%1 not shown>").arg(name);
        };
        if (screen == QLatin1String("settings")) {
            // The routing row says the mode it shows.
            QCOMPARE(said(QStringLiteral("settingsRoutingRow"), QAccessible::Description),
                     window().text(QStringLiteral("settingsRoutingValue")));
        } else if (screen == QLatin1String("routing") && !desktop) {
            // The back control says what it does, then where it goes.
            QCOMPARE(said(QStringLiteral("backControl"), QAccessible::Name),
                     russian ? QStringLiteral("Назад") : QStringLiteral("Back"));
            QCOMPARE(said(QStringLiteral("backControl"), QAccessible::Description),
                     russian ? QStringLiteral("Настройки") : QStringLiteral("Settings"));
        } else if (screen == QLatin1String("language sheet")) {
            // The sheet is announced by its title.
            const QString title = russian ? QStringLiteral("Язык") : QStringLiteral("Language");
            // Any dialog in the tree with this exact name will do. The fault list above catches
            // only a dialog with an empty name, not one with a wrong title.
            QVERIFY(std::any_of(spoken.cbegin(), spoken.cend(), [&](const Spoken& item) {
                return item.role == QAccessible::Dialog && item.name == title;
            }));
        }
    }

    // ---- routing ----

    void routingModesAreStoredAndShown_data() {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop page") << true;
        QTest::newRow("narrow, from Settings") << false;
    }
    void routingModesAreStoredAndShown() {
        QFETCH(bool, desktop);
        openRouting(desktop);
        // The first mode is the default on a reset store. The selected state and the role are
        // carried by the part named with "Press", while clicks go to the row's own name.
        QVERIFY(window().accessibleSelected(QStringLiteral("routingMode0Press")));
        QVERIFY(!window().accessibleSelected(QStringLiteral("routingMode1Press")));
        QCOMPARE(window().accessibleRole(QStringLiteral("routingMode0Press")),
                 QAccessible::ListItem);
        QCOMPARE(window().accessibleName(QStringLiteral("routingMode1Press")),
                 QStringLiteral("Russian sites direct"));
        // Hairlines only between rows: one in the list of two modes, two among three switches.
        QCOMPARE(
            itemsIn(window().find(QStringLiteral("routingScreen")), QStringLiteral("listSeparator"))
                .size(),
            3);

        QVERIFY(window().click(QStringLiteral("routingMode1")));
        // The state is awaited first, then the store is read, and the screen is awaited last, so a
        // failure shows which of the three did not follow the click.
        QTRY_COMPARE(window().state().routing().mode(), RoutingMode::ruDirect);
        // The quotes are part of the text searched for, so it has to be a complete string value in
        // the stored JSON. A missing key becomes an empty string and fails the check.
        QVERIFY(KvStore::instance()
                    .getString(QString::fromLatin1(AppState::routingKey))
                    .value_or(QString())
                    .contains(QLatin1String("\"ruDirect\"")));
        QTRY_VERIFY(window().accessibleSelected(QStringLiteral("routingMode1Press")));
        QVERIFY(!window().accessibleSelected(QStringLiteral("routingMode0Press")));

        // Choosing the mode already chosen changes nothing.
        QSignalSpy changes(&window().state(), &AppState::changed);
        // The spy was made after the first choice had taken effect, so it can only count changes
        // caused by this second click.
        QVERIFY(window().click(QStringLiteral("routingMode1")));
        // That nothing happens can only be shown by waiting a while. QTRY_COMPARE would accept the
        // initial 0 at once.
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);

        // Settings names the mode in its routing row.
        if (desktop) {
            QVERIFY(window().click(QStringLiteral("navSettings")));
        } else {
            // In the narrow window the routing page was pushed from Settings, so going back leads
            // to the row to be checked.
            QVERIFY(window().click(QStringLiteral("backControl")));
        }
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsRoutingValue")));
        QCOMPARE(window().text(QStringLiteral("settingsRoutingValue")),
                 QStringLiteral("Russian sites direct"));
    }

    void routingSwitchesFlipTheirSetting_data() {
        QTest::addColumn<QString>("row");
        // Says whether the click goes to the switch or to the row around it. Both ways have to
        // work.
        QTest::addColumn<bool>("onTheSwitch");
        QTest::newRow("local network, the row") << "routingBypassLan" << false;
        QTest::newRow("ads, the switch") << "routingBlockAds" << true;
        QTest::newRow("QUIC, the row") << "routingBlockQuic" << false;
        QTest::newRow("QUIC, the switch") << "routingBlockQuic" << true;
    }
    void routingSwitchesFlipTheirSetting() {
        QFETCH(QString, row);
        QFETCH(bool, onTheSwitch);
        // Reads the live state on each call, so QTRY_COMPARE can poll it. Any row name other than
        // the first two means the QUIC setting, so a new data row needs its own case here.
        const auto value = [&] {
            const RoutingSettings& routing = window().state().routing();
            return row == QLatin1String("routingBypassLan")  ? routing.bypassLan()
                   : row == QLatin1String("routingBlockAds") ? routing.blockAds()
                                                             : routing.blockQuic();
        };
        openRouting(true);
        const bool before = value();
        const QString press = row + QStringLiteral("Press");
        QCOMPARE(window().accessibleRole(press), QAccessible::CheckBox);
        QCOMPARE(window().accessible(press)->state().checked, before);

        // Two clicks, there and back: a setting that starts as false is expected to be true and
        // then false, and the other way round for one that starts as true.
        for (const bool expected : {!before, before}) {
            // The switch lies inside the row. If a click on it were also handled by the row, the
            // value would flip twice and end where it began, which the next line would report.
            QVERIFY(onTheSwitch ? clickSwitchOf(row) : window().click(row));
            QTRY_COMPARE(value(), expected);
            // The setting is checked in three places: the application state, what a screen reader
            // is told, and the property the row is drawn from.
            QTRY_COMPARE(window().accessible(press)->state().checked, expected);
            QTRY_COMPARE(window().find(row)->property("checked").toBool(), expected);
        }
        // Every other value stayed as it was.
        RoutingSettings defaults;
        // The two clicks cancel out, so the whole object has to equal a default one. This relies
        // on the store having been reset in init().
        QCOMPARE(window().state().routing(), defaults);
    }

    void routingChangeWhileConnectedReloadsTheTunnelOnce_data() {
        QTest::addColumn<QString>("row");
        // A piece of the core's configuration that only the changed setting puts there.
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("narrow");
        // QUIC blocking starts switched off, so its marker is missing before the click and present
        // after it.
        QTest::newRow("block QUIC") << "routingBlockQuic"
                                    << "\"port\":\"443\"" << false;
        // This setting starts switched on, so the marker goes the other way: present before the
        // click, gone after it.
        QTest::newRow("local network, narrow") << "routingBypassLan"
                                               << "domain:home.arpa" << true;
        // An empty marker skips both configuration checks; this row only tests the number of
        // reloads.
        QTest::newRow("mode") << "routingMode1"
                              << "" << false;
    }
    void routingChangeWhileConnectedReloadsTheTunnelOnce() {
        QFETCH(QString, row);
        QFETCH(QString, marker);
        QFETCH(bool, narrow);
        // The helper's parameter means "desktop", the opposite of this column.
        openRouting(!narrow);
        window().addServers({StateFixture::link(QStringLiteral("Alpha"), 6231)});
        await(window().state().connect());
        QTRY_COMPARE_WITH_TIMEOUT(window().state().status(), ConnectionStatus::connected, 10000);
        XrayDesktopEngine* engine = window().app().vpn().engine();
        // Spaces are removed so that a marker such as "port":"443" matches whether or not the JSON
        // has a space after the colon.
        const QString before = engine->configJson().remove(QLatin1Char(' '));
        if (!marker.isEmpty()) {
            // Both sides are booleans: the marker must be present for the local network row and
            // absent for the QUIC row. The check after the reload is the reverse.
            QCOMPARE(before.contains(marker), row == QLatin1String("routingBypassLan"));
        }

        // Made only after the connection is up, so messages from connecting are not counted.
        LogWatch log;
        // Choosing what is already chosen does not touch the tunnel.
        QVERIFY(window().click(QStringLiteral("routingMode0")));
        QTest::qWait(300);
        QCOMPARE(log.count(QStringLiteral("ℹ reloadSession done")), 0);

        QVERIFY(window().click(row));
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("ℹ reloadSession done")), 1, 10000);
        QTest::qWait(500);
        // The wait above ends at the first reload. The count is read again half a second later to
        // catch a second one started by the same click.
        QCOMPARE(log.count(QStringLiteral("ℹ reloadSession done")), 1);
        // The core was restarted with the new rules in place; nothing had to connect anew.
        QTRY_COMPARE(window().state().status(), ConnectionStatus::connected);
        // This entry announces a failed reload followed by a reconnect. The status alone would not
        // show it, as it could be connected again by the time it is read.
        QCOMPARE(log.count(QStringLiteral("✗ reload не удался, переподключаемся")), 0);
        if (!marker.isEmpty()) {
            const QString after = engine->configJson().remove(QLatin1Char(' '));
            // The click reversed the setting, so the expectation is the reverse of the one before
            // it.
            QCOMPARE(after.contains(marker), row != QLatin1String("routingBypassLan"));
        }
    }

    // ---- language ----

    void languageSwitchRedrawsEveryScreen_data() {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("narrow") << false;
    }
    void languageSwitchRedrawsEveryScreen() {
        QFETCH(bool, desktop);
        window().open(desktop ? 1280 : 420);
        const QString settingsItem =
            desktop ? QStringLiteral("navSettings") : QStringLiteral("tabSettings");
        if (desktop) {
            // The routing page is built before the switch.
            QVERIFY(window().click(QStringLiteral("navRouting")));
            QTRY_VERIFY(window().isShown(QStringLiteral("routingScreen")));
        }
        QVERIFY(window().click(settingsItem));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsLanguageRow")));
        QCOMPARE(window().text(QStringLiteral("settingsRoutingValue")),
                 QStringLiteral("From subscription"));
        QCOMPARE(window().text(QStringLiteral("settingsLanguageValue")), QStringLiteral("English"));

        QVERIFY(window().click(QStringLiteral("settingsLanguageRow")));
        QTRY_VERIFY(window().isShown(QStringLiteral("languageChoice1")));
        QTest::qWait(300);
        // In the sheet, choice 0 follows the system, 1 is Russian and 2 is English. English is in
        // force at the start.
        QVERIFY(window().accessibleSelected(QStringLiteral("languageChoice2Press")));
        QVERIFY(!window().accessibleSelected(QStringLiteral("languageChoice1Press")));
        QVERIFY(window().click(QStringLiteral("languageChoice1")));
        // Choosing a language closes the sheet by itself; no further click is needed.
        QTRY_VERIFY(!window().isShown(QStringLiteral("languageChoice1")));

        // Settings, still the page shown, in Russian.
        QTRY_COMPARE(window().text(QStringLiteral("settingsRoutingValue")),
                     QStringLiteral("Как в подписке"));
        // The texts changed on the page that was already open, with no navigation in between.
        QVERIFY(window().isShown(QStringLiteral("settingsScreen")));
        QCOMPARE(window().text(QStringLiteral("settingsLanguageValue")), QStringLiteral("Русский"));
        QCOMPARE(window().text(QStringLiteral("settingsHotkeySubtitle")),
                 QStringLiteral("Включить или выключить VPN из любого окна"));

        // The language sheet keeps the languages' own names.
        QVERIFY(window().click(QStringLiteral("settingsLanguageRow")));
        QTRY_VERIFY(window().isShown(QStringLiteral("languageChoice2")));
        QTest::qWait(300);
        QCOMPARE(window().find(QStringLiteral("languageChoice0"))->property("title").toString(),
                 QStringLiteral("Как в системе"));
        QCOMPARE(window().find(QStringLiteral("languageChoice1"))->property("title").toString(),
                 QStringLiteral("Русский"));
        QCOMPARE(window().find(QStringLiteral("languageChoice2"))->property("title").toString(),
                 QStringLiteral("English"));
        QVERIFY(window().accessibleSelected(QStringLiteral("languageChoice1Press")));
        QQuickItem* choices = window().find(QStringLiteral("languageChoice0"))->parentItem();
        // The search starts one level above the list's own parent item, so separators placed
        // beside it are found too. Three choices have two gaps between them, hence two hairlines.
        QCOMPARE(itemsIn(choices->parentItem(), QStringLiteral("listSeparator")).size(), 2);
        // Escape closes the sheet without choosing anything, so the window stays Russian for the
        // steps below.
        window().key(Qt::Key_Escape);
        QTRY_VERIFY(!window().isShown(QStringLiteral("languageChoice2")));

        // Logs, opened after the switch.
        QVERIFY(window().click(QStringLiteral("settingsLogsRow")));
        QTRY_VERIFY(window().isShown(QStringLiteral("logsOpenCoreLog")));
        settled();
        QCOMPARE(window().text(QStringLiteral("logsOpenCoreLog")), QStringLiteral("Открыть"));
        QCOMPARE(window().accessibleNameIn(QStringLiteral("logsRefresh"),
                                           QStringLiteral("buttonControl")),
                 QStringLiteral("Обновить"));
        QVERIFY(window().click(QStringLiteral("backControl")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsScreen")));
        settled();

        // Routing: the desktop page built before the switch, or pushed after it.
        QVERIFY(window().click(desktop ? QStringLiteral("navRouting")
                                       : QStringLiteral("settingsRoutingRow")));
        QTRY_VERIFY(window().isShown(QStringLiteral("routingMode1")));
        QCOMPARE(window().find(QStringLiteral("routingMode1"))->property("title").toString(),
                 QStringLiteral("Рунет напрямую"));
        QCOMPARE(window().find(QStringLiteral("routingBlockQuic"))->property("subtitle").toString(),
                 QStringLiteral("Видео через VPN идёт ровнее"));
        // Only the beginning of the footer is compared; the rest of its text may change without
        // touching this test.
        QVERIFY(window()
                    .text(QStringLiteral("routingFooter"))
                    .startsWith(QStringLiteral("Изменения применяются сразу")));

        // And back to English, everywhere at once.
        L10n::instance().setLanguage(AppLanguage::en);
        QTRY_COMPARE(window().find(QStringLiteral("routingMode1"))->property("title").toString(),
                     QStringLiteral("Russian sites direct"));
    }

    // ---- logs ----

    void logsShowTheEventLogThenTheCoreLogsLastLines() {
        openWindow(1280);
        // Removes the entries written during start-up, so the three logged next are the whole
        // event log.
        vpnLogBuffer().clear();
        logVpnInfo(QStringLiteral("started"));
        logVpnError(QStringLiteral("startSession failed"));
        logVpnCore(QStringLiteral("2027/01/03 [Warning] core said something"));
        QStringList core;
        // Each 50th line is followed by one of spaces and one empty line, 12 blank lines in all.
        // With the two marked lines at the end the file has 302 lines that are not blank, of which
        // the last 200 are shown.
        for (int i = 1; i <= 300; ++i) {
            core << QStringLiteral("line %1").arg(i);
            if (i % 50 == 0) {
                core << QStringLiteral("   ") << QString();
            }
        }
        core << QStringLiteral("x [Warning] w") << QStringLiteral("x [Error] e");
        writeCoreLog(core);
        openLogs();
        // Three event-log entries and then 200 core lines. Rows 0 to 2 are the events, rows 3 to
        // 202 the core's.
        QTRY_COMPARE(shownLines().size(), 3 + 200);

        const QStringList lines = shownLines();
        const std::vector<VpnLogEntry> events = vpnLogBuffer().entries();
        QCOMPARE(int(events.size()), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lines[i], events[std::size_t(i)].text());
        }
        // The last 200 non-blank lines: 103 … 300, then the two marked ones.
        QVERIFY(lines[3].endsWith(QStringLiteral("] ядро: line 103")));
        QVERIFY(lines[200].endsWith(QStringLiteral("] ядро: line 300")));
        QVERIFY(lines[202].endsWith(QStringLiteral("] ядро: x [Error] e")));
        // Four spaces after the colon: the separator and the three of a blank line. If blank lines
        // were kept, this text would appear.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("ядро:    ")));

        const QStringList levels = shownLevels();
        QCOMPARE(levels.mid(0, 4), (QStringList{"INFO", "ERROR", "WARN", "INFO"}));
        QCOMPARE(levels.mid(200), (QStringList{"INFO", "WARN", "ERROR"}));
        // What is drawn follows the same levels.
        QTRY_VERIFY(!itemsIn(window().find(QStringLiteral("logsList")), QStringLiteral("logLine"))
                         .isEmpty());
        QList<QQuickItem*> drawn =
            itemsIn(window().find(QStringLiteral("logsList")), QStringLiteral("logLine"));
        // The order of a view's child items is not the order of its rows, so they are sorted by
        // position before being compared with the model.
        std::sort(drawn.begin(), drawn.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList drawnLevels;
        for (QQuickItem* line : drawn.mid(0, 3)) {
            drawnLevels << line->property("levelWord").toString();
        }
        QCOMPARE(drawnLevels, (QStringList{"INFO", "ERROR", "WARN"}));
        QCOMPARE(drawn.first()->property("font").value<QFont>().family(),
                 QStringLiteral("JetBrains Mono"));
    }

    void logsCopyClearAndRefresh_data() {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("copied");
        QTest::newRow("English") << false << "Logs copied to clipboard";
        QTest::newRow("Russian") << true << "Логи скопированы в буфер обмена";
    }
    void logsCopyClearAndRefresh() {
        QFETCH(bool, russian);
        QFETCH(QString, copied);
        if (russian) {
            L10n::instance().setLanguage(AppLanguage::ru);
        }
        openWindow(420);
        vpnLogBuffer().clear();
        logVpnInfo(QStringLiteral("one"));
        // The second argument is a detail, which the text form adds after a colon: "✗ two: why".
        logVpnError(QStringLiteral("two"), QStringLiteral("why"));
        writeCoreLog({QStringLiteral("core a"), QStringLiteral("core [Error] b")});
        openLogs(420);
        QTRY_COMPARE(shownLines().size(), 4);

        // Copy all: every shown line in its text form, the core's included.
        QGuiApplication::clipboard()->clear();
        QVERIFY(window().click(QStringLiteral("logsCopyAll")));
        // Four parts also prove that the copied text does not end in a line break, which would
        // give an empty fifth part.
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        // The time stamp is "[", eight characters of time, "]" and a space. These 11 characters
        // are cut off below, so that the messages can be compared without depending on the clock.
        const QRegularExpression time(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
        for (const QString& line : lines) {
            QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
        }
        QStringList messages;
        for (const QString& line : lines) {
            messages << line.mid(11);
        }
        QCOMPARE(messages,
                 (QStringList{"ℹ one", "✗ two: why", "ядро: core a", "ядро: core [Error] b"}));
        QTRY_COMPARE(window().text(QStringLiteral("rootSnackBar")), copied);

        // The list does not follow the log by itself; Refresh takes the new entries.
        logVpnInfo(QStringLiteral("three"));
        QTest::qWait(100);
        QCOMPARE(shownLines().size(), 4);
        QVERIFY(window().click(QStringLiteral("logsRefresh")));
        QTRY_COMPARE(shownLines().size(), 5);
        // The new entry stands third, after the two earlier events and before the two core lines,
        // because the event log is listed first.
        QVERIFY(shownLines()[2].endsWith(QStringLiteral("ℹ three")));

        // Clear empties the event log and the list, and leaves the core's file alone.
        QVERIFY(window().click(QStringLiteral("logsClear")));
        QTRY_COMPARE(shownLines().size(), 0);
        // The buffer itself is checked besides the list: clearing only the list would let the
        // entries return with the next Refresh.
        QCOMPARE(vpnLogBuffer().size(), 0);
        QTRY_VERIFY(window().isShown(QStringLiteral("logsEmpty")));
        QVERIFY(!enabled(QStringLiteral("logsCopyAll")));
        QVERIFY(!enabled(QStringLiteral("logsClear")));
        QVERIFY(QFile::exists(coreLogPath()));

        // Refresh brings the core's lines back, and no event-log entries.
        QVERIFY(window().click(QStringLiteral("logsRefresh")));
        // Only the two lines of the file are left to show. The three event entries were removed
        // from the buffer, not just hidden.
        QTRY_COMPARE(shownLines().size(), 2);
        QVERIFY(shownLines()[0].endsWith(QStringLiteral("ядро: core a")));
        QVERIFY(enabled(QStringLiteral("logsCopyAll")));
    }

    void clearWinsOverACoreLogStillBeingRead() {
        openWindow(1280);
        vpnLogBuffer().clear();
        logVpnInfo(QStringLiteral("before"));
        writeCoreLog({QStringLiteral("small")});
        openLogs();
        QTRY_COMPARE(shownLines().size(), 2);
        // A long file, so that its reading is still on its way when Clear is pressed.
        QStringList core;
        // Roughly 22 MB of text, far more than the single line read before.
        for (int i = 0; i < 400000; ++i) {
            core << QStringLiteral("2027/01/03 12:00:00 [Info] a long core log, line %1").arg(i);
        }
        writeCoreLog(core);
        QAbstractItemModel* model = shownLogs();
        // The signal is given by its text form, because the model is known here only as a
        // QAbstractItemModel, which does not declare it.
        QSignalSpy loaded(model, SIGNAL(coreLogLoaded()));
        QVERIFY(window().click(QStringLiteral("logsRefresh")));
        QVERIFY(window().click(QStringLiteral("logsClear")));
        // wait() sees only signals sent after it starts. If the reading finished during the two
        // clicks, it would time out, so the number already recorded is accepted as well.
        QVERIFY(loaded.wait(10000) || loaded.count() > 0);
        // Time for anything still queued by the finished reading to reach the list before its size
        // is judged.
        QTest::qWait(50);
        QCOMPARE(shownLines().size(), 0);
        // The next Refresh reads the file anew.
        QVERIFY(window().click(QStringLiteral("logsRefresh")));
        // Exactly 200 lines: the end of the file, without the event entry "before", which Clear
        // removed for good.
        QTRY_COMPARE_WITH_TIMEOUT(shownLines().size(), 200, 10000);
    }

    void logsWithNothingToShow() {
        openWindow(1280);
        vpnLogBuffer().clear();
        openLogs();
        QTest::qWait(200); // a core log load that would find nothing
        QVERIFY(window().isShown(QStringLiteral("logsEmpty")));
        QCOMPARE(window().text(QStringLiteral("logsEmpty")), QStringLiteral("No logs"));
        QVERIFY(!window().isShown(QStringLiteral("logsList")));
        // Copy all and Clear need lines to work on. Refresh stays enabled, as it is the way to get
        // new ones.
        QVERIFY(!enabled(QStringLiteral("logsCopyAll")));
        QVERIFY(!enabled(QStringLiteral("logsClear")));
        QVERIFY(enabled(QStringLiteral("logsRefresh")));
        // Disabled, Copy all puts nothing on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The clipboard holds a known text beforehand, so even an empty copy would be noticed,
        // because it would replace "before".
        QVERIFY(window().click(QStringLiteral("logsCopyAll")));
        QTest::qWait(100);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void openCoreLog_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("notice");
        // The notice is compared only when the file is missing, so the last row leaves it empty.
        QTest::newRow("no file") << false << false << "File xray-error.log not found";
        QTest::newRow("no file, Russian") << false << true << "Файл xray-error.log не найден";
        QTest::newRow("file") << true << false << "";
    }
    void openCoreLog() {
        QFETCH(bool, present);
        QFETCH(bool, russian);
        QFETCH(QString, notice);
        if (russian) {
            L10n::instance().setLanguage(AppLanguage::ru);
        }
        openWindow(1280);
        // Makes the file's absence certain before the rows that need one write it.
        QFile::remove(coreLogPath());
        if (present) {
            writeCoreLog({QStringLiteral("a line")});
        }
        openLogs();
        QVERIFY(window().click(QStringLiteral("logsOpenCoreLog")));
        if (present) {
            QTRY_COMPARE(_opened.urls.size(), 1);
            QCOMPARE(_opened.urls.first(), QUrl::fromLocalFile(coreLogPath()));
            QTest::qWait(100);
            // When the file is opened no notice may appear, so the snack bar must not have been
            // given any text.
            QCOMPARE(window().findAny(QStringLiteral("rootSnackBar"))->property("text").toString(),
                     QString());
        } else {
            QTRY_COMPARE(window().text(QStringLiteral("rootSnackBar")), notice);
            // A missing file is reported in the window only; the system is not asked to open it.
            QVERIFY(_opened.urls.isEmpty());
        }
    }

    void logsListStaysLightWithAFullLog() {
        openWindow(420);
        vpnLogBuffer().clear();
        // Fills the event log to its limit with lines that wrap, so that rows of more than one
        // line have to be laid out.
        for (int i = 0; i < VpnLogBuffer::capacity; ++i) {
            logVpnCore(QStringLiteral("2027/01/03 12:00:00 [Info] entry %1 of a full event log, "
                                      "long enough to wrap on a narrow window")
                           .arg(i));
        }
        QStringList core;
        for (int i = 0; i < 400; ++i) {
            core << QStringLiteral("core %1 [Warning] something").arg(i);
        }
        writeCoreLog(core);
        QElapsedTimer opening;
        opening.start();
        openLogs(420);
        // 500 entries of the full event log and the last 200 of the 400 core lines.
        QTRY_COMPARE(shownLines().size(), 700);
        // Includes the waits of openLogs() for transitions, so it is only printed and not held
        // against a limit.
        const qint64 openMs = opening.elapsed();

        QQuickItem* list = window().find(QStringLiteral("logsList"));
        QVERIFY(list);
        QElapsedTimer scrolling;
        scrolling.start();
        for (int step = 0; step < 20; ++step) {
            // The jumps go from row 0 to row 19 * 35 = 665, which stays within the 700 rows. The
            // second argument, 0, puts the row at the top of the view.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, step * 35),
                                      Q_ARG(int, 0));
            QCoreApplication::processEvents();
            // Grabbing the window forces a frame to be drawn, so the time measured covers
            // rendering as well as creating the items.
            window().view().grabWindow();
        }
        const qint64 scrollMs = scrolling.elapsed();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QCoreApplication::processEvents();
        const int delegates = int(itemsIn(list, QStringLiteral("logLine")).size());
        qInfo("700 lines: opened (with transition waits) in %lld ms, 20 jumps with a frame each "
              "in %lld ms, %d line items",
              openMs, scrollMs, delegates);
        // The view should create items only for the rows near the visible part. A number close to
        // 700 would mean that it builds the whole list.
        QVERIFY2(delegates < 80, qPrintable(QString::number(delegates)));
        // 2000 ms for the 20 jumps, an average of 100 ms for each jump with its frame.
        QVERIFY2(scrollMs < 20 * 100, qPrintable(QString::number(scrollMs)));
    }

    // ---- hotkey ----

    void hotkeyRowSaysWhenTheHotkeyIsUnavailable() {
        window().open(1280);
        QVERIFY(window().click(QStringLiteral("navSettings")));
        QTRY_VERIFY(window().isShown(QStringLiteral("settingsHotkeyRow")));
        // Reads the text anew on each call, so QTRY_COMPARE can poll it until the window has
        // followed the change.
        const auto subtitle = [&] {
            return window().text(QStringLiteral("settingsHotkeySubtitle"));
        };
        const QString usual = QStringLiteral("Turn the VPN on or off from any window");
        // Nothing registered it for this window: it is not reported as failing.
        QCOMPARE(subtitle(), usual);
        QCOMPARE(window().text(QStringLiteral("settingsHotkeyValue")),
                 QStringLiteral("Ctrl+Alt+V"));

        // The real registration, which has no X11 session to grab the key in here.
        GlobalHotkey hotkey;
        QVERIFY(!hotkey.available());
        // The reason must be filled in whenever the hotkey is unavailable, since it is handed on
        // to the application below.
        QVERIFY(!hotkey.unavailableReason().isEmpty());
        QSignalSpy changed(&window().app(), &App::hotkeyChanged);
        window().app().setHotkeyStatus(hotkey.available(), hotkey.unavailableReason());
        QCOMPARE(changed.count(), 1);
        QVERIFY(window().app().hotkeyUnavailable());
        QCOMPARE(window().app().hotkeyUnavailableReason(), hotkey.unavailableReason());
        // The row shows a general, translated sentence; the reason itself is kept in the
        // application object.
        QTRY_COMPARE(subtitle(), QStringLiteral("Unavailable in this session"));
        QCOMPARE(window()
                     .accessible(QStringLiteral("settingsHotkeyRow"))
                     ->text(QAccessible::Description),
                 QStringLiteral("Unavailable in this session"));
        window().app().setHotkeyStatus(hotkey.available(), hotkey.unavailableReason());
        // Reporting the same status again sends no second signal, so the count stays at 1.
        QCOMPARE(changed.count(), 1);

        L10n::instance().setLanguage(AppLanguage::ru);
        // The notice must follow the language as well, not only the usual subtitle.
        QTRY_COMPARE(subtitle(), QStringLiteral("Недоступна в этом сеансе"));

        // Success is reported without a reason, and the earlier one has to be cleared. The
        // language is still Russian, so the usual subtitle returns in Russian.
        window().app().setHotkeyStatus(true);
        QVERIFY(window().app().hotkeyAvailable());
        QVERIFY(window().app().hotkeyUnavailableReason().isEmpty());
        QTRY_COMPARE(subtitle(), QStringLiteral("Включить или выключить VPN из любого окна"));
    }
};

// Supplies main() and runs the private slots. The two Q_OBJECT classes are defined in a .cpp file,
// so the generated .moc has to be included after them.
QTEST_MAIN(TestSettingsScreens)
#include "tst_settings_screens.moc"
