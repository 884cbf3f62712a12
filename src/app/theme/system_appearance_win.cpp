#include "system_appearance.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// AppsUseLightTheme under the user's Personalize key; a missing value means light.
bool registrySaysDark() {
    DWORD value = 1;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS && value == 0;
}

bool animationsReduced() {
    BOOL animate = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) {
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
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~RegistryAppearance() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG") {
            const MSG* msg = static_cast<const MSG*>(message);
            if (msg->message == WM_SETTINGCHANGE) {
                refresh();
            }
        }
        return false;
    }

private:
    void refresh() {
        setDark(registrySaysDark());
        setReducedMotion(animationsReduced());
    }
};

} // namespace

SystemAppearance* SystemAppearance::createPlatform(Follow, QObject* parent) {
    return new RegistryAppearance(parent);
}
