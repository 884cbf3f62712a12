/*
 * Reads the dark setting from the registry and the animation setting from the system parameters,
 * once at construction and again on each settings broadcast. The base class setters filter out
 * repeats, so a broadcast about something else causes no signal.
 */
#include "system_appearance.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// Declared by the SDK only for newer target versions; the values are fixed.
#ifndef SPI_GETCLIENTAREAANIMATION
#define SPI_GETCLIENTAREAANIMATION 0x1042
#endif

// AppsUseLightTheme under the user's Personalize key; a missing value means light.
bool registrySaysDark() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    // Starts as 1, the light value, and size tells the call how much room there is. The result
    // counts only if the value really is a DWORD: 0 gives dark, 1 gives light.
    DWORD value = 1;
    DWORD type = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type,
                                            reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && value == 0;
}

bool animationsReduced() {
    BOOL animate = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) {
        // A failed query keeps animations on.
        return false;
    }
    return animate == FALSE;
}

// Windows broadcasts WM_SETTINGCHANGE to top-level windows when either setting changes
// ("ImmersiveColorSet" for the theme, SPI_SETCLIENTAREAANIMATION for animations).
class RegistryAppearance : public SystemAppearance, public QAbstractNativeEventFilter {
public:
    explicit RegistryAppearance(QObject* parent) : SystemAppearance(parent) {
        refresh();
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ~RegistryAppearance() override {
        // The application may already be gone when this object is destroyed.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // The message pointer is a MSG only for this event type, so the check must come before the
        // cast.
        if (type == "windows_generic_MSG") {
            const MSG* msg = static_cast<const MSG*>(message);
            if (msg->message == WM_SETTINGCHANGE) {
                refresh();
            }
        }
        // Returning false lets Qt and other filters handle the message as usual.
        return false;
    }

private:
    void refresh() {
        setDark(registrySaysDark());
        setReducedMotion(animationsReduced());
    }
};

} // namespace

// Both settings are read whatever was asked for; Theme ignores the signals that an override
// covers.
SystemAppearance* SystemAppearance::createPlatform(Follow, QObject* parent) {
    return new RegistryAppearance(parent);
}
