// The shared components, loaded in a real window offscreen: what PingText and CountryChip
// show, what AppButton and AppSwitch do when pressed, focus rings, sheets, the page header's
// back control and the Russian texts.

#include "theme/theme.h"
#include "theme/visual_system.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// Looks through the object tree and the visual tree (a popup's content is only in the latter).
QQuickItem* child(QObject* root, const char* objectName) {
    // A null root answers null, so a caller can pass on a contentItem that may be unset and check
    // only the result.
    if (root == nullptr) {
        return nullptr;
    }
    const QString name = QString::fromLatin1(objectName);
    // findChild follows QObject ownership at any depth and skips objects of that name that are not
    // items.
    if (auto* found = root->findChild<QQuickItem*>(name)) {
        return found;
    }
    // The second search is breadth-first over childItems, so the match nearest to the start wins.
    // It starts from root itself when that is an item, and from its contentItem when it has one. A
    // popup is not an item, so for a sheet only the contentItem goes in.
    QList<QQuickItem*> pending;
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        pending << item;
    }
    if (auto* content = root->property("contentItem").value<QQuickItem*>()) {
        pending << content;
    }
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name) {
            return item;
        }
        pending << item->childItems();
    }
    return nullptr;
}

// Reads the colour from the theme at the time of the call, so expectations follow the current
// look. An unknown name gives an invalid QColor, which equals no valid colour, so a misspelt role
// fails its comparison.
QColor role(const char* name) {
    return Theme::instance().property(name).value<QColor>();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row gets its own engine and window
// and no item survives into the next. Theme::instance() is shared by all rows, so a test that
// changes it has to put it back. A function named X_data supplies the rows for X.
class TestComponents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pingText_data();
    void pingText();
    void countryChip_data();
    void countryChip();
    void buttonActivation_data();
    void buttonActivation();
    void pressAreaInput_data();
    void pressAreaInput();
    void switchReportsTheOppositeValue_data();
    void switchReportsTheOppositeValue();
    void focusRingOnlyForTheKeyboard();
    void snackBarHiddenWhileEmpty();
    void sheetDismissal_data();
    void sheetDismissal();
    void backPopsTheStack();
    void russianTexts();
    void spinnerFollowsReducedMotion_data();
    void spinnerFollowsReducedMotion();
    void accessibility_data();
    void accessibility();
    void rowShape_data();
    void rowShape();
    void listSeparators();

private:
    // Creates the QML below the window's root item; the test fails when it does not load.
    QQuickItem* load(const QByteArray& qml);
    // Presses and releases the left button at the item's centre, through the window, so whatever
    // lies on top there receives it.
    void click(QQuickItem* item);

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // The objects load() made. This list is what owns them: setParentItem() gives a visual parent,
    // not an owner.
    QList<QObject*> _created;
};

// Both variables are set before this function first touches the theme, and the final check stops
// the whole run if the dark look did not take hold.
void TestComponents::initTestCase() {
    // A fixed look, and no animations to wait for.
    qputenv("TEKO_THEME", "dark");
    qputenv("TEKO_REDUCED_MOTION", "1");
    VisualSystem::loadFonts();
    QVERIFY(Theme::instance().dark());
}

// The import path lets "import Teko" resolve from the resources, and install() has to come before
// any QML is loaded with the engine. A failed check here skips the test function for that row.
void TestComponents::init() {
    _engine = std::make_unique<QQmlEngine>();
    _engine->addImportPath(QStringLiteral("qrc:/"));
    VisualSystem::install(*_engine);
    _window = std::make_unique<QQuickWindow>();
    _window->resize(480, 640);
    _window->show();
    _window->requestActivate();
    // Items get active focus only in an active window. Without this wait the key and focus checks
    // would depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
}

// Order matters: the loaded objects go first, while the window whose item tree they sit in and the
// engine that made them still exist; the engine goes last. The list is cleared because it would
// otherwise hold dangling pointers into the next row.
void TestComponents::cleanup() {
    qDeleteAll(_created);
    _created.clear();
    _window.reset();
    _engine.reset();
}

QQuickItem* TestComponents::load(const QByteArray& qml) {
    QQmlComponent component(_engine.get());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Teko\n" + qml,
                      QUrl(QStringLiteral("qrc:/tst_components/Probe.qml")));
    QObject* object = component.create();
    if (object == nullptr) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // Recorded before the cast, so that a root that is not an item is deleted in cleanup() too.
    _created << object;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item != nullptr) {
        // Only now does the item join the window's scene, where it can be seen and receive input.
        // Component.onCompleted handlers have already run by then, without a parent; a binding
        // such as "anchors.fill: parent" finds its target here.
        item->setParentItem(_window->contentItem());
    }
    return item;
}

void TestComponents::click(QQuickItem* item) {
    // Scene and window coordinates agree, and toPoint() rounds: a 51 by 31 item at (20, 20) has
    // its centre at (45.5, 35.5) and is pressed at (46, 36).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

// The rows sit on both sides of each bound: 0 and 149 are good, 150 and 399 middling, 400 bad. -1
// stands for no response and is shown as words instead of a number.
void TestComponents::pingText_data() {
    // Source text pasted into the QML, not a number, so that undefined and null can be given as
    // well.
    QTest::addColumn<QByteArray>("latency");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("text"); // empty: the label is hidden
    QTest::addColumn<QByteArray>("colour");
    QTest::newRow("149 is good") << QByteArray("149") << false << "149 ms"
                                 << QByteArray("successText");
    QTest::newRow("0 is good") << QByteArray("0") << false << "0 ms" << QByteArray("successText");
    QTest::newRow("150 is middling")
        << QByteArray("150") << false << "150 ms" << QByteArray("warningText");
    QTest::newRow("399 is middling")
        << QByteArray("399") << false << "399 ms" << QByteArray("warningText");
    QTest::newRow("400 is bad") << QByteArray("400") << false << "400 ms"
                                << QByteArray("dangerText");
    QTest::newRow("-1 is no response")
        << QByteArray("-1") << false << "no response" << QByteArray("dangerText");
    QTest::newRow("undefined shows nothing")
        << QByteArray("undefined") << false << QString() << QByteArray();
    QTest::newRow("null shows nothing") << QByteArray("null") << false << QString() << QByteArray();
    // 120 alone would show as a good value, so the row proves that busy wins over a valid latency.
    QTest::newRow("busy hides the value") << QByteArray("120") << true << QString() << QByteArray();
}

void TestComponents::pingText() {
    QFETCH(QByteArray, latency);
    QFETCH(bool, busy);
    QFETCH(QString, text);
    QFETCH(QByteArray, colour);
    QQuickItem* ping =
        load("PingText { latency: " + latency + "; busy: " + (busy ? "true" : "false") + " }");
    QVERIFY(ping != nullptr);
    QQuickItem* label = child(ping, "pingLabel");
    QQuickItem* spinner = child(ping, "pingSpinner");
    // Both parts must exist in every row, also when hidden; the checks below read their
    // visibility.
    QVERIFY(label != nullptr && spinner != nullptr);
    QCOMPARE(spinner->isVisible(), busy);
    QCOMPARE(label->isVisible(), !text.isEmpty());
    // Rows with a hidden label leave text and colour empty, so there is nothing to compare for
    // them.
    if (!text.isEmpty()) {
        QCOMPARE(label->property("text").toString(), text);
        QCOMPARE(label->property("color").value<QColor>(), role(colour.constData()));
        QCOMPARE(label->property("num").toBool(), true);
    }
    if (busy) {
        QCOMPARE(spinner->width(), 14.0);
        QCOMPARE(spinner->property("color").value<QColor>(), role("textFaint"));
    }
}

void TestComponents::countryChip_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("highlighted");
    // The objectName of the one part that should be visible; the test expects the other two not to
    // be.
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("DE has a flag") << "DE" << 40 << false << QByteArray("flag");
    QTest::newRow("UZ, the last of the set") << "UZ" << 40 << true << QByteArray("flag");
    // The flag is chosen by the exact upper-case code, so "de" falls back to text although "DE"
    // has a flag.
    QTest::newRow("de is compared exactly") << "de" << 40 << false << QByteArray("codeText");
    QTest::newRow("code without a flag") << "XK" << 40 << true << QByteArray("codeText");
    QTest::newRow("small chip, small code") << "ZZ" << 30 << false << QByteArray("codeText");
    QTest::newRow("no code") << "" << 40 << false << QByteArray("globe");
}

void TestComponents::countryChip() {
    QFETCH(QString, code);
    QFETCH(int, size);
    QFETCH(bool, highlighted);
    QFETCH(QByteArray, shown);
    QQuickItem* chip =
        load("CountryChip { code: \"" + code.toUtf8() + "\"; size: " + QByteArray::number(size) +
             "; highlighted: " + (highlighted ? "true" : "false") + " }");
    QVERIFY(chip != nullptr);
    QCOMPARE(chip->width(), double(size));
    QCOMPARE(chip->property("color").value<QColor>(),
             role(highlighted ? "accentSoft" : "surfaceAlt"));
    // A part not shown is hidden, or (the code) not made at all.
    for (const char* name : {"flag", "codeText", "globe"}) {
        QQuickItem* part = child(chip, name);
        // Only codeText may be missing, and only when another part is expected. A missing flag or
        // globe fails in every row, so a renamed part cannot pass as a hidden one.
        QVERIFY(part != nullptr || (shown != name && qstrcmp(name, "codeText") == 0));
        QCOMPARE(part && part->isVisible(), shown == name);
    }
    if (shown == "flag") {
        QQuickItem* flag = child(chip, "flag");
        QCOMPARE(flag->property("source").toUrl(),
                 QUrl(QStringLiteral("image://flag/") + code.toLower()));
        QCOMPARE(flag->width(), size * 0.6);
        // The image may finish loading after the chip is created, hence the retry.
        QTRY_COMPARE(flag->property("status").toInt(), 1); // Image.Ready
    } else if (shown == "codeText") {
        QQuickItem* text = child(chip, "codeText");
        QCOMPARE(text->property("text").toString(), code);
        const QFont font = text->property("font").value<QFont>();
        QCOMPARE(font.family(), Theme::monoFont());
        // The font steps down below a size of 36: the chips of 40 use 12 pixels, the one of 30
        // uses 11.
        QCOMPARE(font.pixelSize(), size >= 36 ? 12 : 11);
        QCOMPARE(font.weight(), QFont::Bold);
        QCOMPARE(text->property("color").value<QColor>(),
                 role(highlighted ? "accentText" : "textSecondary"));
    } else {
        QQuickItem* globe = child(chip, "globe");
        QCOMPARE(globe->width(), size / 2.0);
        QCOMPARE(globe->property("color").value<QColor>(), role("textMuted"));
    }
}

void TestComponents::buttonActivation_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("busy");
    // Clicks expected from one way of activating the button; the test uses two, the pointer and
    // the space key.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<double>("opacity");
    QTest::newRow("active") << true << false << 1 << 1.0;
    QTest::newRow("disabled: inert at half opacity") << false << false << 0 << 0.5;
    QTest::newRow("busy: inert at full opacity") << true << true << 0 << 1.0;
}

// Runs one button through both ways of activation. Disabled and busy both block it, but only
// disabled dims it, which keeps a busy button's spinner at full strength.
void TestComponents::buttonActivation() {
    QFETCH(bool, enabled);
    QFETCH(bool, busy);
    QFETCH(int, clicks);
    QFETCH(double, opacity);
    QQuickItem* button =
        load(QByteArray("AppButton { x: 20; y: 20; text: \"Connect\"; iconName: "
                        "\"power\"; enabled: ") +
             (enabled ? "true" : "false") + "; busy: " + (busy ? "true" : "false") + " }");
    QVERIFY(button != nullptr);
    // The signal is declared in QML and unknown to the static type QQuickItem, so it is named by a
    // string and looked up at run time.
    QSignalSpy clicked(button, SIGNAL(clicked()));
    QCOMPARE(button->height(), 44.0);
    QCOMPARE(button->opacity(), opacity);
    QCOMPARE(child(button, "buttonSpinner")->isVisible(), busy);
    click(button);
    // The keyboard cannot activate an inert button either.
    child(button, "buttonControl")->forceActiveFocus(Qt::TabFocusReason);
    // The key goes to the window, which hands it to the item with active focus. That is why the
    // inner control is focused first, not the button around it.
    QTest::keyClick(_window.get(), Qt::Key_Space);
    // An active row expects 1 * 2 = 2 signals, an inert one 0.
    QCOMPARE(clicked.count(), clicks * 2);
}

// The plain buttons of the first screen (the tab bar's, the sidebar's, the power button
// and AppButton's control) answer the keys and the pointer the way the controls library's
// buttons do.
void TestComponents::pressAreaInput_data() {
    // Selects a branch in pressAreaInput(), so a new kind of input needs a branch there as well as
    // a row here. The ending "disabled" also switches the area off.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("pressedMidway"); // pressed between the press and the release
    QTest::newRow("space") << QByteArray("space") << 1 << true;
    QTest::newRow("return") << QByteArray("return") << 1 << true;
    QTest::newRow("keypad enter") << QByteArray("enter") << 1 << true;
    QTest::newRow("control+space: not a press") << QByteArray("ctrl+space") << 0 << false;
    QTest::newRow("another key") << QByteArray("a") << 0 << false;
    QTest::newRow("space held: one click") << QByteArray("space repeated") << 1 << true;
    QTest::newRow("focus lost while held: none") << QByteArray("space, focus away") << 0 << true;
    QTest::newRow("pointer") << QByteArray("pointer") << 1 << true;
    QTest::newRow("pointer released outside: none") << QByteArray("pointer away") << 0 << true;
    QTest::newRow("disabled") << QByteArray("space disabled") << 0 << false;
}

void TestComponents::pressAreaInput() {
    QFETCH(QByteArray, input);
    QFETCH(int, clicks);
    QFETCH(bool, pressedMidway);
    QQuickItem* area = load("PressArea { x: 20; y: 20; width: 100; height: 40 }");
    QVERIFY(area != nullptr);
    // A second area, well apart from the first, that takes the focus away in the "focus away" row.
    QQuickItem* other = load("PressArea { x: 20; y: 100; width: 100; height: 40 }");
    QVERIFY(other != nullptr);
    QSignalSpy clicked(area, SIGNAL(clicked()));
    // Disabled before focus is asked for: a disabled item must not get active focus, which the
    // check below confirms.
    if (input.endsWith("disabled")) {
        area->setEnabled(false);
    }
    area->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(area->hasActiveFocus(), !input.endsWith("disabled"));
    bool midway = false;
    // Reads "pressed" between press and release, the only time it should be true; after the
    // release every row expects it to be false again.
    const auto key = [&](Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyPress(_window.get(), code, modifiers);
        midway = area->property("pressed").toBool();
        QTest::keyRelease(_window.get(), code, modifiers);
    };
    // The middle of the 100 by 40 area at (20, 20), which is (70, 40) in the window.
    const QPoint centre = area->mapToScene(QPointF(50, 20)).toPoint();
    if (input == "space" || input == "space disabled") {
        key(Qt::Key_Space);
    } else if (input == "return") {
        key(Qt::Key_Return);
    } else if (input == "enter") {
        key(Qt::Key_Enter, Qt::KeypadModifier);
    } else if (input == "ctrl+space") {
        key(Qt::Key_Space, Qt::ControlModifier);
    } else if (input == "a") {
        key(Qt::Key_A);
    } else if (input == "space repeated") {
        QTest::keyPress(_window.get(), Qt::Key_Space);
        // The platform's auto-repeat: a release and a press, both marked, per repeat.
        for (int i = 0; i < 3; ++i) {
            for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
                // The last argument marks the event as auto-repeat, which tells it from a real
                // release. sendEvent() delivers at once and takes no ownership, so the event can
                // live on the stack.
                QKeyEvent repeat(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
                QCoreApplication::sendEvent(_window.get(), &repeat);
            }
        }
        // Still pressed after three repeats: the marked releases must neither end the press nor
        // count as clicks. The real release then gives the single click.
        midway = area->property("pressed").toBool();
        QTest::keyRelease(_window.get(), Qt::Key_Space);
    } else if (input == "space, focus away") {
        QTest::keyPress(_window.get(), Qt::Key_Space);
        midway = area->property("pressed").toBool();
        other->forceActiveFocus(Qt::TabFocusReason);
        // Losing the focus cancels the press at once. The release that follows goes to the other
        // area, so the first one never clicks.
        QVERIFY(!area->property("pressed").toBool());
        QTest::keyRelease(_window.get(), Qt::Key_Space);
    } else if (input == "pointer") {
        QTest::mousePress(_window.get(), Qt::LeftButton, {}, centre);
        midway = area->property("pressed").toBool();
        QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, centre);
        // A pointer press takes the keyboard focus, as a strong-focus button does.
        QVERIFY(area->hasActiveFocus());
    } else if (input == "pointer away") {
        QTest::mousePress(_window.get(), Qt::LeftButton, {}, centre);
        midway = area->property("pressed").toBool();
        // (70, 240) lies below both areas, the second of which ends at y 140, so the release is
        // over neither.
        QTest::mouseMove(_window.get(), centre + QPoint(0, 200));
        QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, centre + QPoint(0, 200));
    }
    QCOMPARE(midway, pressedMidway);
    QCOMPARE(clicked.count(), clicks);
    QVERIFY(!area->property("pressed").toBool());
}

void TestComponents::switchReportsTheOppositeValue_data() {
    QTest::addColumn<bool>("checked");
    QTest::newRow("off reports on") << false;
    QTest::newRow("on reports off") << true;
}

// The switch only reports the value it was asked for. With no owner here to apply it, everything
// checked after the click must still show the initial value.
void TestComponents::switchReportsTheOppositeValue() {
    QFETCH(bool, checked);
    QQuickItem* toggle = load(QByteArray("AppSwitch { x: 20; y: 20; checked: ") +
                              (checked ? "true" : "false") + " }");
    QVERIFY(toggle != nullptr);
    QCOMPARE(toggle->size(), QSizeF(51, 31));
    QSignalSpy toggled(toggle, SIGNAL(toggled(bool)));
    click(toggle);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), !checked);
    // The switch leaves its value to its owner.
    QCOMPARE(toggle->property("checked").toBool(), checked);
    QQuickItem* knob = child(toggle, "switchKnob");
    // The knob has not moved: x is 51 - 27 - 2 = 22 when on and 2 when off.
    QCOMPARE(knob->x(), checked ? 51.0 - 27 - 2 : 2.0);
    QCOMPARE(child(toggle, "switchControl")
                 ->property("background")
                 .value<QQuickItem*>()
                 ->property("color")
                 .value<QColor>(),
             role(checked ? "accent" : "borderStrong"));
}

void TestComponents::focusRingOnlyForTheKeyboard() {
    QQuickItem* button = load("AppButton { x: 40; y: 40; text: \"Add server\" }");
    QVERIFY(button != nullptr);
    QQuickItem* control = child(button, "buttonControl");
    QQuickItem* ring = nullptr;
    // A type defined in QML gets a class name with a generated suffix, so only its start is
    // compared. Only direct children of the control are looked at.
    for (QQuickItem* item : control->childItems()) {
        if (QByteArray(item->metaObject()->className()).startsWith("FocusRing")) {
            ring = item;
        }
    }
    QVERIFY(ring != nullptr);
    // Pressing with the pointer focuses the button but shows no ring.
    click(button);
    // On failure the message names the class of the item that holds the focus instead.
    QVERIFY2(control->hasActiveFocus(), _window->activeFocusItem()
                                            ? _window->activeFocusItem()->metaObject()->className()
                                            : "none");
    QVERIFY(!ring->isVisible());
    // A key press switches to keyboard highlighting.
    QTest::keyClick(_window.get(), Qt::Key_Shift);
    QVERIFY(ring->isVisible());
    // The ring reaches 4 + 3 = 7 beyond the control on each side, so it is 14 wider.
    QCOMPARE(ring->width(), control->width() + 2 * (4 + 3));
    // A pointer press anywhere switches back.
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(400, 600));
    QVERIFY(!ring->isVisible());
}

// Visibility follows the text in both directions, and at once: each change is checked without
// waiting.
void TestComponents::snackBarHiddenWhileEmpty() {
    QQuickItem* snack = load("SnackBar { text: \"\" }");
    QVERIFY(snack != nullptr);
    QVERIFY(!snack->isVisible());
    snack->setProperty("text", QStringLiteral("Tunnel stopped: timeout"));
    QVERIFY(snack->isVisible());
    QCOMPARE(snack->property("radius").toDouble(), 16.0);
    QCOMPARE(child(snack, "snackText")->property("text").toString(),
             QStringLiteral("Tunnel stopped: timeout"));
    QCOMPARE(child(snack, "snackText")->property("maximumLineCount").toInt(), 1);
    snack->setProperty("text", QString());
    QVERIFY(!snack->isVisible());
}

void TestComponents::sheetDismissal_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
}

void TestComponents::sheetDismissal() {
    QFETCH(bool, dismissible);
    // A sheet is a popup, not an item, so load() would answer null for it. It is wrapped in an
    // item that fills the window and hands the sheet out through an alias.
    QQuickItem* host =
        load(QByteArray("Item { anchors.fill: parent; property alias sheet: sheet\n"
                        "AppSheet { id: sheet; title: \"Add server\"; dismissible: ") +
             (dismissible ? "true" : "false") + "\n Rectangle { width: 100; height: 120 } } }");
    QVERIFY(host != nullptr);
    QObject* sheet = host->property("sheet").value<QObject*>();
    QVERIFY(sheet != nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    // "opened" turns true only when the enter transition is over, so the positions read below are
    // final.
    QTRY_VERIFY(sheet->property("opened").toBool());
    QQuickItem* grabber =
        child(sheet->property("contentItem").value<QQuickItem*>(), "sheetGrabber");
    QQuickItem* close = child(sheet->property("contentItem").value<QQuickItem*>(), "sheetClose");
    QVERIFY(grabber != nullptr && close != nullptr);
    QCOMPARE(grabber->isVisible(), dismissible);
    QCOMPARE(close->isVisible(), dismissible);
    // The sheet lies on the bottom edge; a press on the scrim above it.
    const double top = sheet->property("y").toDouble();
    // Leaves room above the sheet for the press at y 40 further down to land on the scrim.
    QVERIFY(top > 100);
    // The window is 640 high, so the sheet must end exactly there.
    QCOMPARE(top + sheet->property("height").toDouble(), 640.0);
    // Dragging the header down far enough closes a dismissible sheet only.
    const QPoint header(240, int(top) + 40);
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, header);
    // Moves in twenty steps of 12, 240 in all, so that the drag is seen as a movement and not as
    // one jump.
    for (int step = 1; step <= 20; ++step) {
        QTest::mouseMove(_window.get(), header + QPoint(0, step * 12));
    }
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, header + QPoint(0, 240));
    QTRY_COMPARE(sheet->property("visible").toBool(), !dismissible);
    if (dismissible) {
        // Open again; a press on the scrim closes it too.
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // Back in its place: the drag offset does not outlive the drag.
        QVERIFY(std::abs(sheet->property("y").toDouble() - top) <= 1);
    }
    // The same press serves both rows: it closes the reopened sheet, and leaves the one that is
    // not dismissible open.
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(240, 40));
    QTRY_COMPARE(sheet->property("visible").toBool(), !dismissible);
    if (!dismissible) {
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        // Nothing signals that a sheet stayed open, so the test gives it a moment to close before
        // checking. close() called from code must still work.
        QTest::qWait(50);
        QVERIFY(sheet->property("visible").toBool());
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }
}

void TestComponents::backPopsTheStack() {
    // The page is pushed over the initial item as soon as the stack completes, so the header has
    // something to go back to.
    QQuickItem* host = load(R"(StackView {
        width: 400; height: 600
        property int backs: 0
        initialItem: Item {}
        Component.onCompleted: push(page)
        Component {
            id: page
            Item {
                PageHeader { objectName: "header"; title: "Routing"; backLabel: "Settings" }
            }
        }
    })");
    QVERIFY(host != nullptr);
    QTRY_COMPARE(host->property("depth").toInt(), 2);
    // StackView swallows its children's mouse events while a transition runs, so a click before
    // this would be lost.
    QTRY_VERIFY(!host->property("busy").toBool());
    QQuickItem* header = nullptr;
    // The assignment is part of the retried expression, so the search is repeated until the header
    // turns up.
    QTRY_VERIFY((header = child(host, "header")) != nullptr);
    QSignalSpy back(header, SIGNAL(back()));
    QQuickItem* backControl = child(header, "backControl");
    QVERIFY(backControl->isVisible());
    QCOMPARE(backControl->height(), 44.0);
    click(backControl);
    QCOMPARE(back.count(), 1);
    // Nothing here handles back(), so the fall from depth 2 to 1 shows that the header pops the
    // stack itself, besides sending the signal.
    QTRY_COMPARE(host->property("depth").toInt(), 1);
}

void TestComponents::russianTexts() {
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/qml_theme_ru.qm")));
    // Installed before the components are created, so their texts are Russian from the start.
    QCoreApplication::installTranslator(&translator);
    QQuickItem* failed = load("PingText { latency: -1 }");
    QQuickItem* fast = load("PingText { latency: 42 }");
    QQuickItem* check = load("CheckMark {}");
    QVERIFY(failed && fast && check);
    QCOMPARE(child(failed, "pingLabel")->property("text").toString(), QStringLiteral("нет ответа"));
    QCOMPARE(child(fast, "pingLabel")->property("text").toString(), QStringLiteral("42 мс"));
    QCOMPARE(check->property("label").toString(), QStringLiteral("Выбран"));
    QCoreApplication::removeTranslator(&translator);
    // Makes existing bindings look their texts up again; the same items must then show the source
    // texts without being created anew.
    _engine->retranslate();
    QCOMPARE(child(fast, "pingLabel")->property("text").toString(), QStringLiteral("42 ms"));
    QCOMPARE(check->property("label").toString(), QStringLiteral("Selected"));
}

void TestComponents::spinnerFollowsReducedMotion_data() {
    QTest::addColumn<bool>("reduced");
    QTest::newRow("turns") << false;
    QTest::newRow("stands still under reduced motion") << true;
}

void TestComponents::spinnerFollowsReducedMotion() {
    QFETCH(bool, reduced);
    Theme::instance().setReducedMotionOverride(reduced);
    QQuickItem* spinner = load("Spinner { size: 18 }");
    QVERIFY(spinner != nullptr);
    // The animation is not an item, so child() could not answer it.
    QObject* turn = spinner->findChild<QObject*>(QStringLiteral("spinnerTurn"));
    QVERIFY(turn != nullptr);
    QCOMPARE(turn->property("running").toBool(), !reduced);
    // A change of the setting takes effect on a running spinner.
    Theme::instance().setReducedMotionOverride(!reduced);
    QCOMPARE(turn->property("running").toBool(), reduced);
    // The theme outlives this test, so reduced motion is put back on for the tests that follow.
    Theme::instance().setReducedMotionOverride(true);
}

void TestComponents::accessibility_data() {
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QByteArray>("part"); // empty: the component itself
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("checked"); // -1: not checkable
    // With both a label and a tooltip given, the label is the accessible name; the next row shows
    // the tooltip standing in when there is no label.
    QTest::newRow("button: its label")
        << QByteArray("AppButton { text: \"Connect\"; tooltip: \"Go\" }")
        << QByteArray("buttonControl") << int(QAccessible::Button) << "Connect" << -1;
    QTest::newRow("icon-only button: its tooltip")
        << QByteArray("AppButton { iconName: \"copy\"; tooltip: \"Copy link\" }")
        << QByteArray("buttonControl") << int(QAccessible::Button) << "Copy link" << -1;
    QTest::newRow("switch: a toggle")
        << QByteArray("AppSwitch { checked: true; label: \"Block ads\" }")
        << QByteArray("switchControl") << int(QAccessible::CheckBox) << "Block ads" << 1;
    QTest::newRow("check mark") << QByteArray("CheckMark {}") << QByteArray()
                                << int(QAccessible::Graphic) << "Selected" << -1;
    QTest::newRow("sheet close button")
        << QByteArray("SheetHeader { title: \"Add server\" }") << QByteArray("sheetClose")
        << int(QAccessible::Button) << "Close" << -1;
    QTest::newRow("row with an action")
        << QByteArray("AppRow { title: \"Logs\"; activatable: true }") << QByteArray("rowControl")
        << int(QAccessible::Button) << "Logs" << -1;
}

// Queries the part that carries the role, often an inner control, not the component around it. The
// local "role" hides the colour function of that name here.
void TestComponents::accessibility() {
    QFETCH(QByteArray, qml);
    QFETCH(QByteArray, part);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(int, checked);
    QQuickItem* root = load(qml);
    QVERIFY(root != nullptr);
    QQuickItem* target = part.isEmpty() ? root : child(root, part.constData());
    QVERIFY(target != nullptr);
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible != nullptr);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Rows with -1 leave the checked state untested.
    if (checked >= 0) {
        QVERIFY(accessible->state().checkable);
        QCOMPARE(int(accessible->state().checked), checked);
    }
}

// A subtitle raises the height from 56 to 64. A chevron changes no height, and appears only when
// the row is also activatable.
void TestComponents::rowShape_data() {
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("chevron");
    QTest::newRow("title only") << QByteArray("title: \"Logs\"") << 56.0 << false;
    QTest::newRow("with a subtitle")
        << QByteArray("title: \"Logs\"; subtitle: \"Today\"") << 64.0 << false;
    QTest::newRow("chevron needs an action")
        << QByteArray("title: \"Logs\"; chevron: true") << 56.0 << false;
    QTest::newRow("activatable with chevron")
        << QByteArray("title: \"Logs\"; chevron: true; activatable: true") << 56.0 << true;
}

void TestComponents::rowShape() {
    QFETCH(QByteArray, properties);
    QFETCH(double, height);
    QFETCH(bool, chevron);
    QQuickItem* row = load("AppRow { width: 360; " + properties + " }");
    QVERIFY(row != nullptr);
    QCOMPARE(row->height(), height);
    QCOMPARE(child(row, "rowChevron")->isVisible(), chevron);
    // The expectation is read from the row's QML text: rowControl should be visible just where the
    // text mentions activatable.
    QCOMPARE(child(row, "rowControl")->isVisible(), properties.contains("activatable"));
}

// The hidden third row must leave no trace: neither a separator nor any height.
void TestComponents::listSeparators() {
    QQuickItem* list = load(R"(AppList {
        width: 360
        separatorIndent: 52
        AppRow { title: "One" }
        AppRow { title: "Two"; subtitle: "second" }
        AppRow { title: "Hidden"; visible: false }
        AppRow { title: "Three" }
    })");
    QVERIFY(list != nullptr);
    QList<QQuickItem*> separators;
    // child() answers only the first match, so the visual tree is walked here to collect every
    // separator.
    QList<QQuickItem*> pending{list};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == QLatin1String("listSeparator")) {
            separators << item;
        }
        pending << item->childItems();
    }
    // Between the three visible rows only, starting at the indent.
    QTRY_COMPARE(separators.size(), 2);
    // The walk gives no promise about position, so they are sorted from top to bottom before being
    // told apart by index.
    std::sort(separators.begin(), separators.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QCOMPARE(separators[0]->x(), 1.0 + 52);
    QCOMPARE(separators[0]->height(), 1.0);
    // The first row is 56 high, which puts this separator at 1 + 56 - 0.5 = 56.5. The second,
    // after the 64 high row with a subtitle, is at 120.5.
    QCOMPARE(separators[0]->y(), 1 + 56 - 0.5);
    QCOMPARE(separators[1]->y(), 1 + 56 + 64 - 0.5);
    // The three visible rows give 56 + 64 + 56 = 176, and 2 more make 178.
    QCOMPARE(list->height(), 56.0 + 64 + 56 + 2);
    QCOMPARE(list->property("radius").toDouble(), 24.0);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it or the program does not link.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
