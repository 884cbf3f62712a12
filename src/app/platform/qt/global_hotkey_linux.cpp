/*
 * Registers Ctrl+Alt+V with the X server and emits activated() on each fresh press. The
 * constructor looks up the key code, grabs the combination on the root window and installs a
 * native event filter; the destructor undoes this. The filter recognises the key in the raw xcb
 * events and swallows it. When a step of the setup fails, the reason is kept as text and no filter
 * is installed.
 */
#include "platform/qt/global_hotkey_linux.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The keysym of "v" (X11's keysymdef.h: XK_v).
constexpr xcb_keysym_t keysymV = 0x0076;
// Mod1 is Alt on the usual keyboard maps.
constexpr std::uint16_t hotkeyModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// Lock is Caps Lock; Num Lock is Mod2 on every common keyboard map.
constexpr std::uint16_t ignoredModifiers[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers that make a different combination (Shift, Super and the rest).
constexpr std::uint16_t significantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                               XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                               XCB_MOD_MASK_5;

// xcb hands out replies and errors allocated with malloc, and the receiver has to free them.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The first key code that types `keysym` in the current keyboard map; 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends are included: codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)),
        nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perCode; ++column) {
            // The table is flat, with perCode symbols for each key. With 7 per key and a lowest
            // code of 8, index 14 is code 2, column 0, which gives key code 10.
            if (symbols[code * perCode + column] == keysym) {
                return xcb_keycode_t(setup->min_keycode + code);
            }
        }
    }
    return 0;
}

} // namespace

GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {
    grab();
}

GlobalHotkey::~GlobalHotkey() {
    ungrab();
}

void GlobalHotkey::grab() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        _reason = QStringLiteral("no X11 session (platform %1)")
                      .arg(qGuiApp ? QGuiApplication::platformName() : QStringLiteral("none"));
        return;
    }
    auto* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) {
        _reason = QStringLiteral("the X server has no screen");
        return;
    }
    const xcb_keycode_t keycode = keycodeOf(connection, keysymV);
    if (keycode == 0) {
        _reason = QStringLiteral("the keyboard map has no V key");
        return;
    }
    // Stored before the loop because ungrab() reads these fields when a later variant fails.
    _connection = connection;
    _root = screen->root;
    _keycode = keycode;
    // Every variant is grabbed or none: a combination that works only with Num Lock off
    // would look like a failure of the program.
    for (const std::uint16_t extra : ignoredModifiers) {
        const std::uint16_t modifiers = hotkeyModifiers | extra;
        // The X server matches modifiers exactly, so each lock state needs its own grab. The
        // checked form lets the next line wait for the server's verdict on this very request.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 1, _root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error) {
            _reason = error->error_code == XCB_ACCESS
                          ? QStringLiteral("another program holds Ctrl+Alt+V")
                          : QStringLiteral("the X server refused the key grab (error %1)")
                                .arg(int(error->error_code));
            ungrab();
            return;
        }
        // Added only after success, so ungrab() releases just the variants that are held.
        _modifierSets.append(modifiers);
    }
    _grabbed = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
    _filtering = true;
}

void GlobalHotkey::ungrab() {
    // The application object may already be gone when the hotkey is destroyed.
    if (_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    _filtering = false;
    auto* connection = static_cast<xcb_connection_t*>(_connection);
    if (connection && !_modifierSets.isEmpty()) {
        for (const std::uint16_t modifiers : std::as_const(_modifierSets)) {
            xcb_ungrab_key(connection, _keycode, _root, modifiers);
        }
        // xcb buffers requests, so without the flush the key could stay grabbed for a while.
        xcb_flush(connection);
    }
    _modifierSets.clear();
    _grabbed = false;
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!_grabbed || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing
    // types.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    // Press and release events share one layout.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Ctrl is 4, Alt 8 and Num Lock 16: a state of 28 masks down to 12 and matches. With Shift
    // added it is 29, masks to 13 and is left to others.
    if (key->detail != _keycode || key->root != _root ||
        (key->state & significantModifiers) != hotkeyModifiers) {
        return false;
    }
    if (type == XCB_KEY_RELEASE) {
        // Kept for the next press, which is compared with it to recognise auto-repeat.
        _lastReleaseTime = key->time;
        return true;
    }
    // The X server's auto-repeat sends a release and a press with the same time stamp.
    if (_lastReleaseTime != 0 && key->time == _lastReleaseTime) {
        return true;
    }
    emit activated();
    // Returning true stops Qt from handling the event any further.
    return true;
}
