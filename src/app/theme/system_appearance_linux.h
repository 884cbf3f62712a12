#pragma once
// Linux: the desktop's settings portal (org.freedesktop.portal.Settings) gives the colour
// scheme and, for GNOME-like desktops, whether animations are enabled; both are followed live
// through SettingChanged. Until the portal answers, and when it has no preference, the
// application palette decides; without the portal the animation setting is read once with
// gsettings.

#include "system_appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class QDBusPendingCallWatcher;

class PortalAppearance : public SystemAppearance {
    Q_OBJECT
public:
    struct Options {
        bool followScheme = true;
        bool followMotion = true;
        int timeoutMs = 1500;
        // Run gsettings when the portal cannot say whether animations are enabled.
        bool gsettingsFallback = true;
    };

    PortalAppearance(const QDBusConnection& bus, Options options, QObject* parent = nullptr);

    // Both asked readings have been answered (or have failed); for tests.
    bool settled() const { return _pending == 0; }

signals:
    void settledChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void listen();
    void readAll();
    void read(const QString& group, const QString& key);
    void onReadFinished(QDBusPendingCallWatcher* call, const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);
    void readMotionWithGsettings();
    void finishOne();

    QDBusConnection _bus;
    Options _options;
    int _pending = 0;
    // The portal's colour-scheme answer: 1 dark, 2 light; 0 or unknown leaves the palette.
    bool _schemeFromPortal = false;
};
