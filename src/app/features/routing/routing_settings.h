#pragma once
// The user's own routing switches: which routing profile the tunnel uses, the local-network
// bypass, ad and QUIC blocking, and the per-app fields that are kept for other platforms'
// tunnels but not used by the desktop one. Stored as JSON under "routing_settings".

#include "utils/json.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

enum class RoutingMode { subscription, ruDirect };
enum class AppSplitMode { all, bypass, only };

// Enumerator names as stored ("subscription", "ruDirect"; "all", "bypass", "only").
QString routingModeName(RoutingMode mode);
std::optional<RoutingMode> routingModeFromName(const QString& name);
QString appSplitModeName(AppSplitMode mode);
std::optional<AppSplitMode> appSplitModeFromName(const QString& name);

class RoutingSettings {
public:
    // The defaults: subscription mode, LAN bypass on, nothing blocked, all apps, no apps.
    RoutingSettings() = default;
    RoutingSettings(RoutingMode mode, bool bypassLan, bool blockAds, bool blockQuic,
                    AppSplitMode appMode = AppSplitMode::all, QStringList apps = {},
                    QString mobileProfileId = {});

    RoutingMode mode() const { return _mode; }
    bool bypassLan() const { return _bypassLan; }
    bool blockAds() const { return _blockAds; }
    bool blockQuic() const { return _blockQuic; }
    AppSplitMode appMode() const { return _appMode; }
    const QStringList& apps() const { return _apps; }
    const QString& mobileProfileId() const { return _mobileProfileId; }

    // A split mode without any app would send nothing anywhere special; it acts as `all`.
    AppSplitMode effectiveAppMode() const;

    // The per-app fields are not editable on the desktop and always carry over.
    RoutingSettings copyWith(std::optional<RoutingMode> mode = std::nullopt,
                             std::optional<bool> bypassLan = std::nullopt,
                             std::optional<bool> blockAds = std::nullopt,
                             std::optional<bool> blockQuic = std::nullopt) const;

    // The seven keys in their stored order.
    Json toJson() const;
    // Lenient about missing keys and unknown enumerator names; throws Failure when a value
    // has the wrong JSON type (or the value is no object), and the caller then falls back
    // to the defaults for the whole record.
    static RoutingSettings fromJson(const Json& json);

    friend bool operator==(const RoutingSettings&, const RoutingSettings&) = default;

private:
    RoutingMode _mode = RoutingMode::subscription;
    bool _bypassLan = true;
    bool _blockAds = false;
    bool _blockQuic = false;
    AppSplitMode _appMode = AppSplitMode::all;
    QStringList _apps;
    QString _mobileProfileId;
};

size_t qHash(const RoutingSettings& settings, size_t seed = 0) noexcept;
