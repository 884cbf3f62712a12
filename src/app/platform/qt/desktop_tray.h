#pragma once
// The notification-area icon: shows whether the tunnel is on, connecting or off, offers
// opening the window, connecting or disconnecting, and quitting; turns the hotkey's toggle
// into connect or disconnect; and is the one orderly way to quit (stop the tunnel within a
// limit, remove the icon, end the program).
//
// The root makes it with forApp(), calls start() once, routes the window's close button to
// onWindowClose() (closing hides the window once ready() is true, and quits before that)
// and the hotkey to toggle().

#include "l10n/app_localizations.h"
#include "state/app_state_data.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AppState;
class QMenu;
class QSystemTrayIcon;
class VpnService;
class WindowManager;

// What the tray shows in one connection state and language.
struct TrayPresentation {
    QString stateKey; // "on", "busy", "off"
    QString iconName; // "tray_on", "tray_busy", "tray"
    QString toolTip;
    QString openText;
    QString toggleText;
    QString quitText;
};

TrayPresentation trayPresentation(ConnectionStatus status, const AppLocalizations& s);

// The icon picture of a name: the Windows icon file or, elsewhere, the PNG, from the
// application's resources.
QString trayIconPath(const QString& iconName);

struct TrayHooks {
    std::function<ConnectionStatus()> status;
    std::function<QCoro::Task<>()> connect;
    std::function<QCoro::Task<>()> disconnect;
    // Stops the tunnel before quitting.
    std::function<QCoro::Task<>()> stopTunnel;
    // Shows and focuses the window.
    std::function<void()> reveal;
    std::function<void()> hide;
    // Ends the program: destroys the window and leaves the event loop. Called once.
    std::function<void()> quit;
};

class DesktopTray final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultStopLimit{6000};

    explicit DesktopTray(TrayHooks hooks, QObject* parent = nullptr);
    ~DesktopTray() override;

    // On the application's objects, which must outlive the tray; follows the state's changes.
    static std::unique_ptr<DesktopTray> forApp(AppState& state, VpnService& vpn,
                                               WindowManager& window, std::function<void()> quit);

    // Sets the icon up when the desktop has a notification area, and follows the interface
    // language from then on. Without one the tray stays not ready (logged).
    void start();

    bool ready() const { return _ready; }
    bool exiting() const { return _exiting; }
    void setStopLimit(std::chrono::milliseconds limit) { _stopLimit = limit; }

    // The icon and its menu (for the desktop, and for tests).
    QSystemTrayIcon* icon() const { return _icon.get(); }
    QMenu* menu() const { return _menu.get(); }
    // The name of the icon picture last set ("tray_on", …), empty before the first sync.
    const QString& iconName() const { return _iconName; }

public slots:
    // Applies the state and language when either changed since the last time.
    void sync();
    void toggle();
    void reveal();
    // The window's close button.
    void onWindowClose();
    // Stops the tunnel (at most the stop limit) and ends the program; only the first call
    // does anything.
    void exit();

signals:
    // The tray became ready: the close button may hide the window from now on.
    void readyChanged(bool ready);

private:
    QCoro::Task<> runToggle();
    QCoro::Task<> runStop();
    void finishExit(bool timedOut);
    void onMenu(const QString& key);

    TrayHooks _hooks;
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    bool _ready = false;
    bool _exiting = false;
    bool _exited = false;
    QString _lastShown;
    QString _iconName;
    std::chrono::milliseconds _stopLimit = defaultStopLimit;
};
