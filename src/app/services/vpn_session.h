#pragma once
// What one tunnel is started with: its servers, the user's choice among them and the routing
// that applies, plus the building of the core configuration text for it.

#include "features/profiles/profile.h"
#include "features/routing/routing_profile.h"
#include "features/routing/routing_settings.h"
#include "services/xray/xray_engine_setup.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

struct XrayConfig;
struct XrayTun;

class VpnSession {
public:
    VpnSession(QList<Profile> profiles, std::optional<QString> selectedId,
               std::optional<RoutingProfile> routingProfile, RoutingSettings routing,
               std::shared_ptr<const VpnSession> mobile = nullptr);

    // A session for a per-app engine; carried along, not used by the desktop tunnel.
    const std::shared_ptr<const VpnSession>& mobile() const { return _mobile; }
    // The servers of the tunnel, in order: one server, or all servers of a subscription.
    const QList<Profile>& profiles() const { return _profiles; }
    // The server the user chose; nothing means the balancer chooses.
    const std::optional<QString>& selectedId() const { return _selectedId; }
    const std::optional<RoutingProfile>& routingProfile() const { return _routingProfile; }
    const RoutingSettings& routing() const { return _routing; }

    // The ids of the profiles: the outbound tags of the configuration.
    QSet<QString> tags() const;

    // The same session with another selection. Leaving the argument out keeps the current
    // selection; an explicit std::optional<QString>() clears it.
    VpnSession copyWith(std::optional<std::optional<QString>> selectedId = std::nullopt) const;

private:
    std::shared_ptr<const VpnSession> _mobile;
    QList<Profile> _profiles;
    std::optional<QString> _selectedId;
    std::optional<RoutingProfile> _routingProfile;
    RoutingSettings _routing;
};

// The core configuration for a session as compact JSON text: built for the platform's TUN
// interface, with Reality and Hysteria server domains pinned to IPv4 addresses. Throws the
// builder's StateError when no server could be built.
QCoro::Task<QString> buildSessionConfigJson(VpnSession session);
// The same for a given TUN interface.
QCoro::Task<QString> buildSessionConfigJson(VpnSession session, XrayTun tun);
// The configuration a start hands to the engine, in UTF-8: with the engine's setup in place
// (its log file, geo entries left out while the data files are missing), written once.
QCoro::Task<QByteArray> buildSessionConfigUtf8(VpnSession session, XrayEngineSetup setup);
QCoro::Task<QByteArray> buildSessionConfigUtf8(VpnSession session, XrayTun tun,
                                               XrayEngineSetup setup);
// The configuration before its domains are pinned.
XrayConfig buildSessionConfig(const VpnSession& session, XrayTun tun, XrayEngineSetup setup = {});
