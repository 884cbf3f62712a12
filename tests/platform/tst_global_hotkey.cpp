// Ctrl+Alt+V from anywhere. Offscreen there is no X session: the hotkey says it is
// unavailable and why. Under Xvfb (TEKO_TEST_X11=1, started by CTest under xvfb-run) keys
// typed with xdotool reach it with and without Num Lock and Caps Lock, other combinations do
// not, and a combination another X client holds makes it unavailable instead of silent.
#include "platform/qt/global_hotkey_linux.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

bool x11Run() {
    return qEnvironmentVariableIsSet("TEKO_TEST_X11");
}

// Types keys with xdotool, one argument per key chord.
void type(const QStringList& chords) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed");
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")};
    arguments << chords;
    QCOMPARE(QProcess::execute(xdotool, arguments), 0);
}

// Another X client holding Ctrl+Alt+V (the V key's code from the keyboard map).
class OtherClient {
public:
    OtherClient() : _connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(_connection); }

    bool grab() {
        if (xcb_connection_has_error(_connection)) {
            return false;
        }
        const xcb_setup_t* setup = xcb_get_setup(_connection);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* mapping = xcb_get_keyboard_mapping_reply(
            _connection,
            xcb_get_keyboard_mapping(_connection, setup->min_keycode, std::uint8_t(count)),
            nullptr);
        if (!mapping) {
            return false;
        }
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t code = 0;
        for (int i = 0; i < count * mapping->keysyms_per_keycode && !code; ++i) {
            if (symbols[i] == 0x76) {
                code = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
            }
        }
        std::free(mapping);
        xcb_generic_error_t* error = xcb_request_check(
            _connection,
            xcb_grab_key_checked(_connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return code != 0 && !error;
    }

private:
    xcb_connection_t* _connection;
};

} // namespace

class TestGlobalHotkey : public QObject {
    Q_OBJECT
private slots:
    void unavailableWithoutX11() {
        if (x11Run()) {
            QSKIP("the X run has a session");
        }
        GlobalHotkey hotkey;
        QVERIFY(!hotkey.available());
        QCOMPARE(hotkey.property("available").toBool(), false);
        QVERIFY(hotkey.unavailableReason().contains(QGuiApplication::platformName()));
    }

    void keys_data() {
        QTest::addColumn<QStringList>("chords");
        QTest::addColumn<int>("presses");
        QTest::newRow("Ctrl+Alt+V") << QStringList{"ctrl+alt+v"} << 1;
        QTest::newRow("twice") << QStringList{"ctrl+alt+v", "ctrl+alt+v"} << 2;
        QTest::newRow("with Num Lock on") << QStringList{"Num_Lock", "ctrl+alt+v", "Num_Lock"} << 1;
        QTest::newRow("with Caps Lock on")
            << QStringList{"Caps_Lock", "ctrl+alt+v", "Caps_Lock"} << 1;
        QTest::newRow("with both locks")
            << QStringList{"Num_Lock", "Caps_Lock", "ctrl+alt+v", "Caps_Lock", "Num_Lock"} << 1;
        QTest::newRow("Ctrl+Alt+Shift+V") << QStringList{"ctrl+alt+shift+v"} << 0;
        QTest::newRow("Ctrl+V") << QStringList{"ctrl+v"} << 0;
        QTest::newRow("Ctrl+Alt+B") << QStringList{"ctrl+alt+b"} << 0;
    }

    void keys() {
        if (!x11Run()) {
            QSKIP("needs the X run (TEKO_TEST_X11)");
        }
        QFETCH(QStringList, chords);
        QFETCH(int, presses);
        GlobalHotkey hotkey;
        QVERIFY2(hotkey.available(), qPrintable(hotkey.unavailableReason()));
        QVERIFY(hotkey.unavailableReason().isEmpty());
        QSignalSpy activated(&hotkey, &GlobalHotkey::activated);
        type(chords);
        // A marker press afterwards: once it arrived, everything typed before it has.
        type({QStringLiteral("ctrl+alt+v")});
        QTRY_COMPARE(activated.size(), presses + 1);
        QTest::qWait(100);
        QCOMPARE(activated.size(), presses + 1);
    }

    // Holding the combination down (the X server repeats the key) is one press.
    void holdingIsOnePress() {
        if (!x11Run()) {
            QSKIP("needs the X run (TEKO_TEST_X11)");
        }
        GlobalHotkey hotkey;
        QVERIFY(hotkey.available());
        QSignalSpy activated(&hotkey, &GlobalHotkey::activated);
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        QCOMPARE(QProcess::execute(
                     xdotool, {"keydown", "ctrl+alt+v", "sleep", "1.5", "keyup", "ctrl+alt+v"}),
                 0);
        type({QStringLiteral("ctrl+alt+v")});
        QTRY_COMPARE(activated.size(), 2);
        QTest::qWait(200);
        QCOMPARE(activated.size(), 2);
    }

    // Released with the object: the next one grabs again.
    void releasesTheGrab() {
        if (!x11Run()) {
            QSKIP("needs the X run (TEKO_TEST_X11)");
        }
        {
            GlobalHotkey first;
            QVERIFY(first.available());
        }
        OtherClient other;
        QVERIFY2(other.grab(), "the grab of the destroyed hotkey was not released");
    }

    void heldByAnotherClient() {
        if (!x11Run()) {
            QSKIP("needs the X run (TEKO_TEST_X11)");
        }
        OtherClient other;
        QVERIFY(other.grab());
        GlobalHotkey hotkey;
        QVERIFY(!hotkey.available());
        QVERIFY2(hotkey.unavailableReason().contains(QStringLiteral("another program")),
                 qPrintable(hotkey.unavailableReason()));
    }
};

QTEST_MAIN(TestGlobalHotkey)
#include "tst_global_hotkey.moc"
